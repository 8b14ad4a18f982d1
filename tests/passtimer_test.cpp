// Each pass's GPU time by timer queries, on Mesa in a small window: a 3D pass whose work
// grows with iTime against a post pass that does the same work every frame.

#include "render/passtimer.h"

#include "render/glwindow.h"
#include "render/pipeline.h"
#include "support/renderfolder.h"
#include "support/risingshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {


// Each test gets a fresh 64 by 64 window and a pipeline with RisingShader loaded. An assertion
// that fails in SetUp() skips the test body, but TearDown() still runs.
class PassTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        GlWindow::Options options;
        options.width = 64;
        options.height = 64;
        window = std::make_unique<GlWindow>(options);
        folder.writeShader(RisingShader);
        RenderSettings settings;
        settings.resolution = {64, 64};
        settings.shader = folder.shader();
        pipeline = std::make_unique<Pipeline>(settings);
        ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp(): the pipeline goes while the window it was
        // made in still exists, and SDL's video goes last.
        pipeline.reset();
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Frames 0 to count - 1 at the times given, the first with the precalculation.
    std::vector<FrameCost> measure(PassTimer &timer, const std::vector<double> &times)
    {
        // The timer belongs to the calling test and dies before TearDown() runs, so it is attached
        // for this run and detached again at the end.
        pipeline->setTimer(&timer);
        std::vector<FrameCost> costs;
        for (int frame = 0; frame < int(times.size()); ++frame) {
            timer.beginFrame(frame, times[std::size_t(frame)]);
            if (frame == 0)
                pipeline->precalc();
            pipeline->setTime(times[std::size_t(frame)]);
            pipeline->draw(frame);
            // Hands the frame's commands to the driver without waiting for them, so the GPU can
            // work on this frame while the next ones are issued.
            glFlush();
            timer.endFrame();
            for (const FrameCost &cost : timer.takeFinished())
                costs.push_back(cost);
        }
        // The loop takes what has finished by then, which may be nothing for a frame. This last
        // call takes the rest, so that one cost per time comes back.
        for (const FrameCost &cost : timer.takeFinished(true))
            costs.push_back(cost);
        pipeline->setTimer(nullptr);
        return costs;
    }

    RenderFolder folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::unique_ptr<GlWindow> window;
    std::unique_ptr<Pipeline> pipeline;
};

TEST_F(PassTimerTest, ThreeDTimeRisesWithItsWorkWhileThePostPassStaysFlat)
{
    ASSERT_TRUE(PassTimer::queriesAvailable());
    PassTimer timer;
    ASSERT_TRUE(timer.measuresGpu());
    // More frames than the timer keeps in flight: every one comes back, in order.
    std::vector<double> times;
    for (int i = 0; i < 3 * PassTimer::FramesInFlight; ++i)
        times.push_back(i < 12 ? 0.05 : 1.0);
    const std::vector<FrameCost> costs = measure(timer, times);
    ASSERT_EQ(costs.size(), times.size());
    std::vector<double> light3d, heavy3d, lightPost, heavyPost;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const FrameCost &cost = costs[i];
        EXPECT_EQ(cost.frame, int(i));
        EXPECT_EQ(cost.time, times[i]);
        EXPECT_GT(cost.cpuMs, 0.0);
        // The first frame's precalculation may go unmeasured (see PassTimer::_read).
        if (i == 0)
            continue;
        ASSERT_EQ(cost.passNames, fixedPassNames());
        ASSERT_EQ(cost.passMs.size(), 3u);
        const std::optional<double> precalc = cost.passMs[int(Pass::PrecalcColors)];
        const std::optional<double> threeD = cost.passMs[int(Pass::ThreeD)];
        const std::optional<double> post = cost.passMs[int(Pass::Post)];
        EXPECT_FALSE(precalc);
        ASSERT_TRUE(threeD && post && cost.gpuMs);
        EXPECT_EQ(cost.passMsOf("3d"), threeD);
        EXPECT_DOUBLE_EQ(*cost.gpuMs, *threeD + *post);
        (times[i] < 0.5 ? light3d : heavy3d).push_back(*threeD);
        (times[i] < 0.5 ? lightPost : heavyPost).push_back(*post);
    }
    // The least time of each kind: whatever else the machine does only adds to a pass's.
    const auto least = [](const std::vector<double> &ms) { return *std::min_element(ms.begin(), ms.end()); };
    EXPECT_GT(least(heavy3d), 4.0 * least(light3d));
    EXPECT_LT(least(heavyPost), 3.0 * least(lightPost) + 0.5);
}

TEST_F(PassTimerTest, WithoutQueriesOnlyTheCpuSideIsMeasured)
{
    PassTimer timer(false);
    EXPECT_FALSE(timer.measuresGpu());
    const std::vector<FrameCost> costs = measure(timer, {0.1, 0.2, 0.3});
    ASSERT_EQ(costs.size(), 3u);
    for (const FrameCost &cost : costs) {
        EXPECT_EQ(cost.passNames, fixedPassNames());
        // The three entries are there but empty, so a pass without a measurement differs from one
        // that took 0 ms.
        EXPECT_EQ(cost.passMs, std::vector<std::optional<double>>(3)) << "no pass measured";
        EXPECT_FALSE(cost.gpuMs);
        EXPECT_GT(cost.cpuMs, 0.0);
        // With no GPU time to compare, the frame's cost is its CPU time.
        EXPECT_EQ(cost.frameMs(), cost.cpuMs);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
