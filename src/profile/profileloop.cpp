/*
 * Draws a range of frames off-screen with a PassTimer attached to the pipeline, and hands each
 * finished FrameCost to a ProfileReport. Frames needed only as history are drawn before the timer
 * is attached, so they stay out of the report. GPU timings can arrive after their frame is drawn,
 * so the loop collects what is ready after each frame and waits for the rest at the end. Stopping
 * the renderer ends the drawing early, and the report is still written.
 */
#include "profile/profileloop.h"

#include "music/track.h"
#include "profile/profilereport.h"
#include "render/frametiming.h"
#include "render/offscreencontext.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "render/renderer.h"
#include "sync/syncstore.h"

#include <iostream>
#include <stdexcept>

void ProfileLoop::run(Renderer &renderer)
{
    const Showing &settings = renderer.showing();
    const FrameTiming timing;
    OffscreenContext context;
    Pipeline pipeline(renderer.offlineSettings(timing));
    if (!pipeline.load())
        throw std::runtime_error(pipeline.failureMessage());

    const int frames = timing.frameCount(renderer.track()->duration());
    const auto range = FrameTiming::range(settings.firstFrame, settings.endFrame, frames);
    if (!range)
        throw std::runtime_error(FrameTiming::emptyRangeMessage(settings.firstFrame, settings.endFrame, frames));

    // Passes that read their previous frames are brought to the first frame as an export
    // brings them, untimed: the precalculation and the frames before the first.
    const int start = pipeline.historyStart(range->first);
    if (start < range->first) {
        pipeline.precalc();
        for (int frame = start; renderer.isRunning() && frame < range->first; ++frame) {
            pipeline.setTime(timing.frameTime(frame));
            pipeline.draw(frame);
        }
    }

    PassTimer timer(settings.timerQueries && PassTimer::queriesAvailable());
    if (!timer.measuresGpu())
        std::cout << "OpenGL offers no timer queries here: measuring the CPU time of the frames only" << std::endl;
    pipeline.setTimer(&timer);
    ProfileReport report(renderer.sync() ? renderer.sync()->tempo() : Tempo());
    emit renderer.loaded();

    const auto take = [&](bool wait) {
        for (const FrameCost &cost : timer.takeFinished(wait))
            report.add(cost);
    };
    for (int frame = range->first; renderer.isRunning() && frame < range->end; ++frame) {
        const double time = timing.frameTime(frame);
        timer.beginFrame(frame, time);
        // Without history frames the precalculation has not run yet: it runs here, inside the
        // first frame's measurement, and counts towards that frame.
        if (frame == range->first && start == range->first)
            pipeline.precalc();
        pipeline.setTime(time);
        pipeline.draw(frame);
        // Each frame is sent to the GPU as it is made, as a swap would.
        glFlush();
        timer.endFrame();
        renderer.countFrameShown();
        take(false);
    }
    take(true);
    // The timer is declared after the pipeline and so destroyed before it: the pipeline must not
    // keep the pointer.
    pipeline.setTimer(nullptr);

    // Throws when a file cannot be written, and then no summary is printed.
    report.write(settings.output);
    for (const QString &line : report.summary())
        std::cout << line.toStdString() << '\n';
    std::cout.flush();
}
