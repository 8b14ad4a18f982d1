#include "debug/errorscreen.h"

#include "render/glwindow.h"
#include "render/inputs/imageinput.h"
#include "render/shaderprogram.h"
#include "support/renderfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// These sizes set the window and the length and indexing of every Picture, so they must change
// together with nothing else hard-coded.
constexpr int Width = 320;
constexpr int Height = 120;

// The production's picture: one flat blue over the whole window.
const char *const FlatShader = "#version 130\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";

// A default Picture holds no pixels; at() and count() need one filled by readWindow(), as neither
// checks its range.
struct Picture
{
    std::vector<std::uint8_t> rgba;   // bottom row first

    std::array<int, 3> at(int x, int y) const
    {
        // Four bytes per pixel, with alpha left out of the result: at(319, 0), the bottom right
        // corner, starts at byte 1276.
        const std::size_t i = (std::size_t(y) * Width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Pixels whose colour passes the test.
    int count(const std::function<bool(const std::array<int, 3> &)> &test) const
    {
        int found = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                found += test(at(x, y));
        return found;
    }
    int yellow() const
    {
        // The margins allow for inexact colours. The red background (255, 0, 0) fails on green,
        // and the production's blue fails on red.
        return count([](const std::array<int, 3> &c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; });
    }
    // Compares every byte, alpha included, with no tolerance.
    bool operator==(const Picture &) const = default;
};

// The window's back buffer as the error screen left it, read with the test's own state.
Picture readWindow()
{
    Picture picture;
    picture.rgba.resize(std::size_t(Width) * Height * 4);
    // Changes the read framebuffer binding, which glState() records, so call this only after the
    // states have been compared.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows follow each other without padding, as the index in at() assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    return picture;
}

// The GL state a drawer may find or leave, by name.
std::map<std::string, std::vector<float>> glState()
{
    std::map<std::string, std::vector<float>> state;
    const auto get = [&](const char *name, GLenum value, int count = 1) {
        // glGetFloatv writes as many values as the state has, four for the colour mask, so there
        // is room to spare before the cut to count. Switches arrive as 0 or 1.
        std::vector<float> values(16);
        glGetFloatv(value, values.data());
        values.resize(count);
        state[name] = values;
    };
    get("program", GL_CURRENT_PROGRAM);
    get("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
    get("read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
    get("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
    get("active texture", GL_ACTIVE_TEXTURE);
    get("unpack alignment", GL_UNPACK_ALIGNMENT);
    get("unpack row length", GL_UNPACK_ROW_LENGTH);
    get("unpack skip pixels", GL_UNPACK_SKIP_PIXELS);
    get("scissor test", GL_SCISSOR_TEST);
    get("blend", GL_BLEND);
    get("colour mask", GL_COLOR_WRITEMASK, 4);
    get("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    get("zoom", GL_ZOOM_X);
    get("green scale", GL_GREEN_SCALE);
    get("raster position", GL_CURRENT_RASTER_POSITION, 4);
    // Whether texturing is on is kept per unit and answered for the active one, so the images'
    // unit is selected for the question and the old unit put back; otherwise taking the record
    // would alter the state it records.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Greetings);
    state["texturing on the images' unit"] = {float(glIsEnabled(GL_TEXTURE_2D))};
    glActiveTexture(GLenum(active));
    return state;
}

// The error screen in a small window of its own, on the test's thread, with a picture of
// it drawn from the context's first state to compare with.
class ErrorScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        GlWindow::Options options;
        options.width = Width;
        options.height = Height;
        window = std::make_unique<GlWindow>(options);
        // The tests only call draw(), so this message is the text in every picture they compare.
        screen.show("graphics.frag:3: error: `notDeclared' undeclared");
        screen.draw();
        reference = readWindow();
        // A reference without text would let a screen that draws no text pass every comparison.
        ASSERT_GT(reference.yellow(), 50) << "no text on the error screen";
        ASSERT_EQ(reference.at(Width - 1, 0), (std::array<int, 3>{255, 0, 0}));
        // An error left pending here would be blamed on the test's own draw.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override
    {
        // The window has to go while SDL's video is still running.
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Another picture in the window first, so that a screen that draws nothing shows.
    static void clearToBlack()
    {
        // Scissor and colour mask also limit glClear, so call this before such state is set up.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    RenderFolder folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::unique_ptr<GlWindow> window;
    // Constructed with the fixture, before SetUp() makes the window, and destroyed after
    // TearDown() has removed it.
    ErrorScreen screen{{Width, Height}};
    Picture reference;
};

// As in debug mode when the sync file breaks after a good load: the production's program
// is still bound, and its images loaded on their units.
TEST_F(ErrorScreenTest, TextShowsOverTheProductionsProgramAndImages)
{
    ShaderProgram program(folder.shader());
    folder.writeShader(FlatShader);
    ASSERT_TRUE(program.build()) << program.error().value_or("");
    glUseProgram(program.program());
    ImageInput image(Uniform::iGreetings, Uniform::iGreetingsResolution, TextureUnit::Greetings,
                     Production(folder.path()), "textures/credits.png");
    image.bind(program, ShaderSlot{});
    clearToBlack();

    const auto before = glState();
    screen.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(glState(), before);

    const Picture shown = readWindow();
    EXPECT_GT(shown.yellow(), 50);
    EXPECT_EQ(shown.count([](const std::array<int, 3> &c) { return c == std::array<int, 3>{0, 0, 255}; }), 0)
        << "the shader's blue shows";
    EXPECT_TRUE(shown == reference);
}

// Whatever another drawer left, the error screen draws the same picture, and leaves the
// state as it found it.
TEST_F(ErrorScreenTest, DrawsTheSamePictureWhateverWasLeftAndGivesItBack)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);

    // One kind of leftover state: leave sets it up, and undo must return to the defaults, since
    // the next case starts from there.
    struct Case
    {
        const char *name;
        std::function<void()> leave;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"a framebuffer of its own",
         [&] {
             glActiveTexture(GL_TEXTURE0);
             glBindTexture(GL_TEXTURE_2D, texture);
             // Only allocates storage, as large as the window. Drawing that stayed in this
             // framebuffer would leave the window black.
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
             glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
             glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
         },
         [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); }},
        {"a pixel unpack buffer",
         [&] {
             // While a buffer is bound here, GL takes the pointers given to pixel uploads as
             // offsets into it, not as memory addresses.
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
             glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
         },
         [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }},
        {"rows of another length",
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             // Images would be read with seven pixels to a row, starting three pixels in.
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
         },
         [] {
             glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
         }},
        {"a scissor",
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 10, 10);
         },
         [] { glDisable(GL_SCISSOR_TEST); }},
        {"blending that keeps what was there",
         [] {
             glEnable(GL_BLEND);
             // The result is source times 0 plus destination times 1, so nothing drawn would show.
             glBlendFunc(GL_ZERO, GL_ONE);
         },
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
         }},
        {"no green written", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"a zoom", [] { glPixelZoom(2.0f, 2.0f); }, [] { glPixelZoom(1.0f, 1.0f); }},
        {"green scaled away", [] { glPixelTransferf(GL_GREEN_SCALE, 0.0f); },
         [] { glPixelTransferf(GL_GREEN_SCALE, 1.0f); }},
        {"texturing with black on the images' unit",
         [&] {
             const GLubyte black[4] = {0, 0, 0, 255};
             glActiveTexture(GL_TEXTURE0 + TextureUnit::Greetings);
             glBindTexture(GL_TEXTURE_2D, texture);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             glEnable(GL_TEXTURE_2D);
             glActiveTexture(GL_TEXTURE1);
         },
         [] {
             // glDisable acts on the active unit, and leave ended on unit 1, so the images' unit
             // must be selected again first.
             glActiveTexture(GL_TEXTURE0 + TextureUnit::Greetings);
             glDisable(GL_TEXTURE_2D);
             glActiveTexture(GL_TEXTURE0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearToBlack();
        c.leave();
        // Makes sure the setup itself was valid, so that an error after draw() is the screen's.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto before = glState();
        screen.draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(glState(), before);
        // Must come after the state comparison but before readWindow(): glReadPixels applies the
        // green scale too, so a scale of 0 would turn the yellow text red in the picture read
        // back.
        c.undo();
        const Picture shown = readWindow();
        // The numbers hint at the cause: with green masked, the text count falls to 0 while the
        // corner stays 255,0,0; with drawing held to the scissor's 10 by 10 pixels, the corner
        // stays 0,0,0.
        EXPECT_TRUE(shown == reference) << shown.yellow() << " text pixels, " << reference.yellow()
                                        << " expected; the corner " << shown.at(Width - 1, 0)[0] << ","
                                        << shown.at(Width - 1, 0)[1] << "," << shown.at(Width - 1, 0)[2];
    }

    glDeleteBuffers(1, &buffer);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

} // namespace

namespace {

// Made for a larger window, as before the render window was resized to this one: told the
// new size, the screen lays its text out for it and draws the same picture as a screen
// made for this size; without it the text sits above the window's top, off the picture.
TEST_F(ErrorScreenTest, ResizedScreenLaysItsTextOutForTheNewSize)
{
    ErrorScreen larger({1920, 1080});
    larger.show("graphics.frag:3: error: `notDeclared' undeclared");
    clearToBlack();
    larger.draw();
    EXPECT_EQ(readWindow().yellow(), 0) << "the text of a 1080-pixel screen shows in a 120-pixel window";

    larger.resize({Width, Height});
    clearToBlack();
    larger.draw();
    EXPECT_TRUE(readWindow() == reference) << "the resized screen draws another picture than one made for the size";
}

} // namespace
