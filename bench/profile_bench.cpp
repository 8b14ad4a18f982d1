// What measuring costs and what --profile saves. First the production's frames at
// 640x360 drawn with each pass timed (PassTimer) and without, alternating rounds in the
// same run, each frame waited for (glFinish) so both count the whole frame: frames per
// second with over without (aim >= 0.99). Then the real program's --profile of a range of
// the production's frames against --export of the same frames (aim: faster, since
// nothing is encoded). The timed rounds' sum of the passes is set against the wall time of
// the frames drawn without measuring. Run from the build folder (no display needed):
//   bench/profile_bench [frames]
#include "common/production.h"
#include "common/resourcedirectory.h"
#include "render/offscreencontext.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The GPU times the timed rounds measured, summed over their frames.
double measuredGpuMs = 0.0;
int measuredFrames = 0;

void keep(const std::vector<FrameCost> &costs)
{
    for (const FrameCost &cost : costs)
        if (cost.gpuMs) {
            measuredGpuMs += *cost.gpuMs;
            ++measuredFrames;
        }
}

// Seconds for frames drawn from first, timed or not.
double drawFrames(Pipeline &pipeline, int first, int frames, PassTimer *timer)
{
    pipeline.setTimer(timer);
    QElapsedTimer clock;
    clock.start();
    for (int frame = first; frame < first + frames; ++frame) {
        const double time = frame / 60.0;
        if (timer)
            timer->beginFrame(frame, time);
        pipeline.setTime(time);
        pipeline.draw(frame);
        if (timer) {
            timer->endFrame();
            keep(timer->takeFinished());
        }
        glFinish();
    }
    if (timer)
        keep(timer->takeFinished(true));
    pipeline.setTimer(nullptr);
    return clock.nsecsElapsed() / 1e9;
}

double runProgram(const fs::path &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(program.parent_path().string()));
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromStdString(program.string()), arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        std::exit(1);
    }
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const int first = 1800; // the city, the production's dearest scene
    ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);

    double timed = 0.0, bare = 0.0;
    {
        OffscreenContext context;
        SyncTracks tracks = SyncStore::readTracks(Production::installed());
        SyncStore sync(tracks, SyncStore::readTempo(Production::installed(), tracks));
        RenderSettings settings;
        settings.resolution = {640, 360};
        settings.shader = ResourceDirectory::file("graphics.frag");
        settings.sync = &sync;
        settings.offscreenFinal = true;
        Pipeline pipeline(settings);
        if (!pipeline.load()) {
            std::fprintf(stderr, "%s\n", pipeline.failureMessage().c_str());
            return 1;
        }
        pipeline.precalc();
        PassTimer timer;
        drawFrames(pipeline, first, 5, nullptr); // warm the shader's variants
        for (int round = 0; round < 3; ++round) {
            bare += drawFrames(pipeline, first, frames, nullptr);
            timed += drawFrames(pipeline, first, frames, &timer);
        }
    }

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    fs::copy(MORVELIN_SOURCE_RESOURCES, root / "resources", fs::copy_options::recursive);
    fs::copy_file(MORVELIN_PROGRAM, root / "morvelin");
    const QString range = QString("%1:%2").arg(first).arg(first + frames);
    const double profile = runProgram(root / "morvelin", {"--profile", "p.csv", "--size", "640x360", "--frames", range});
    const double exported = runProgram(root / "morvelin", {"--export", "e.mp4", "--size", "640x360", "--frames", range});

    std::printf("the production at 640x360, frames %d to %d, 3 rounds each\n", first, first + frames - 1);
    std::printf("%-44s %10.2f frames/s\n", "drawn, not measured (baseline)", 3 * frames / bare);
    std::printf("%-44s %10.2f frames/s  (%.3f x baseline, aim >= 0.99)\n", "drawn, every pass timed", 3 * frames / timed,
                bare / timed);
    const double wallMs = bare * 1000.0 / (3 * frames);
    const double gpuMs = measuredGpuMs / std::max(measuredFrames, 1);
    std::printf("%-44s %10.2f ms\n", "wall time of a frame, not measured", wallMs);
    std::printf("%-44s %10.2f ms  (%.3f x the wall time, aim within 10 %%)\n", "sum of the passes measured, mean",
                gpuMs, gpuMs / wallMs);
    std::printf("%-44s %10.2f s\n", "--export of the range (baseline)", exported);
    std::printf("%-44s %10.2f s  (%.3f x --export, aim < 1)\n", "--profile of the range", profile, profile / exported);
    return 0;
}
