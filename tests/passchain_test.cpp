// The passes a production declares in passes.ini, drawn by the real Pipeline on Mesa in a
// small window: each test writes a production folder of a few tiny shaders and reads the
// pictures back from the passes' targets and the window.

#include "render/passchain.h"

#include "common/production.h"
#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"
#include "render/glwindow.h"
#include "render/keyboardstate.h"
#include "render/mousestate.h"
#include "render/passtimer.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"
#include "support/pipelinewindowtest.h"
#include "support/renderfolder.h"
#include "support/tone.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Texel = std::array<float, 4>;

// The last pass when what is tested lies in the earlier ones.
const char *const Black = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0); }\n";

// A production folder with passes.ini, in a small window of its own, on the test's thread.
class PassChainTest : public PipelineWindowTest
{
protected:
    void open(int width = 16, int height = 8, Track *track = nullptr, SyncStore *sync = nullptr)
    {
        RenderSettings settings = settingsOf(width, height);
        settings.track = track;
        settings.sync = sync;
        PipelineWindowTest::open(settings);
    }

    // The window opened if need be, the passes loaded and precalculated.
    void load()
    {
        if (!pipeline)
            open();
        ASSERT_TRUE(pipeline->load()) << pipeline->failureMessage();
        ASSERT_NE(pipeline->chain(), nullptr);
        pipeline->precalc();
    }
};

std::string faultOf(Pipeline &pipeline)
{
    try {
        pipeline.load();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no fault)";
}

// A PNG of width × height pixels, each given as 0xRRGGBB, rows from the top.
void savePng(const fs::path &file, int width, int height, const std::vector<std::uint32_t> &pixels)
{
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = pixels[std::size_t(y * width + x)];
            SDL_Rect rect{x, y, 1, 1};
            SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, rgb >> 16, (rgb >> 8) & 255, rgb & 255, 255));
        }
    IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
}

// A pass that reads its own previous frame adds one each frame: it holds n after n frames,
// in 8-bit steps of 1/255 or in floats; forgetting the history, or loading again, starts
// it from 0. The last pass shows the count in the window.
TEST_F(PassChainTest, PassReadingItsPreviousFrameCountsTheFrames)
{
    struct Case
    {
        const char *format;
        const char *step;
    };
    for (const Case &c : {Case{"rgba8", "1.0 / 255.0"}, Case{"rgba32f", "1.0"}, Case{"rgba16f", "1.0"}}) {
        SCOPED_TRACE(c.format);
        write("passes.ini", std::string("[count]\nshader = count.frag\nformat = ") + c.format +
                                "\nchannel0 = pass count\nchannel0.filter = nearest\n"
                                "[show]\nshader = show.frag\nchannel0 = pass count\n");
        write("count.frag", std::string("void mainImage(out vec4 c, in vec2 p) {\n"
                                        "    c = texture(iChannel0, p / iResolution.xy) + vec4(") +
                                c.step + ");\n}\n");
        // A plain main of its own: Shadertoy's inputs are declared by the shader.
        write("show.frag", std::string("#version 130\nuniform sampler2D iChannel0;\nuniform vec3 iResolution;\n"
                                       "void main() {\n"
                                       "    gl_FragColor = texture(iChannel0, gl_FragCoord.xy / iResolution.xy) * ") +
                               (c.step == std::string("1.0") ? "(1.0 / 255.0)" : "1.0") + ";\n}\n");
        open();
        load();
        EXPECT_EQ(texel(0, 3, 3)[0], 0.0f) << "cleared at the load";
        const auto count = [&] { return int(std::lround(texel(0, 3, 3)[0] * (c.step == std::string("1.0") ? 1 : 255))); };
        for (int frame = 0; frame < 5; ++frame)
            draw(frame);
        EXPECT_EQ(count(), 5);
        EXPECT_EQ(pixelAt(0, 3, 3)[0], 5) << "the window shows this frame's count";
        EXPECT_EQ(pixelAt(0, 15, 7)[0], 5);

        pipeline->clearHistory();
        draw(5);
        EXPECT_EQ(count(), 1) << "counted from 0 after the history was forgotten";
        draw(6);
        ASSERT_TRUE(pipeline->load());
        pipeline->precalc();
        draw(0);
        EXPECT_EQ(count(), 1) << "counted from 0 after a load";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A channel fed by a pass that ran before in the frame reads this frame's picture; one fed
// by a later pass reads that pass's previous frame. A pass that runs once ran after the
// load only, with iFrame 0 and the time 0, and its picture stays.
TEST_F(PassChainTest, OrderDecidesWhichFrameAChannelReads)
{
    write("passes.ini", "[seed]\nshader = seed.frag\nrun = once\n"
                        "[a]\nshader = a.frag\nchannel0 = pass b\nchannel1 = pass seed\n"
                        "[b]\nshader = b.frag\nchannel0 = pass a\n"
                        "[show]\nshader = show.frag\n");
    write("seed.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(7.0 + float(iFrame), iTime, 0.0, 1.0); }\n");
    write("a.frag", "void mainImage(out vec4 c, in vec2 p) {\n"
                    "    vec2 uv = p / iResolution.xy;\n"
                    "    c = vec4(float(iFrame), texture(iChannel0, uv).r, texture(iChannel1, uv).r, 1.0);\n"
                    "}\n");
    write("b.frag", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) + 100.0; }\n");
    write("show.frag", Black);
    open();
    pipeline->setTime(3.0);
    load();
    EXPECT_EQ(texel(0, 1, 1), (Texel{7.0f, 0.0f, 0.0f, 1.0f})) << "iFrame 0 and the time 0 after a load";

    draw(0, 3.0);
    // a read b's cleared picture; b read a's picture of this frame.
    EXPECT_EQ(texel(1, 1, 1), (Texel{0.0f, 0.0f, 7.0f, 1.0f}));
    EXPECT_EQ(texel(2, 1, 1), (Texel{100.0f, 100.0f, 107.0f, 101.0f}));
    for (int frame = 1; frame <= 5; ++frame)
        draw(frame, 3.0);
    EXPECT_EQ(texel(1, 1, 1), (Texel{5.0f, 104.0f, 7.0f, 1.0f})) << "b of frame 4";
    EXPECT_EQ(texel(2, 1, 1), (Texel{105.0f, 204.0f, 107.0f, 101.0f})) << "a of frame 5";
    EXPECT_EQ(texel(0, 1, 1), (Texel{7.0f, 0.0f, 0.0f, 1.0f})) << "the precalculation stays";
    EXPECT_FALSE(pipeline->chain()->target(1)->keepsPreviousFrame());
    EXPECT_TRUE(pipeline->chain()->target(2)->keepsPreviousFrame());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each target has its pass's size and format, and iResolution is that size: an 8-bit
// target clamps what its pass writes, float targets keep it.
TEST_F(PassChainTest, TargetsHaveTheirPassesSizeAndFormat)
{
    struct Case
    {
        const char *size;
        const char *format;
        Resolution expected;
        GLint internal;
        float kept;
    };
    const Case cases[] = {
        {"1/2", "rgba8", {20, 12}, GL_RGBA8, 1.0f},
        {"0.25", "rgba16f", {10, 6}, GL_RGBA16F, 2.0f},
        {"7x5", "rgba32f", {7, 5}, GL_RGBA32F, 2.0f},
        {"output", "rgba32f", {40, 24}, GL_RGBA32F, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        write("passes.ini", std::string("[a]\nshader = a.frag\nsize = ") + c.size + "\nformat = " + c.format +
                                "\n[show]\nshader = show.frag\n");
        write("a.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(2.0, iResolution.z, iResolution.xy / 100.0); }\n");
        write("show.frag", Black);
        open(40, 24);
        load();
        draw(0);
        const PassTarget &target = *pipeline->chain()->target(0);
        EXPECT_EQ(target.size(), c.expected);
        glBindTexture(GL_TEXTURE_2D, target.texture());
        GLint width = 0;
        GLint height = 0;
        GLint internal = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        EXPECT_EQ((Resolution{width, height}), c.expected);
        EXPECT_EQ(internal, c.internal);
        const Texel value = texel(0, c.expected.first - 1, c.expected.second - 1);
        EXPECT_EQ(value[0], c.kept);
        EXPECT_EQ(value[1], 1.0f);
        EXPECT_NEAR(value[2], c.expected.first / 100.0f, 0.002f);
        EXPECT_NEAR(value[3], c.expected.second / 100.0f, 0.002f);
        EXPECT_EQ(target.bytes(), std::size_t(c.expected.first) * c.expected.second *
                                      (c.internal == GL_RGBA8 ? 4 : c.internal == GL_RGBA16F ? 8 : 16));
    }
}

// Each channel reads through a sampler of its own filter and wrap, even when two channels
// read the same image; an image is upright unless its channel says flip = no; a trilinear
// channel reads smaller levels, of an image or of a pass's picture made after it drew;
// iChannelResolution gives each channel's size, 0 for none.
TEST_F(PassChainTest, ChannelsReadThroughTheirSamplers)
{
    fs::create_directories(folder.path() / "images");
    // Black beside white; red above blue.
    savePng(folder.path() / "images/across.png", 2, 1, {0x000000, 0xffffff});
    savePng(folder.path() / "images/down.png", 1, 2, {0xff0000, 0x0000ff});
    write("passes.ini", "[half]\nshader = half.frag\nsize = 2x1\n"
                        "[probe]\nshader = probe.frag\nsize = 8x2\n"
                        "channel0 = image images/across.png\nchannel0.filter = nearest\nchannel0.wrap = repeat\n"
                        "channel1 = image images/across.png\n"
                        "channel2 = image images/down.png\nchannel2.filter = nearest\n"
                        "channel3 = image images/down.png\nchannel3.filter = nearest\nchannel3.flip = no\n"
                        "[levels]\nshader = levels.frag\nsize = 4x1\n"
                        "channel0 = pass half\nchannel0.filter = mipmap\n"
                        "channel1 = image images/across.png\nchannel1.filter = mipmap\n"
                        "channel2 = pass half\nchannel3 = music\n"
                        "[show]\nshader = show.frag\n");
    write("half.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(p.x > 1.0 ? 1.0 : 0.0); }\n");
    write("probe.frag", R"(void mainImage(out vec4 c, in vec2 p) {
    int column = int(p.x);
    if (p.y > 1.0)
        c = vec4(iChannelResolution[column / 2], 0.0);
    else if (column == 0)
        c = texture(iChannel0, vec2(0.5, 0.5));     // the texels' boundary: the right one
    else if (column == 1)
        c = texture(iChannel1, vec2(0.5, 0.5));     // half way between them
    else if (column == 2)
        c = texture(iChannel0, vec2(1.25, 0.5));    // repeated: the left one
    else if (column == 3)
        c = texture(iChannel1, vec2(1.25, 0.5));    // clamped: the right one
    else if (column == 4)
        c = texture(iChannel2, vec2(0.5, 0.75));    // upright: the file's top row
    else
        c = texture(iChannel3, vec2(0.5, 0.75));    // as stored: its second row
})");
    write("levels.frag", R"(void mainImage(out vec4 c, in vec2 p) {
    int column = int(p.x);
    if (column == 0)
        c = textureLod(iChannel0, vec2(0.25, 0.5), 1.0);
    else if (column == 1)
        c = textureLod(iChannel1, vec2(0.25, 0.5), 1.0);
    else if (column == 2)
        c = textureLod(iChannel2, vec2(0.25, 0.5), 1.0);   // no levels: the texel itself
    else
        c = vec4(iChannelResolution[0].xy, iChannelResolution[3].xy);
})");
    write("show.frag", Black);
    load();
    draw(0);

    const auto red = [&](int x) { return texel(1, x, 0)[0]; };
    EXPECT_EQ(red(0), 1.0f) << "nearest";
    EXPECT_NEAR(red(1), 0.5f, 0.01f) << "linear";
    EXPECT_EQ(red(2), 0.0f) << "repeat";
    EXPECT_EQ(red(3), 1.0f) << "clamp";
    EXPECT_EQ(texel(1, 4, 0), (Texel{1.0f, 0.0f, 0.0f, 1.0f})) << "upright";
    EXPECT_EQ(texel(1, 6, 0), (Texel{0.0f, 0.0f, 1.0f, 1.0f})) << "flip = no";
    EXPECT_EQ(texel(1, 0, 1), (Texel{2.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(texel(1, 2, 1), (Texel{2.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(texel(1, 4, 1), (Texel{1.0f, 2.0f, 1.0f, 0.0f}));
    EXPECT_EQ(texel(1, 6, 1), (Texel{1.0f, 2.0f, 1.0f, 0.0f}));

    EXPECT_NEAR(texel(2, 0, 0)[0], 0.5f, 0.01f) << "the pass's picture, its level 1";
    EXPECT_NEAR(texel(2, 1, 0)[0], 0.5f, 0.01f) << "the image's level 1";
    EXPECT_EQ(texel(2, 2, 0)[0], 0.0f);
    EXPECT_EQ(texel(2, 3, 0), (Texel{2.0f, 1.0f, 512.0f, 2.0f}));
    // Once drawn, no unit keeps a pass's sampler: another drawer's texture there reads as it is.
    for (int unit = 0; unit < TextureUnit::PassChannel0 + PassList::ChannelCount; ++unit) {
        GLint sampler = -1;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(sampler, 0) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each channel's source picks what the binder binds for it: a pass its target's texture,
// an image one texture for each file and row order however many channels read it, music
// and the keys their inputs' textures, read linearly when a mipmap is asked for (they have
// no smaller levels), and none a black texture of size 0.
TEST_F(PassChainTest, BinderTakesEachChannelsTextureSizeAndSamplerFromItsSource)
{
    fs::create_directories(folder.path() / "images");
    savePng(folder.path() / "images/a.png", 2, 1, {0x000000, 0xffffff});
    write("passes.ini", "[scene]\nshader = scene.frag\nsize = 4x2\n"
                        "channel0 = pass scene\nchannel0.filter = mipmap\n"
                        "channel1 = image images/a.png\nchannel1.filter = mipmap\nchannel1.wrap = repeat\n"
                        "channel2 = music\nchannel2.filter = mipmap\n"
                        "channel3 = keyboard\nchannel3.filter = mipmap\nchannel3.wrap = repeat\n"
                        "[show]\nshader = show.frag\n"
                        "channel0 = image images/a.png\nchannel0.filter = nearest\n"
                        "channel1 = image images/a.png\nchannel1.flip = no\n");
    write("scene.frag", Black);
    write("show.frag", Black);
    load();
    const PassChain &chain = *pipeline->chain();
    const ChannelBinder &binder = chain.channels();
    EXPECT_EQ(binder.firstUnit(), TextureUnit::PassChannel0);
    EXPECT_EQ(binder.channelCount(), PassList::ChannelCount);

    const auto parameter = [&](int pass, int channel, GLenum name) {
        GLint value = 0;
        glGetSamplerParameteriv(binder.sampler(pass, channel), name, &value);
        return value;
    };
    struct Case
    {
        int pass, channel;
        Resolution size;
        GLint minFilter, wrap;
    };
    const Case cases[] = {
        {0, 0, {4, 2}, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE},
        {0, 1, {2, 1}, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        {0, 2, {Spectrum::Width, Spectrum::Height}, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {0, 3, {KeyboardState::Width, KeyboardState::Height}, GL_LINEAR, GL_REPEAT},
        {1, 0, {2, 1}, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {1, 1, {2, 1}, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {1, 2, {0, 0}, GL_LINEAR, GL_CLAMP_TO_EDGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << ", channel " << c.channel);
        EXPECT_NE(binder.texture(c.pass, c.channel), 0u);
        EXPECT_EQ(binder.size(c.pass, c.channel), c.size);
        EXPECT_EQ(parameter(c.pass, c.channel, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(parameter(c.pass, c.channel, GL_TEXTURE_WRAP_S), c.wrap);
    }
    EXPECT_EQ(binder.texture(0, 0), chain.target(0)->texture());
    EXPECT_EQ(binder.texture(1, 0), binder.texture(0, 1)) << "the same file, upright: loaded once";
    EXPECT_NE(binder.texture(1, 1), binder.texture(0, 1)) << "flip = no: its own texture";
    EXPECT_EQ(binder.sampler(1, 1), binder.sampler(1, 2)) << "one sampler for each filter and wrap";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every pass has the inputs of a Shadertoy shader: iGlobalTime is iTime, iMouse follows the
// window's pointer by Shadertoy's convention, and the keyboard's texture has a row for
// the keys held, one for those pressed in this frame and one for those toggled.
TEST_F(PassChainTest, PassesReadTheTimeThePointerAndTheKeys)
{
    write("passes.ini", "[probe]\nshader = probe.frag\nsize = 4x3\nchannel1 = keyboard\nchannel1.filter = nearest\n"
                        "[show]\nshader = show.frag\n");
    write("probe.frag", R"(void mainImage(out vec4 c, in vec2 p) {
    ivec2 at = ivec2(p);
    if (at.x == 3)
        c = at.y == 0 ? iMouse : vec4(iTime, iGlobalTime, iChannelResolution[1].xy);
    else    // the keys A, Left and 1, each a column, by the texture's rows
        c = vec4(texelFetch(iChannel1, ivec2(at.x == 0 ? 65 : at.x == 1 ? 37 : 49, at.y), 0).r);
})");
    write("show.frag", Black);
    open(40, 20);
    load();
    const auto keys = [&](int row) {
        return std::array<int, 3>{int(texel(0, 0, row)[0] * 255), int(texel(0, 1, row)[0] * 255),
                                  int(texel(0, 2, row)[0] * 255)};
    };
    KeyboardState &keyboard = pipeline->keyboard();
    MouseState &mouse = pipeline->mouse();

    draw(0, 2.5);
    EXPECT_EQ(texel(0, 3, 1), (Texel{2.5f, 2.5f, 256.0f, 3.0f}));
    EXPECT_EQ(texel(0, 3, 0), (Texel{0.0f, 0.0f, 0.0f, 0.0f})) << "no click yet";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(keys(row), (std::array<int, 3>{0, 0, 0}));

    // A and Left go down; Left comes up again in the same frame. The pointer is pressed
    // at (10, 5) and dragged to (12, 7).
    keyboard.press(KeyboardState::keyCodeOf(SDLK_a));
    keyboard.press(KeyboardState::keyCodeOf(SDLK_LEFT));
    keyboard.release(KeyboardState::keyCodeOf(SDLK_LEFT));
    mouse.press(10, 5);
    mouse.move(12, 7);
    draw(1, 2.6);
    EXPECT_EQ(keys(0), (std::array<int, 3>{255, 0, 0})) << "held";
    EXPECT_EQ(keys(1), (std::array<int, 3>{255, 255, 0})) << "pressed in this frame";
    EXPECT_EQ(keys(2), (std::array<int, 3>{255, 255, 0})) << "toggled";
    EXPECT_EQ(texel(0, 3, 0), (Texel{12.0f, 7.0f, 10.0f, 5.0f})) << "held, the frame of the click";

    draw(2, 2.7);
    EXPECT_EQ(keys(0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(keys(1), (std::array<int, 3>{0, 0, 0})) << "the presses were last frame's";
    EXPECT_EQ(keys(2), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(texel(0, 3, 0), (Texel{12.0f, 7.0f, 10.0f, -5.0f})) << "held, after the click's frame";

    keyboard.release(KeyboardState::keyCodeOf(SDLK_a));
    keyboard.press(KeyboardState::keyCodeOf(SDLK_a));
    keyboard.press(KeyboardState::keyCodeOf(SDLK_1));
    mouse.release();
    mouse.move(30, 30);
    draw(3, 2.8);
    EXPECT_EQ(keys(0), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(keys(1), (std::array<int, 3>{255, 0, 255}));
    EXPECT_EQ(keys(2), (std::array<int, 3>{0, 255, 255})) << "A pressed twice is toggled back";
    EXPECT_EQ(texel(0, 3, 0), (Texel{12.0f, 7.0f, -10.0f, -5.0f})) << "released, where the button went up";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A pass that hears the music on a channel has it computed for the frame's time, though no
// shader declares iSpectrum; its channel's time is the music's.
TEST_F(PassChainTest, MusicChannelHoldsTheSpectrumAtTheTime)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const fs::path music = Tone::make(folder.path() / "track.mp3", 1.0, 1234.5);
    const MusicSamples samples(music);
    auto track = std::make_unique<Track>(Production::installed(), false);
    write("passes.ini", "[probe]\nshader = probe.frag\nsize = 9x2\nchannel2 = music\n[show]\nshader = show.frag\n");
    write("probe.frag", R"(void mainImage(out vec4 c, in vec2 p) {
    ivec2 at = ivec2(p);
    c = at.x == 8 ? vec4(iChannelTime[2], iChannelTime[0], 0.0, 0.0)
                  : vec4(texelFetch(iChannel2, ivec2(at.x * 60, at.y), 0).r);
})");
    write("show.frag", Black);
    open(16, 8, track.get());
    load();
    Spectrum expected;
    for (double t : {0.5, 0.75}) {
        SCOPED_TRACE(t);
        draw(1, t);
        expected.compute(samples, t);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(texel(0, x, row)[0], expected.at(x * 60, row)) << x << ", " << row;
        EXPECT_EQ(texel(0, 8, 0)[0], float(t));
        EXPECT_EQ(texel(0, 8, 0)[1], 0.0f);
    }
    pipeline.reset();
    track.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The production's own uniforms are sync tracks in every pass: passes that declare the
// same name read the same track, the store hears of each track once, and a vector's
// components need not have been met together.
TEST_F(PassChainTest, SyncTracksReachEveryPass)
{
    SyncTracks tracks;
    tracks.track("level").setKey({0, 0.25f, SyncTrack::Interpolation::Step});
    tracks.track("tint.x").setKey({0, 0.5f, SyncTrack::Interpolation::Step});
    tracks.track("tint.y").setKey({0, 2.0f, SyncTrack::Interpolation::Step});
    tracks.track("tint.z").setKey({0, 4.0f, SyncTrack::Interpolation::Step});
    SyncStore store(tracks, Tempo{});
    write("passes.ini", "[a]\nshader = a.frag\nsize = 2x2\n[b]\nshader = b.frag\nsize = 2x2\n[show]\nshader = show.frag\n");
    write("a.frag", "uniform vec2 tint;\nuniform float level;\n"
                    "void mainImage(out vec4 c, in vec2 p) { c = vec4(tint, level, 0.0); }\n");
    write("b.frag", "uniform float other;\nuniform vec3 tint;\n"
                    "void mainImage(out vec4 c, in vec2 p) { c = vec4(tint, other); }\n");
    write("show.frag", Black);
    open(16, 8, nullptr, &store);
    load();
    QStringList used = store.usedTracks();
    used.sort();
    EXPECT_EQ(used, (QStringList{"level", "other", "tint.x", "tint.y", "tint.z"}));
    draw(0, 1.0);
    EXPECT_EQ(texel(0, 1, 1), (Texel{0.5f, 2.0f, 0.25f, 0.0f}));
    EXPECT_EQ(texel(1, 1, 1), (Texel{0.5f, 2.0f, 4.0f, 0.0f}));
}

// passes.ini is read at every load: a fault fails the load naming its line, a shader that
// does not build fails it naming that shader, and once fixed the production loads. The
// shaders' includes reach anywhere in the production's folder, and the files of the load
// are all reported, passes.ini first.
TEST_F(PassChainTest, LoadFailsAndRecoversLikeAShader)
{
    write("passes.ini", "[a]\nshader = a.frag\nsize = half\n[show]\nshader = passes/show.frag\n");
    write("a.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    write("common.glsl", "vec4 shade() { return vec4(0.0, 1.0, 0.0, 1.0); }\n");
    write("passes/show.frag", "#include \"../common.glsl\"\nvoid mainImage(out vec4 c, in vec2 p) { c = shade(); }\n");
    open();
    const std::string fault = faultOf(*pipeline);
    EXPECT_TRUE(fault.starts_with("passes.ini:3: the size \"half\"")) << fault;
    EXPECT_EQ(pipeline->filesRead(), std::vector<fs::path>{folder.path() / "passes.ini"});

    write("passes.ini", "[a]\nshader = a.frag\n[show]\nshader = passes/show.frag\n");
    write("a.frag", "void mainImage(out vec4 c, in vec2 p) {\n    c = undeclared;\n}\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pipeline->load());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(pipeline->failureMessage().find("a.frag: the shader did not build"), std::string::npos)
        << pipeline->failureMessage();
    EXPECT_NE(pipeline->program().error().value_or("").find("a.frag:2:"), std::string::npos)
        << pipeline->program().error().value_or("");

    write("a.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    load();
    draw(0);
    EXPECT_EQ(pixelAt(0, 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    const fs::path root = fs::weakly_canonical(folder.path());
    EXPECT_EQ(pipeline->filesRead(), (std::vector<fs::path>{folder.path() / "passes.ini", root / "a.frag",
                                                            root / "passes/show.frag", root / "common.glsl"}));
}

// A load makes the targets the passes declare now: new passes and sizes get new targets;
// without passes.ini the fixed passes of graphics.frag draw again, and its files include
// passes.ini, so that one written later is seen.
TEST_F(PassChainTest, ReloadFollowsTheDeclaredPasses)
{
    write("passes.ini", "[a]\nshader = a.frag\nsize = 1/2\n[show]\nshader = show.frag\nchannel0 = pass a\n");
    write("a.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    write("b.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 1.0, 0.0, 1.0) + texture(iChannel0, p); }\n");
    write("show.frag", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }\n");
    load();
    draw(0);
    EXPECT_EQ(pipeline->chain()->target(0)->size(), (Resolution{8, 4}));
    EXPECT_EQ(pixelAt(0, 3, 3), (std::array<int, 4>{0, 0, 255, 255}));

    write("passes.ini", "[a]\nshader = a.frag\nsize = 3x3\n[b]\nshader = b.frag\nsize = 5x2\nchannel0 = pass a\n"
                        "[show]\nshader = show.frag\nchannel0 = pass b\n");
    load();
    draw(1);
    ASSERT_EQ(pipeline->chain()->passCount(), 3);
    EXPECT_EQ(pipeline->chain()->target(0)->size(), (Resolution{3, 3}));
    EXPECT_EQ(pipeline->chain()->target(1)->size(), (Resolution{5, 2}));
    EXPECT_EQ(pixelAt(0, 3, 3), (std::array<int, 4>{0, 255, 255, 255}));

    fs::remove(folder.path() / "passes.ini");
    folder.writeShader("#version 130\nuniform int iPass;\n"
                       "void main() { gl_FragColor = vec4(float(iPass) * 0.4, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(pipeline->load()) << pipeline->failureMessage();
    // The fixed graph of graphics.frag: three passes of one program.
    ASSERT_EQ(pipeline->chain()->passCount(), 3);
    EXPECT_EQ(pipeline->chain()->programCount(), 1);
    pipeline->precalc();
    draw(2);
    EXPECT_EQ(pixelAt(0, 3, 3), (std::array<int, 4>{204, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pipeline->chain()->target(int(Pass::ThreeD))->drawFramebuffer(), 3, 3),
              (std::array<int, 4>{102, 0, 0, 255}));
    EXPECT_EQ(pipeline->filesRead().front(), folder.path() / "passes.ini");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The timer measures each pass on its own, under its name in passes.ini, in the order
// they run; a pass that runs once is reported in the frame that ran it.
TEST_F(PassChainTest, TimerMeasuresEachPassByItsName)
{
    write("passes.ini", "[seed]\nshader = a.frag\nrun = once\n[a]\nshader = a.frag\n[b-2]\nshader = a.frag\n"
                        "[show]\nshader = a.frag\n");
    write("a.frag", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    open();
    if (!PassTimer::queriesAvailable())
        GTEST_SKIP() << "no timer queries";
    ASSERT_TRUE(pipeline->load());
    PassTimer timer;
    pipeline->setTimer(&timer);
    const auto run = [&](int frame, bool precalc) {
        timer.beginFrame(frame, 0.0);
        if (precalc)
            pipeline->precalc();
        draw(frame);
        timer.endFrame();
    };
    for (int frame = 0; frame < 5; ++frame)
        run(frame, frame == 0 || frame == 4);
    const std::vector<FrameCost> costs = timer.takeFinished(true);
    ASSERT_EQ(costs.size(), 5u);
    const std::vector<std::string> names{"seed", "a", "b-2", "show"};
    for (const FrameCost &cost : costs) {
        ASSERT_TRUE(cost.passNames);
        EXPECT_EQ(*cost.passNames, names);
        EXPECT_EQ(cost.passNames, costs.front().passNames) << "one list for the load";
        ASSERT_EQ(cost.passMs.size(), 4u);
    }
    // Mesa's first query after a build may be left unmeasured (PassTimer): the later frames say.
    for (std::size_t i = 1; i < costs.size(); ++i) {
        const FrameCost &cost = costs[i];
        EXPECT_EQ(cost.passMsOf("seed").has_value(), i == 4) << i;
        for (const char *name : {"a", "b-2", "show"})
            EXPECT_TRUE(cost.passMsOf(name).has_value()) << i << ' ' << name;
        ASSERT_TRUE(cost.gpuMs);
        double sum = 0.0;
        for (const std::optional<double> &ms : cost.passMs)
            sum += ms.value_or(0.0);
        EXPECT_DOUBLE_EQ(*cost.gpuMs, sum) << i;
    }

    // Frames drawn before a reload keep their names; those after have the new ones. A
    // production that loses passes.ini has the fixed passes.
    run(5, false);
    write("passes.ini", "[first]\nshader = a.frag\n[last]\nshader = a.frag\n");
    ASSERT_TRUE(pipeline->load());
    run(6, true);
    fs::remove(folder.path() / "passes.ini");
    folder.writeShader("#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(pipeline->load()) << pipeline->failureMessage();
    run(7, true);
    pipeline->setTimer(nullptr);
    const std::vector<FrameCost> reloaded = timer.takeFinished(true);
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(*reloaded[0].passNames, names);
    EXPECT_EQ(*reloaded[1].passNames, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(reloaded[1].passMs.size(), 2u);
    EXPECT_EQ(reloaded[2].passNames, fixedPassNames());
    EXPECT_EQ(reloaded[2].passMs.size(), 3u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
