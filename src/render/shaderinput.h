#pragma once

#include "render/dialects/shaderdialect.h"
#include "render/dialects/shaderdialects.h"
#include "render/passlist.h"
#include "render/rendersettings.h"
#include "render/shaderinterface.h"
#include "render/shaderprogram.h"

// A program of a load, as the inputs see it: the production's graphics.frag alone, or one
// program for each pass of passes.ini, numbered in the order they run.
struct ShaderSlot
{
    // The program's place among those of its load: use() names it by this.
    int index = 0;
    // The program's interface: the inputs' uniforms it has, by their names and types; any
    // other uniform it declares is a sync track. Every pass of passes.ini has Shadertoy's
    // (iResolution a vec3, iMouse, iDate, iGlobalTime...), a graphics.frag the dialect
    // it is written in.
    const ShaderDialect *dialect = &ShaderDialects::production();
    // iResolution: the size the program draws at.
    Resolution resolution{0, 0};
    // What the program's channels read, as its pass graph declares them (PassChain binds
    // them); none outside a load.
    const std::array<PassList::Channel, PassList::ChannelCount> *channels = nullptr;

    bool isShadertoy() const { return dialect == &ShaderDialects::shadertoy(); }
    // Whether channel reads the music.
    bool hearsMusic(int channel) const
    {
        return channels && (*channels)[std::size_t(channel)].kind == PassList::Channel::Kind::Music;
    }
};

// One source of the shaders' inputs: a few uniforms, and the textures they name. An input
// makes its GL objects when it is made (the context current). At each load it is told how
// many programs there are and binds each in turn: it looks up its uniforms there once,
// writes the values that do not change and checks their types. Each frame it does its
// shared work once (setTime: compute a texture, read the sync tracks), then writes its
// per-frame values into each program as that program is about to draw (use), from the
// locations it kept: nothing is looked up or allocated per frame. ShaderInputs lists
// every input in one place.
//
// An input writes a uniform only to a program whose dialect (ShaderSlot::dialect) has it,
// by the dialect's name and type for it: a name the dialect does not have is the shader's
// own, a sync track, which no input touches.
class ShaderInput
{
public:
    virtual ~ShaderInput() = default;

    // A load begins: count programs follow, bound in order from index 0. What an input
    // kept of the programs before goes.
    virtual void beginBinding(int /*count*/) {}
    // program, just built and in use, is slot: look up the uniforms, write their values
    // that do not change, and check each write (ShaderProgram::checkWrite). Throws
    // std::runtime_error naming a uniform declared with another type.
    virtual void bind(const ShaderProgram &program, const ShaderSlot &slot) = 0;
    // Every program of the load is bound.
    virtual void endBinding() {}
    // The pictures about to be drawn show the music at seconds.
    virtual void setTime(double /*seconds*/) {}
    // The program of slot is in use and about to draw pass of frame (0 in a precalculation).
    virtual void use(int /*slot*/, Pass /*pass*/, int /*frame*/) {}

protected:
    // The location of uniform in program, in use, by the name slot's dialect gives it, once
    // write(location) has written its first value and the write is checked against the
    // dialect's type; -1 where the dialect has no such uniform (a shader's uniform of that
    // name is its own, a sync track).
    template <typename Write>
    static GLint bindUniform(const ShaderProgram &program, const ShaderSlot &slot, Uniform uniform, Write &&write)
    {
        const ShaderDialect::Name *name = slot.dialect->find(uniform);
        if (!name)
            return -1;
        const GLint location = program.location(name->name);
        write(location);
        program.checkWrite(uniform, name->type);
        return location;
    }
};
