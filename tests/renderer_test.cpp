#include "render/renderer.h"
#include "render/renderloop.h"

#include "render/pipeline.h"
#include "support/renderfolder.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

const char *const Shader = "#version 130\nuniform float iTime;\nvoid main() { gl_FragColor = vec4(iTime); }\n";

// The smallest loop: a window, the pipeline, frames until stop(). Or, when told to, a
// fault of the kind a library throws, with a bare name for its message.
class TestLoop : public RenderLoop
{
public:
    std::atomic<int> frames{0};
    bool throwBareName = false;

    void run(Renderer &renderer) override
    {
        const auto window = renderer.openWindow(false, 0);
        Pipeline pipeline(renderer.renderSettings());
        if (!pipeline.load())
            throw std::runtime_error("no shader");
        pipeline.precalc();
        emit renderer.loaded();
        if (throwBareName)
            throw std::out_of_range("stoi");
        while (renderer.isRunning()) {
            pipeline.draw(frames);
            window->swap();
            ++frames;
        }
    }
};

// The smallest player: the test loop, which holds all its state.
class LoopRenderer : public Renderer
{
public:
    explicit LoopRenderer(Showing showing = {}) : Renderer(std::make_unique<TestLoop>(), std::move(showing)) {}
    TestLoop &testLoop() const { return static_cast<TestLoop &>(loop()); }
};

class RendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        folder.writeShader(Shader);
        renderer.setResolution({16, 16});
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Starts the renderer and waits for its end; the failure told, if any.
    std::optional<QString> runToEnd()
    {
        // What reached the main thread, in order.
        std::vector<QString> told;
        QObject::connect(&renderer, &Renderer::failed, &renderer, [&](const QString &message) { told.push_back(message); });
        QObject::connect(&renderer, &Renderer::stopped, &renderer, [&] { told.push_back("stopped"); });
        testing::internal::CaptureStdout();
        renderer.start();
        const bool ended = QTest::qWaitFor([&] { return !told.empty() && told.back() == "stopped"; }, 20000);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        renderer.join();
        QCoreApplication::processEvents();
        EXPECT_FALSE(renderer.is_alive());
        EXPECT_LE(told.size(), 2u);
        EXPECT_EQ(std::count(told.begin(), told.end(), "stopped"), 1);
        if (told.size() < 2)
            return std::nullopt;
        return told.front();
    }

    RenderFolder folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
    LoopRenderer renderer;
};

// What the pipeline is made from is the run's showing: its production's shader and folder,
// its size and samples; an off-line run draws off-screen at the timing's fixed steps.
TEST(RendererSettingsTest, ThePipelinesSettingsComeFromTheShowing)
{
    Showing showing;
    showing.production = Production("/productions/rain");
    showing.resolution = {320, 180};
    showing.superSampling = 4;
    const LoopRenderer renderer(showing);

    const RenderSettings live = renderer.renderSettings();
    EXPECT_EQ(live.shader, std::filesystem::path("/productions/rain/graphics.frag"));
    EXPECT_EQ(live.folder, std::filesystem::path("/productions/rain"));
    EXPECT_EQ(live.resolution, Resolution(320, 180));
    EXPECT_EQ(live.superSampling, 4);
    EXPECT_FALSE(live.offscreenFinal);
    EXPECT_FALSE(live.fixedTimestep);

    const RenderSettings offline = renderer.offlineSettings(FrameTiming(30));
    EXPECT_EQ(offline.folder, live.folder);
    EXPECT_TRUE(offline.offscreenFinal);
    EXPECT_TRUE(offline.fixedTimestep);
    EXPECT_EQ(offline.frameRate, 30.0);
}

TEST_F(RendererTest, SignalsReachTheMainThreadAndStopEndsTheLoop)
{
    QThread *loadedOn = nullptr;
    QObject::connect(&renderer, &Renderer::loaded, &renderer, [&] { loadedOn = QThread::currentThread(); });
    QSignalSpy loaded(&renderer, &Renderer::loaded);
    QSignalSpy stopped(&renderer, &Renderer::stopped);
    QSignalSpy failed(&renderer, &Renderer::failed);

    renderer.start();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(loadedOn, QThread::currentThread());
    EXPECT_TRUE(renderer.is_alive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.testLoop().frames > 0; }, 20000));
    renderer.stop();
    ASSERT_TRUE(stopped.wait(20000));
    renderer.join();
    EXPECT_FALSE(renderer.is_alive());
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(failed.count(), 0);
}

// Every way a loop can fail is told once, before the one stopped, with a message a person
// can read: the loop's own, a missing file named, a library's fault never as a bare name.
TEST_F(RendererTest, FailureOnTheRenderThreadIsReportedThenStopped)
{
    SCOPED_TRACE("a shader that does not build");
    folder.writeShader("#version 130\nvoid main() { broken }\n");
    EXPECT_EQ(runToEnd(), QString("no shader"));
}

TEST_F(RendererTest, MissingIconIsNamedWhenTheWindowOpens)
{
    std::filesystem::remove(folder.path() / "pallisto.ico");
    const auto failure = runToEnd();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("pallisto.ico")) << failure->toStdString();
}

TEST_F(RendererTest, ALibrarysFaultIsNeverABareName)
{
    renderer.testLoop().throwBareName = true;
    const auto failure = runToEnd();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(*failure, "stoi");
    EXPECT_TRUE(failure->contains("stoi")) << failure->toStdString();
    EXPECT_TRUE(failure->contains("internal error")) << failure->toStdString();
}

// The owner may drop a player whose loop still runs: the loop ends and the thread is
// joined before the object goes, with no player of its own to remember it.
TEST_F(RendererTest, DestroyingARunningRendererEndsItsLoop)
{
    auto running = std::make_unique<LoopRenderer>();
    running->setResolution({16, 16});
    QSignalSpy loaded(running.get(), &Renderer::loaded);
    running->start();
    ASSERT_TRUE(loaded.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->testLoop().frames > 0; }, 20000));
    running.reset();
}

} // namespace
