#include "render/pipeline.h"

#include "render/passtimer.h"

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
    if (_program.isShadertoy())
        return;
    _drawPass(Pass::PrecalcColors, 0);
}

void Pipeline::draw(int frame)
{
    if (!_program.isShadertoy())
        _drawPass(Pass::ThreeD, frame);
    _drawPass(Pass::Post, frame);
}

void Pipeline::_drawPass(Pass pass, int frame)
{
    _passes.begin(pass);
    _inputs.setPass(pass, frame);
    if (_timer)
        _timer->beginPass(pass);
    FramePasses::cover();
    if (_timer)
        _timer->endPass();
}
