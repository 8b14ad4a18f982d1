#pragma once

#include "render/framepasses.h"
#include "render/rendersettings.h"
#include "render/shaderinputs.h"
#include "render/shaderprogram.h"

#include <string>

class PassTimer;

// The production's picture as a loop draws it: built from graphics.frag, fed its inputs,
// drawn in the passes precalculation (once per load), 3D and post. A shader written for
// Shadertoy has one pass, the post pass, which draws mainImage's picture straight into
// the final target: the other two cost nothing and are measured as not run.
//
// Made on the render thread with the context current, and destroyed there before it.
class Pipeline
{
public:
    // Makes the targets (the viewport set to the resolution) and the inputs' textures.
    // Throws std::runtime_error naming an image that cannot be loaded, or a final target
    // the implementation cannot make.
    explicit Pipeline(const RenderSettings &settings);

    // Builds the shader anew from its file and binds the inputs' uniforms. False when it
    // did not build (the log in program().error() and on standard output); throws
    // std::runtime_error naming the file when it cannot be read, or a uniform declared
    // with another type.
    bool load();
    // The message for a load that failed: the file and the log's first lines.
    std::string failureMessage() const { return _program.failureMessage(); }

    // The precalculation pass, into target 0, with the time last set (0.0 after a load);
    // none for a shader written for Shadertoy.
    void precalc();
    // The time the next passes show: the music's position, or the frame's time in an export.
    void setTime(double seconds) { _inputs.setTime(seconds); }
    // One frame: the 3D pass into target 1, the post pass into the final target; the post
    // pass alone for a shader written for Shadertoy.
    void draw(int frame);

    // Times every pass from now on, until set to none; the timer is the caller's.
    void setTimer(PassTimer *timer) { _timer = timer; }

    const ShaderProgram &program() const { return _program; }
    const FramePasses &passes() const { return _passes; }

private:
    // One pass: its target, its inputs, the rectangle that covers it.
    void _drawPass(Pass pass, int frame);

    FramePasses _passes;
    ShaderInputs _inputs;
    ShaderProgram _program;
    PassTimer *_timer = nullptr;
};
