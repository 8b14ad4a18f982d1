/*
 * Builds the set of shader inputs and fans every step of a load and of a frame out to them, in the
 * order the constructor added them. A load goes through bind() before anything is drawn; each
 * frame then calls setTime() once for the shared work and use() before each program draws. The
 * music, keyboard and mouse accessors reach into the same inputs through pointers kept beside the
 * owning list.
 */
#include "render/shaderinputs.h"

#include "common/production.h"
#include "render/inputs/channelinput.h"
#include "render/inputs/frameinput.h"
#include "render/inputs/imageinput.h"
#include "render/inputs/keyboardinput.h"
#include "render/inputs/mouseinput.h"
#include "render/inputs/resolutioninput.h"
#include "render/inputs/shadertoyinput.h"
#include "render/inputs/spectruminput.h"
#include "render/inputs/syncinput.h"
#include "render/inputs/timeinput.h"
#include "render/shaderprogram.h"

ShaderInputs::ShaderInputs(const RenderSettings &settings)
{
    // The image inputs load their files from this production; an empty folder falls back to the
    // installed one.
    const Production production = settings.folder.empty() ? Production::installed() : Production(settings.folder);
    _add<TimeInput>();
    _add<ResolutionInput>(settings.superSampling);
    _add<ChannelInput>();
    _add<ImageInput>(Uniform::iGreetings, Uniform::iGreetingsResolution, TextureUnit::Greetings,
                     production, Production::ImageFiles[0]);
    _add<ImageInput>(Uniform::iOutline, Uniform::iOutlineResolution, TextureUnit::Outline,
                     production, Production::ImageFiles[1]);
    _add<FrameInput>();
    // The list owns the input; the kept pointer only borrows it and stays valid as the list grows,
    // since each input has its own allocation.
    _spectrum = _add<SpectrumInput>(settings.track);
    _add<SyncInput>(settings.sync);
    _add<ShadertoyInput>(settings.frameRate, settings.fixedTimestep);
    _mouse = _add<MouseInput>();
    _keyboard = _add<KeyboardInput>();
}

ShaderInputs::~ShaderInputs() = default;

void ShaderInputs::bind(const std::vector<Binding> &programs)
{
    // Each write is checked by the error it leaves; none may be left from before.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (const auto &input : _inputs)
        input->beginBinding(int(programs.size()));
    // Programs form the outer loop because uniform writes go to the program in use. A throw from
    // an input leaves the later programs unbound and skips endBinding().
    for (const auto &[program, slot] : programs) {
        glUseProgram(program->program());
        for (const auto &input : _inputs)
            input->bind(*program, slot);
    }
    for (const auto &input : _inputs)
        input->endBinding();
}

void ShaderInputs::setTime(double seconds)
{
    for (const auto &input : _inputs)
        input->setTime(seconds);
}

void ShaderInputs::use(int slot, Pass pass, int frame)
{
    for (const auto &input : _inputs)
        input->use(slot, pass, frame);
}

GLuint ShaderInputs::musicTexture() const
{
    return _spectrum->texture();
}

GLuint ShaderInputs::keyboardTexture() const
{
    return _keyboard->texture();
}

KeyboardState &ShaderInputs::keyboard()
{
    return _keyboard->state();
}

MouseState &ShaderInputs::mouse()
{
    return _mouse->state();
}
