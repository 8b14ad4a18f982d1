#include "render/pipeline.h"

Pipeline::Pipeline(const RenderSettings &settings)
    : _passes(settings.resolution, settings.offscreenFinal)
    , _inputs(settings)
    , _program(settings.shader)
{
}

bool Pipeline::load()
{
    if (!_program.build())
        return false;
    glUseProgram(_program.program());
    _inputs.bind(_program);
    return true;
}

void Pipeline::precalc()
{
    _passes.begin(Pass::PrecalcColors);
    _inputs.setPass(Pass::PrecalcColors, 0);
    FramePasses::cover();
}

void Pipeline::draw(int frame)
{
    for (const Pass pass : {Pass::ThreeD, Pass::Post}) {
        _passes.begin(pass);
        _inputs.setPass(pass, frame);
        FramePasses::cover();
    }
}
