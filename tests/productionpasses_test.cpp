// The installed production's own passes (resources/passes.ini) drawn by the real Pipeline
// on Mesa in a small window. The anti-aliasing pass is tested as the production has it
// (taa.frag and the camera pass with the files they include), fed by fixture scenes whose
// frames are known and a camera that stands still; then the whole production, its
// jittered scene resolved by that pass at a still moment in the city.

#include "render/glwindow.h"
#include "render/passchain.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"
#include "sync/synctracks.h"
#include "support/pipelinewindowtest.h"
#include "support/renderfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Resources = MORVELIN_SOURCE_RESOURCES;

// The rows of the production's tempo (122 beats a minute, 8 rows a beat) in seconds.
double secondsOfRow(double row)
{
    return row * 60.0 / (122.0 * 8.0);
}

class ProductionPassesTest : public PipelineWindowTest
{
protected:
    // A production of the fixture scene.frag (its alpha the depth) and the production's
    // own anti-aliasing, with the camera pass it follows the camera by.
    void writeAntiAliasing(const std::string &scene)
    {
        for (const char *name : {"taa.frag", "camera.frag", "common.glsl", "noise.glsl", "scene.glsl"})
            fs::copy_file(Resources / name, folder.path() / name, fs::copy_options::overwrite_existing);
        write("passes.ini", "[scene]\nshader = scene.frag\nformat = rgba16f\n"
                            "[taa]\nshader = taa.frag\nformat = rgba16f\n"
                            "channel0 = pass scene\nchannel0.filter = nearest\n"
                            "channel1 = pass taa\n"
                            "channel2 = pass camera\nchannel2.filter = nearest\n"
                            "[camera]\nshader = camera.frag\nsize = 4x1\n"
                            "[show]\nshader = show.frag\n");
        write("scene.frag", scene);
        write("show.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0); }\n");
    }

    void load(const fs::path &production, int width, int height, SyncStore *sync)
    {
        RenderSettings settings = settingsOf(width, height);
        settings.shader = production / "graphics.frag";
        settings.folder = production;
        settings.sync = sync;
        open(settings);
        ASSERT_TRUE(pipeline->load()) << pipeline->failureMessage();
        ASSERT_NE(pipeline->chain(), nullptr);
        pipeline->precalc();
    }
};

// One-pixel stripes that swap every frame, as a line thinner than a pixel does under the
// jitter: the history settles between the two (it keeps 0.9 a frame, so it swings from
// 0.47 to 0.53), while the scene itself is 0 or 1. The first frame after a load has no
// history and is the scene's own; a cut, told by the sync's cut track, drops the history
// the same way; the count of cuts (plus one) is kept in the alpha.
TEST_F(ProductionPassesTest, AntiAliasingSettlesOnTheMeanAndStartsAgainAtACut)
{
    writeAntiAliasing("void mainImage(out vec4 c, in vec2 p) {\n"
                      "    c = vec4(vec3(float((int(p.x) + iFrame) % 2)), 1.0);\n}\n");
    SyncTracks tracks;
    tracks.track("cut").setKey({0, 0.0f, SyncTrack::Interpolation::Step});
    tracks.track("cut").setKey({64, 1.0f, SyncTrack::Interpolation::Step});
    SyncStore sync(tracks, Tempo{});
    load(folder.path(), 8, 4, &sync);

    draw(1, 0.0);
    EXPECT_EQ(texel(1, 2, 1), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    for (int frame = 2; frame <= 60; ++frame)
        draw(frame, 0.0);
    for (int x = 0; x < 8; ++x) {
        const float scene = texel(0, x, 2)[0];
        const float resolved = texel(1, x, 2)[0];
        EXPECT_TRUE(scene == 0.0f || scene == 1.0f) << x << ": " << scene;
        EXPECT_NEAR(resolved, 0.5f, 0.035f) << x;
    }

    draw(61, secondsOfRow(64.5));
    EXPECT_EQ(texel(1, 2, 1), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 2.0f}));
    // From there the history builds up again.
    draw(62, secondsOfRow(65));
    EXPECT_NEAR(texel(1, 2, 1)[0], 0.9f, 1e-3f);
}

// Where the whole neighbourhood changes at once (a cut the sync does not mark, a flash, fast
// motion) the history is clamped into what the pixel's neighbourhood shows now: no ghost of
// the last picture stays, whichever way the change goes.
TEST_F(ProductionPassesTest, AntiAliasingLeavesNoGhostOfAChangedPicture)
{
    struct Case
    {
        const char *name;
        float before;
        float after;
    };
    for (const Case &c : {Case{"darker", 1.0f, 0.25f}, Case{"brighter", 0.0f, 4.0f}}) {
        SCOPED_TRACE(c.name);
        writeAntiAliasing("uniform float level;\n"
                          "void mainImage(out vec4 c, in vec2 p) { c = vec4(vec3(level), 1.0); }\n");
        SyncTracks tracks;
        tracks.track("level").setKey({0, c.before, SyncTrack::Interpolation::Step});
        tracks.track("level").setKey({8, c.after, SyncTrack::Interpolation::Step});
        SyncStore sync(tracks, Tempo{});
        load(folder.path(), 8, 4, &sync);
        for (int frame = 1; frame <= 20; ++frame)
            draw(frame, 0.0);
        EXPECT_EQ(texel(1, 4, 2)[0], c.before);
        draw(21, secondsOfRow(9));
        EXPECT_EQ(texel(1, 4, 2)[0], c.after);
        pipeline.reset();
        window.reset();
    }
}

// The production as installed, at a still moment of the first shot in the city: its scene
// moves within the pixel from frame to frame, so its street lines and edges change between
// two frames, and the anti-aliasing's picture barely does once settled. Its glow targets
// are a half and a quarter of the picture, and the picture is drawn.
TEST_F(ProductionPassesTest, InstalledProductionResolvesItsJitteredScene)
{
    SyncStore sync(SyncTracks::read(Resources / "sync.rocket"), Tempo{});
    load(Resources, 96, 54, &sync);
    const PassChain &chain = *pipeline->chain();
    ASSERT_EQ(chain.passCount(), 8);
    EXPECT_EQ(chain.target(4)->size(), (Resolution{48, 27}));
    EXPECT_EQ(chain.target(6)->size(), (Resolution{24, 14}));

    const double seconds = secondsOfRow(560);
    const auto change = [](const std::vector<float> &a, const std::vector<float> &b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c)
                sum += std::abs(a[i + c] - b[i + c]);
        return sum / double(a.size() / 4);
    };
    for (int frame = 1; frame <= 40; ++frame)
        draw(frame, seconds);
    const std::vector<float> scene = picture(1);
    const std::vector<float> resolved = picture(2);
    draw(41, seconds);
    const double sceneChange = change(scene, picture(1));
    const double resolvedChange = change(resolved, picture(2));
    EXPECT_GT(sceneChange, 0.005) << "the scene is not jittered";
    EXPECT_LT(resolvedChange, sceneChange / 4.0) << sceneChange;

    std::vector<unsigned char> shown(96 * 54 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline->finalFramebuffer());
    glReadPixels(0, 0, 96, 54, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    double brightness = 0.0;
    for (std::size_t i = 0; i < shown.size(); i += 4)
        brightness += shown[i] + shown[i + 1] + shown[i + 2];
    EXPECT_GT(brightness / (96 * 54 * 3), 10.0) << "the city is not drawn";
}

} // namespace
