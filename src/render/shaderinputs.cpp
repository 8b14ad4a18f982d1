#include "render/shaderinputs.h"

#include "common/production.h"
#include "render/inputs/channelinput.h"
#include "render/inputs/frameinput.h"
#include "render/inputs/imageinput.h"
#include "render/inputs/resolutioninput.h"
#include "render/inputs/shadertoyinput.h"
#include "render/inputs/spectruminput.h"
#include "render/inputs/syncinput.h"
#include "render/inputs/timeinput.h"
#include "render/shaderprogram.h"

ShaderInputs::ShaderInputs(const RenderSettings &settings)
{
    _add<TimeInput>();
    _add<ResolutionInput>(settings.resolution, settings.superSampling);
    _add<ChannelInput>();
    _add<ImageInput>(Uniform::iGreetings, Uniform::iGreetingsResolution, TextureUnit::Greetings,
                     Production::current().file(Production::ImageFiles[0]));
    _add<ImageInput>(Uniform::iOutline, Uniform::iOutlineResolution, TextureUnit::Outline,
                     Production::current().file(Production::ImageFiles[1]));
    _add<FrameInput>();
    _add<SpectrumInput>(settings.track);
    _add<SyncInput>(settings.sync);
    _add<ShadertoyInput>(settings.frameRate, settings.fixedTimestep);
}

ShaderInputs::~ShaderInputs() = default;

void ShaderInputs::bind(const ShaderProgram &program)
{
    // Each write is checked by the error it leaves; none may be left from before.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (const auto &input : _inputs)
        input->bind(program);
}

void ShaderInputs::setTime(double seconds)
{
    for (const auto &input : _inputs)
        input->setTime(seconds);
}

void ShaderInputs::setPass(Pass pass, int frame)
{
    for (const auto &input : _inputs)
        input->setPass(pass, frame);
}
