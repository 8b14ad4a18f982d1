#pragma once

#include "render/channelbinder.h"
#include "render/passlist.h"
#include "render/passtarget.h"
#include "render/shaderinputs.h"
#include "render/shaderprogram.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A production's passes (PassList: its passes.ini, or the fixed graph of its graphics.frag,
// FixedGraph), ready to draw: a program for each program the graph names (its shader,
// includes confined to the production's folder), a target for each pass but the last
// (PassTarget, of the pass's size and format, cleared to 0), which draws into the final
// target at the output's size; and the passes' channels, which its ChannelBinder binds
// before each pass draws and writes into the programs (bindChannels()). A channel reads
// a target's front texture (PassTarget): this frame's picture when the pass feeding it
// ran before, the previous frame's otherwise.
//
// Made at each load, since passes.ini may have changed; the Pipeline runs its passes in
// order, feeding each its inputs. Made, used and destroyed on the render thread with the
// context current.
class PassChain
{
public:
    // Loads the images and makes the targets. Throws std::runtime_error naming an image
    // that cannot be loaded, or "passes.ini:LINE: the pass ..." for a target OpenGL cannot
    // make.
    // built, when given, is the program of the graph's first program, already built (a
    // graphics.frag, whose kind shapes its graph): build() does not build it again.
    // reusable are the targets of the last load (takeTargets()): those of a shape a pass
    // asks for serve again, cleared to 0; the others go.
    PassChain(const PassList &list, const std::filesystem::path &folder, Resolution output,
              GLuint finalFramebuffer, const ShaderInputs &inputs, std::unique_ptr<ShaderProgram> built = nullptr,
              std::vector<std::unique_ptr<PassTarget>> reusable = {});

    // Builds every program, in order, until one fails: false then, and failed() says
    // which. Throws std::runtime_error naming a shader that cannot be read.
    bool build();
    // The programs of the passes with what each draws, for the inputs to bind.
    std::vector<ShaderInputs::Binding> bindings() const;
    // Writes each program's channel uniforms: iChannel0 to 3 and iChannelResolution.
    // Throws std::runtime_error naming a uniform declared with another type.
    void bindChannels() const;

    int passCount() const { return int(_passes.size()); }
    bool runsOnce(int pass) const { return _passes[std::size_t(pass)].once; }
    // The pass's name in passes.ini.
    const std::string &name(int pass) const { return _passes[std::size_t(pass)].name; }
    // Where the profile reports the pass (PassList::reportedNames()).
    int reportedAs(int pass) const { return _reportedAs[std::size_t(pass)]; }
    const std::vector<std::string> &reportedNames() const { return _reportedNames; }
    // The program the pass runs, and what the inputs call it (ShaderSlot::index).
    int programOf(int pass) const { return _passes[std::size_t(pass)].program; }
    int programCount() const { return int(_programs.size()); }
    // The program that did not build, or the last pass's (the picture's) when all did.
    int failed() const { return _failed; }
    const ShaderProgram &program(int index) const { return *_programs[std::size_t(index)]; }
    // Every file the builds so far read or looked for.
    std::vector<std::filesystem::path> filesRead() const;

    // The pass's target, program and channels in place: what it draws next covers its
    // target. Its inputs are the caller's to write.
    void beginPass(int pass) const;
    // The pass has drawn: its target's picture becomes what channels read.
    void endPass(int pass);
    // Forgets every previous frame: the targets that keep one are 0 again, and the
    // pictures of the passes that run once stay.
    void clearHistory();
    // Whether a pass reads a previous frame, its own or a later pass's.
    bool readsPreviousFrames() const { return _readsPreviousFrames; }
    // The frames of history passes.ini declares its passes need; none for all of them.
    std::optional<int> history() const { return _history; }

    // What the targets take on the GPU.
    std::size_t targetBytes() const;
    const PassTarget *target(int pass) const { return _targets[std::size_t(pass)].get(); }
    // Hands the targets over for the next load's chain; the chain draws no more.
    std::vector<std::unique_ptr<PassTarget>> takeTargets();

    // What the passes' channels read.
    const ChannelBinder &channels() const { return *_channels; }

private:
    std::vector<PassList::Pass> _passes;
    PassList::Channels _kind;
    std::vector<std::string> _reportedNames;
    std::vector<int> _reportedAs;
    bool _prebuilt = false;
    bool _readsPreviousFrames;
    std::optional<int> _history;
    Resolution _output;
    GLuint _finalFramebuffer;
    std::vector<std::unique_ptr<ShaderProgram>> _programs;
    std::vector<std::unique_ptr<PassTarget>> _targets;
    std::unique_ptr<ChannelBinder> _channels;
    int _failed = -1;
    int _built = 0;
};
