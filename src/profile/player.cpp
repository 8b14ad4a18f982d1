/*
 * Renders a range of frames off-screen at a fixed time step and gathers what each one cost. The
 * pipeline draws while the timer attached to it measures; finished measurements move from the
 * timer into the report after each frame, and the report is written once the loop ends. A failed
 * load or an empty range throws before anything is measured.
 */
#include "profile/player.h"

#include "music/track.h"
#include "profile/profilereport.h"
#include "render/offscreencontext.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"
#include "video/player.h"

#include <iostream>
#include <stdexcept>

ProfilePlayer::ProfilePlayer(QObject *parent) : Renderer(parent) {}

int ProfilePlayer::_run()
{
    // Declared first so that it is destroyed last, after the pipeline and the timer that work in
    // it.
    OffscreenContext context;
    RenderSettings renderSettings = _renderSettings(true);
    renderSettings.frameRate = Framerate;
    renderSettings.fixedTimestep = true;
    Pipeline pipeline(renderSettings);
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());

    const int frames = VideoPlayer::frameCount(track()->duration(), Framerate);
    const auto range = VideoPlayer::frameRange(_firstFrame, _endFrame, frames);
    if (!range)
        throw std::runtime_error("the frames " + std::to_string(_firstFrame) + ":" +
                                 std::to_string(_endFrame.value_or(frames)) + " hold none of the music's " +
                                 std::to_string(frames) + " frames");

    PassTimer timer(_timerQueries && PassTimer::queriesAvailable());
    if (!timer.measuresGpu())
        std::cout << "OpenGL offers no timer queries here: measuring the CPU time of the frames only" << std::endl;
    pipeline.setTimer(&timer);
    ProfileReport report(sync() ? sync()->tempo() : Tempo());
    emit loaded();

    const auto take = [&](bool wait) {
        for (const FrameCost &cost : timer.takeFinished(wait))
            report.add(cost);
    };
    for (int frame = range->first; _isRunning() && frame < range->end; ++frame) {
        // The time comes from the frame number, not from a clock: frame 90 is at 1.5 s however
        // long the drawing takes.
        const double time = double(frame) / Framerate;
        timer.beginFrame(frame, time);
        // Run between beginFrame and endFrame, so its cost counts towards the first frame of the
        // range.
        if (frame == range->first)
            pipeline.precalc();
        pipeline.setTime(time);
        pipeline.draw(frame);
        // Each frame is sent to the GPU as it is made, as a swap would.
        glFlush();
        timer.endFrame();
        _frameShown();
        take(false);
    }
    // Waits for the measurements still outstanding, so that the report has them before it is
    // written.
    take(true);
    pipeline.setTimer(nullptr);

    report.write(_output);
    for (const QString &line : report.summary())
        std::cout << line.toStdString() << '\n';
    std::cout.flush();
    return 0;
}
