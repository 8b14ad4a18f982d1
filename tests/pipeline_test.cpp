#include "render/pipeline.h"

#include "common/production.h"
#include "music/musicsamples.h"
#include "music/spectrum.h"
#include "music/track.h"
#include "render/glwindow.h"
#include "render/inputs/imageinput.h"
#include "sync/syncstore.h"
#include "support/pipelinewindowtest.h"
#include "support/renderfolder.h"
#include "support/spectrumprobe.h"
#include "support/tone.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each pass leaves its mark. The first writes red 0.2, and green 0.6 in frame 0 alone; the second
// adds 0.2 to the red it reads and puts the time in blue; the last copies. Red 0.4 on the screen
// therefore means one trip through each target.
const char *const PassesShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
uniform int iFrame;
void main() {
    vec2 uv = gl_FragCoord.xy / iResolution;
    if (iPass == 0) {
        gl_FragColor = vec4(0.2, iFrame == 0 ? 0.6 : 0.0, 0.0, 1.0);
    } else if (iPass == 1) {
        vec4 c = texture(iChannel0, uv);
        gl_FragColor = vec4(c.r + 0.2, c.g, iTime / 10.0, 1.0);
    } else {
        vec4 c = texture(iChannel1, uv);
        gl_FragColor = vec4(c.rgb, 1.0);
    }
})";

// Each pixel column shows one group of values, and columns from 5 on show the outline image. The
// texture coordinates hit the centre of the top-left texel: for a height of 19, v is 1 - 0.5 / 19,
// which is 18.5 / 19, the middle of row 18.
const char *const ValuesShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform int iFrame;
uniform int iSSAA;
uniform sampler2D iGreetings;
uniform vec2 iGreetingsResolution;
uniform sampler2D iOutline;
uniform vec2 iOutlineResolution;
void main() {
    int column = int(gl_FragCoord.x);
    if (column == 0)
        gl_FragColor = vec4(iResolution / 255.0, float(iSSAA) / 255.0, 1.0);
    else if (column == 1)
        gl_FragColor = vec4(iTime / 10.0, float(iFrame) / 255.0, float(iPass) / 255.0, 1.0);
    else if (column == 2)
        gl_FragColor = vec4(iGreetingsResolution / 255.0, 0.0, 1.0);
    else if (column == 3)
        gl_FragColor = vec4(iOutlineResolution / 255.0, 0.0, 1.0);
    else if (column == 4)   // the images' top-left texels
        gl_FragColor = texture(iGreetings, vec2(0.5, -0.5) / iGreetingsResolution + vec2(0.0, 1.0));
    else
        gl_FragColor = texture(iOutline, vec2(0.5, -0.5) / iOutlineResolution + vec2(0.0, 1.0));
})";

// A pipeline in a small window of its own, on the test's thread.
class PipelineTest : public PipelineWindowTest
{
protected:
    void open(int width, int height, Track *track = nullptr, SyncStore *sync = nullptr)
    {
        RenderSettings settings = settingsOf(width, height);
        settings.superSampling = 9;
        settings.track = track;
        settings.sync = sync;
        PipelineWindowTest::open(settings);
    }

    // A small window with the shader loaded.
    void prepare(const std::string &shader, int width = 37, int height = 23)
    {
        folder.writeShader(shader);
        open(width, height);
        ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    }
};

TEST_F(PipelineTest, PassesHandTheirTargetsOn)
{
    prepare(PassesShader);
    pipeline->precalc();
    // The precalculation pass ran with iPass 0 and iFrame 0 into target 0.
    EXPECT_EQ(pixelAt(pipeline->chain()->target(int(Pass::PrecalcColors))->drawFramebuffer(), 3, 3),
              (std::array<int, 4>{51, 153, 0, 255}));

    pipeline->setTime(2.0);
    pipeline->draw(5);
    // The 3D pass read target 0 and wrote target 1; the post pass copied target 1 to the window.
    EXPECT_EQ(pixelAt(pipeline->chain()->target(int(Pass::ThreeD))->drawFramebuffer(), 3, 3),
              (std::array<int, 4>{102, 153, 51, 255}));
    EXPECT_EQ(pixelAt(0, 3, 3), (std::array<int, 4>{102, 153, 51, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Reloads that keep the targets' shapes, through a shader that does not build, make no new
// texture: the same targets serve, cleared to 0 before the new load draws. A new size
// makes new ones.
TEST_F(PipelineTest, ReloadsKeepTheTargetsOfTheSameShapeClearedToZero)
{
    prepare(PassesShader);
    pipeline->precalc();
    pipeline->draw(1);
    const GLuint precalcTexture = pipeline->chain()->target(int(Pass::PrecalcColors))->texture();
    const GLuint threeDTexture = pipeline->chain()->target(int(Pass::ThreeD))->texture();

    folder.writeShader("#version 130\nvoid main() { gl_FragColor = undeclared; }\n");
    ASSERT_FALSE(pipeline->load());
    folder.writeShader(PassesShader);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    EXPECT_EQ(pipeline->chain()->target(int(Pass::PrecalcColors))->texture(), precalcTexture);
    EXPECT_EQ(pipeline->chain()->target(int(Pass::ThreeD))->texture(), threeDTexture);
    for (const Pass pass : {Pass::PrecalcColors, Pass::ThreeD})
        EXPECT_EQ(pixelAt(pipeline->chain()->target(int(pass))->drawFramebuffer(), 3, 3),
                  (std::array<int, 4>{0, 0, 0, 0}));

    pipeline->resize({41, 23}, false);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    EXPECT_EQ(pipeline->chain()->target(int(Pass::ThreeD))->size(), (Resolution{41, 23}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The post pass reads the 3D pass's picture (iChannel1) filtered linearly, and mirrored
// beyond its edges; the 3D pass reads the precalculation's (iChannel0) the same way.
TEST_F(PipelineTest, FixedPassesReadTheirTargetsLinearAndMirrored)
{
    prepare(R"(#version 130
uniform vec2 iResolution;
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform int iPass;
void main() {
    float x = floor(gl_FragCoord.x);
    if (iPass == 0) {
        gl_FragColor = vec4(x / 255.0, 0.0, 0.0, 1.0);
    } else if (iPass == 1) {
        gl_FragColor = vec4(texture(iChannel0, vec2(1.5 - 0.5 / iResolution.x, 0.5)).r, x * 10.0 / 255.0, 0.0, 1.0);
    } else {
        vec4 across = texture(iChannel1, vec2(1.0 / iResolution.x, 0.5));   // between texels 0 and 1
        vec4 beyond = texture(iChannel1, vec2(1.0 + 1.5 / iResolution.x, 0.5));
        gl_FragColor = vec4(across.g, beyond.g, beyond.r, 1.0);
    }
})",
            16, 4);
    pipeline->precalc();
    draw(0);
    // Half way between texels 0 and 1 (0 and 10); mirrored, 1.5 texels past the right edge
    // is texel 14 (clamped it would be 15), and half a texel before 1.5 widths texel 8 of
    // the precalculation.
    EXPECT_EQ(pixelAt(0, 3, 2), (std::array<int, 4>{5, 140, 8, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PipelineTest, UniformsArriveWithTheirValuesAndImagesUpright)
{
    // Width and height differ, so that swapping them would show: column 0 would begin with 23, 37.
    prepare(ValuesShader, 37, 23);
    pipeline->precalc();
    pipeline->setTime(1.5);
    pipeline->draw(7);
    EXPECT_EQ(pixelAt(0, 0, 5), (std::array<int, 4>{37, 23, 9, 255}));
    // The time gives 1.5 / 10 * 255 = 38.25, stored as 38. Frame 7 comes next, then pass 2, since
    // the last pass is the one that draws to the window.
    EXPECT_EQ(pixelAt(0, 1, 5), (std::array<int, 4>{38, 7, 2, 255}));
    // The images' real sizes, 37×19 and 5×3.
    EXPECT_EQ(pixelAt(0, 2, 5), (std::array<int, 4>{37, 19, 0, 255}));
    EXPECT_EQ(pixelAt(0, 3, 5), (std::array<int, 4>{5, 3, 0, 255}));
    // The top-left texel of each image is its red pixel: the rows arrived bottom row first.
    EXPECT_EQ(pixelAt(0, 4, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(0, 5, 5), (std::array<int, 4>{255, 0, 0, 255}));
}

// The production's images are read only inside its folder, links followed, as the load
// Debug's reload runs reads them; the same image through a link inside the folder loads.
TEST_F(PipelineTest, AnImageLinkedOutsideTheFolderIsRefusedByTheLoad)
{
    namespace fs = std::filesystem;
    const fs::path outside = folder.path().parent_path() / (testName() + "-outside");
    fs::remove_all(outside);
    fs::create_directories(outside);
    fs::rename(folder.path() / "textures", outside / "textures");
    fs::create_directory_symlink(outside / "textures", folder.path() / "textures");
    folder.writeShader(ValuesShader);
    open(37, 23);
    try {
        pipeline->load();
        ADD_FAILURE() << "an image outside the folder was read";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "textures/credits.png leads outside the production folder " +
                                                 fs::canonical(folder.path()).string());
    }

    fs::remove(folder.path() / "textures");
    fs::rename(outside / "textures", folder.path() / "images");
    fs::create_directory_symlink("images", folder.path() / "textures");
    open(37, 23);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    pipeline->precalc();
    pipeline->draw(0);
    EXPECT_EQ(pixelAt(0, 2, 5), (std::array<int, 4>{37, 19, 0, 255}));
}

// An image loads on its own unit whatever unpack state another drawer left, and gives
// back the active unit, that unit's texture and the pixel store as it found them.
TEST_F(PipelineTest, ImageInputLeavesTheStateItFound)
{
    prepare(ValuesShader);
    const auto integer = [](GLenum name) {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    };
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mine);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    const std::pair<GLenum, GLint> stores[] = {
        {GL_UNPACK_ALIGNMENT, 8}, {GL_UNPACK_ROW_LENGTH, 5}, {GL_UNPACK_SKIP_ROWS, 1}, {GL_UNPACK_SKIP_PIXELS, 2}};
    for (const auto &[name, value] : stores)
        glPixelStorei(name, value);

    auto image = std::make_unique<ImageInput>(Uniform::iGreetings, Uniform::iGreetingsResolution,
                                              TextureUnit::Greetings, Production(folder.path()),
                                              "textures/credits.png");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the upload failed";
    image->bind(pipeline->program(), ShaderSlot{});

    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(mine));
    EXPECT_EQ(integer(GL_PIXEL_UNPACK_BUFFER_BINDING), GLint(buffer));
    for (const auto &[name, value] : stores)
        EXPECT_EQ(integer(name), value) << "pixel store 0x" << std::hex << name;

    // The image arrived whole, bottom row first, and stays bound to its unit.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + TextureUnit::Greetings);
    ASSERT_NE(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(image->size(), (Resolution{37, 19}));
    std::vector<std::uint8_t> texels(37 * 19 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const auto texel = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 37 + x) * 4;
        return std::array<int, 4>{texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
    };
    EXPECT_EQ(texel(0, 18), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(texel(36, 18), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(texel(0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(texel(18, 9), (std::array<int, 4>{128, 128, 128, 255}));

    image.reset();
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &mine);
}

TEST_F(PipelineTest, ShaderWithoutOptionalUniformsRuns)
{
    prepare("#version 130\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    // OpenGL gives -1 as the location of a uniform the program lacks and ignores values set there,
    // so drawing such a shader must leave no error behind.
    for (int u = 0; u < UniformCount; ++u)
        EXPECT_EQ(pipeline->program().location(Uniform(u)), -1) << UniformNames[u];
    pipeline->precalc();
    pipeline->setTime(0.0);
    pipeline->draw(0);
    EXPECT_EQ(pixelAt(0, 1, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PipelineTest, UniformOfAnotherTypeIsReportedByName)
{
    // The use is an expression of type vec4 that reads the uniform. A linker may drop a uniform
    // nothing reads, and then its type could not be checked.
    struct Case
    {
        const char *declaration;
        const char *use;
        const char *message;
    };
    const Case cases[] = {
        {"uniform int iTime;", "vec4(float(iTime))", "the uniform iTime must be declared as float"},
        {"uniform float iSpectrum;", "vec4(iSpectrum)", "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform vec2 iSpectrum;", "vec4(iSpectrum, 0.0, 1.0)", "the uniform iSpectrum must be declared as sampler2D"},
        // These take the unit's number without an OpenGL error.
        {"uniform int iSpectrum;", "vec4(float(iSpectrum))", "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform isampler2D iSpectrum;", "vec4(texelFetch(iSpectrum, ivec2(0), 0))",
         "the uniform iSpectrum must be declared as sampler2D"},
        {"uniform sampler2D iSpectrum[2];", "texture(iSpectrum[1], vec2(0.5))",
         "the uniform iSpectrum must be declared as sampler2D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declaration);
        folder.writeShader(std::string("#version 130\n") + c.declaration + "\nvoid main() { gl_FragColor = " +
                           c.use + "; }\n");
        // A new window and pipeline for each case, so that nothing from a refused shader carries
        // over to the next.
        open(8, 8);
        try {
            pipeline->load();
            // Reached only if load() threw nothing. It records the failure without leaving the
            // loop, so the other declarations are still tried.
            ADD_FAILURE() << "a uniform of another type went unnoticed";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // The message has to name the shader's file as well as the uniform.
            EXPECT_NE(std::string(error.what()).find("graphics.frag"), std::string::npos) << error.what();
        }
    }
}

// The shader's own uniforms take their tracks' values at the time drawn: a float its
// track, a vector one track per component; a track that does not exist is 0, and made.
TEST_F(PipelineTest, SyncUniformsTakeTheirTracksValuesAtTheTime)
{
    SyncTracks tracks;
    // At 122 beats a minute and 8 rows a beat, row 61 is 3.75 seconds.
    tracks.track("level").setKey({0, 0.0f, SyncTrack::Interpolation::Linear});
    // A key's interpolation governs the stretch after it: the linear key at row 0 climbs to 1 at
    // row 61, and the step key there holds 1 from then on.
    tracks.track("level").setKey({61, 1.0f, SyncTrack::Interpolation::Step});
    tracks.track("tint.x").setKey({0, 0.25f, SyncTrack::Interpolation::Step});
    // Row 30 is 30 / 8 = 3.75 beats, about 1.84 seconds, so the case at time 0 falls before this
    // track's first key.
    tracks.track("tint.z").setKey({30, 0.5f, SyncTrack::Interpolation::Step});
    tracks.track("unused").setKey({0, 1.0f, SyncTrack::Interpolation::Step});
    SyncStore store(tracks, Tempo{});
    // Red shows level and green tint.x plus missing. Blue adds a quarter of tint.y to tint.z, so a
    // change of tint.y shows without hiding tint.z.
    folder.writeShader(R"(#version 130
uniform float level;
uniform vec3 tint;
uniform float missing;
void main() { gl_FragColor = vec4(level, tint.x + missing, tint.z + tint.y * 0.25, 1.0); })");
    open(8, 8, nullptr, &store);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    QStringList used = store.usedTracks();
    // Sorted because the order of the names is not what is checked. The track "unused" stays out,
    // since no uniform reads it, while "missing" and "tint.y" are in although they had no keys.
    used.sort();
    EXPECT_EQ(used, (QStringList{"level", "missing", "tint.x", "tint.y", "tint.z"}));
    // Loading made this track, and without keys: a key of value 0 would draw the same picture but
    // would change the music's sync data.
    ASSERT_NE(store.tracks().find("missing"), nullptr);
    EXPECT_TRUE(store.tracks().find("missing")->keys().empty());

    // Green stays 0.25 * 255 = 63.75, stored as 64. At 1.875 seconds the row is 30.5, half of 61,
    // so level is 0.5 and red is 128.
    const std::pair<double, std::array<int, 4>> cases[] = {
        {0.0, {0, 64, 128, 255}},       // before tint.z's first key, its value
        {1.875, {128, 64, 128, 255}},   // half way to row 61
        {3.75, {255, 64, 128, 255}},
        {100.0, {255, 64, 128, 255}},
    };
    for (const auto &[seconds, pixel] : cases) {
        SCOPED_TRACE(seconds);
        pipeline->setTime(seconds);
        pipeline->draw(0);
        EXPECT_EQ(pixelAt(0, 1, 1), pixel);
    }
    // A key set between two frames shows in the next, at the same time.
    store.setKey("tint.y", {0, 1.0f, SyncTrack::Interpolation::Step});
    pipeline->setTime(100.0);
    pipeline->draw(1);
    // Blue is now 0.5 + 1.0 * 0.25 = 0.75, stored as 191. The shader was not loaded again, so the
    // new key arrived through the store.
    EXPECT_EQ(pixelAt(0, 1, 1), (std::array<int, 4>{255, 64, 191, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Shadertoy's own names are inputs only in its dialect: a shader of the production's own
// that declares them has tracks of those names, and no input writes them.
TEST_F(PipelineTest, ShadertoysNamesAreTracksOfAShaderOfTheProductionsOwn)
{
    SyncTracks tracks;
    tracks.track("iMouse").setKey({0, 0.25f, SyncTrack::Interpolation::Step});
    tracks.track("iGlobalTime").setKey({0, 0.5f, SyncTrack::Interpolation::Step});
    tracks.track("iDate.w").setKey({0, 0.75f, SyncTrack::Interpolation::Step});
    SyncStore store(tracks, Tempo{});
    folder.writeShader(R"(#version 130
uniform float iMouse;
uniform float iGlobalTime;
uniform vec4 iDate;
uniform float iTimeDelta;
void main() { gl_FragColor = vec4(iMouse, iGlobalTime + iTimeDelta, iDate.w + iDate.x, 1.0); })");
    open(8, 8, nullptr, &store);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    QStringList used = store.usedTracks();
    used.sort();
    EXPECT_EQ(used, (QStringList{"iDate.w", "iDate.x", "iDate.y", "iDate.z", "iGlobalTime", "iMouse", "iTimeDelta"}));
    pipeline->setTime(3.0);
    pipeline->draw(0);
    EXPECT_EQ(pixelAt(0, 1, 1), (std::array<int, 4>{64, 128, 191, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A struct uniform's members read the tracks of the editor's group named after the
// uniform, GROUP:MEMBER, a vector member one track per component; the same names in
// another struct, or unprefixed, are other tracks.
TEST_F(PipelineTest, StructUniformMembersReadTheirGroupsTracks)
{
    SyncTracks tracks;
    tracks.track("Cam:pos.x").setKey({0, 0.25f, SyncTrack::Interpolation::Step});
    tracks.track("Cam:pos.y").setKey({0, 0.0f, SyncTrack::Interpolation::Linear});
    tracks.track("Cam:pos.y").setKey({61, 1.0f, SyncTrack::Interpolation::Step});
    tracks.track("Cam:pos.z").setKey({0, 0.75f, SyncTrack::Interpolation::Step});
    tracks.track("Cam:fov").setKey({0, 0.5f, SyncTrack::Interpolation::Step});
    // These two share their names with members of Cam but have no group. Their value of 1 would
    // show as 255 wherever they were read by mistake.
    tracks.track("fov").setKey({0, 1.0f, SyncTrack::Interpolation::Step});
    tracks.track("pos.x").setKey({0, 1.0f, SyncTrack::Interpolation::Step});
    SyncStore store(tracks, Tempo{});
    // Columns 0 and 1 show Cam.pos, columns 2 and 3 Cam.fov, and the rest the sum of Other's
    // members. The pixels read below are 1, 3 and 6, one from each part.
    folder.writeShader(R"(#version 130
struct CamT { vec3 pos; float fov; };
uniform CamT Cam;
uniform CamT Other;
void main() {
    if (gl_FragCoord.x < 2.0)
        gl_FragColor = vec4(Cam.pos, 1.0);
    else if (gl_FragCoord.x < 4.0)
        gl_FragColor = vec4(Cam.fov, 0.0, 0.0, 1.0);
    else
        gl_FragColor = vec4(Other.pos + vec3(Other.fov), 1.0);
})");
    open(8, 8, nullptr, &store);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    QStringList used = store.usedTracks();
    used.sort();
    // Four tracks for each of the two structs, although Other had none before loading. The tracks
    // without a group are not among them.
    EXPECT_EQ(used, (QStringList{"Cam:fov", "Cam:pos.x", "Cam:pos.y", "Cam:pos.z", "Other:fov", "Other:pos.x",
                                 "Other:pos.y", "Other:pos.z"}));

    // Only pos.y moves: 0.25 and 0.75 stay at 64 and 191, while green climbs from 0 to 255 over
    // the 61 rows.
    const std::pair<double, std::array<int, 4>> cases[] = {
        {0.0, {64, 0, 191, 255}},
        {1.875, {64, 128, 191, 255}},   // half way to row 61
        {3.75, {64, 255, 191, 255}},
    };
    for (const auto &[seconds, pixel] : cases) {
        SCOPED_TRACE(seconds);
        pipeline->setTime(seconds);
        pipeline->draw(0);
        EXPECT_EQ(pixelAt(0, 1, 1), pixel);
        EXPECT_EQ(pixelAt(0, 3, 1), (std::array<int, 4>{128, 0, 0, 255}));
        // Other's tracks have no keys, so all its members are 0. Anything but black would mean
        // that it read Cam's tracks or those without a group.
        EXPECT_EQ(pixelAt(0, 6, 1), (std::array<int, 4>{0, 0, 0, 255}));
    }
    // The editor's keys reach a member as they reach any track.
    store.setKey("Other:fov", {0, 0.5f, SyncTrack::Interpolation::Step});
    pipeline->setTime(3.75);
    pipeline->draw(1);
    // Other.pos is still 0 and fov is now 0.5, which the shader adds to all three components, so
    // the pixel turns an even grey.
    EXPECT_EQ(pixelAt(0, 6, 1), (std::array<int, 4>{128, 128, 128, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A member no track can feed is refused by its whole name.
    folder.writeShader("#version 130\nstruct S { float f; int count; };\nuniform S s;\n"
                       "void main() { gl_FragColor = vec4(s.f, float(s.count), 0.0, 1.0); }\n");
    // The same store goes to a new pipeline. Both members are used in the colour, so f, which is a
    // float, is accepted and the int is the one named.
    open(8, 8, nullptr, &store);
    try {
        pipeline->load();
        ADD_FAILURE() << "an int member went unnoticed";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("the uniform s.count must be declared as float"), std::string::npos)
            << error.what();
    }
}

TEST_F(PipelineTest, SyncUniformOfAnotherTypeIsReportedByName)
{
    // All of these are valid GLSL, so the shader compiles and the refusal comes from the check of
    // types. The name is none of the pipeline's own uniforms, which is why the message offers
    // every type a track can feed.
    const std::pair<const char *, const char *> cases[] = {
        {"uniform int count;", "vec4(float(count))"},
        {"uniform mat2 count;", "vec4(count[0], count[1])"},
        {"uniform float count[2];", "vec4(count[1])"},
        {"uniform sampler2D count;", "texture(count, vec2(0.5))"},
        {"uniform bvec2 count;", "vec4(float(count.x))"},
    };
    for (const auto &[declaration, use] : cases) {
        SCOPED_TRACE(declaration);
        folder.writeShader(std::string("#version 130\n") + declaration + "\nvoid main() { gl_FragColor = " + use +
                           "; }\n");
        // A new store for each case, so that no track made for an earlier declaration is present.
        SyncStore store;
        open(8, 8, nullptr, &store);
        try {
            pipeline->load();
            ADD_FAILURE() << "a uniform of another type went unnoticed";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("graphics.frag: the uniform count must be declared as float, "
                                                     "vec2, vec3 or vec4"),
                      std::string::npos)
                << error.what();
        }
    }
}

// The texture holds, texel for texel, what Spectrum computes from the music at the time
// drawn, filtered linearly and clamped at the row's end; before the music, or with no
// music at all, it is silence. A shader written for Shadertoy reads the same on iChannel0.
TEST_F(PipelineTest, SpectrumTextureHoldsTheMusicAtTheTime)
{
    for (const char *probe : {SpectrumProbeShader, ShadertoySpectrumProbeShader}) {
        SCOPED_TRACE(probe == SpectrumProbeShader ? "iSpectrum" : "iChannel0");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        const std::filesystem::path music = Tone::make(folder.path() / "track.mp3", 1.0, 1234.5);
        const MusicSamples samples(music);
        auto track = std::make_unique<Track>(Production::installed(), false);

        constexpr int Width = 64;
        constexpr int Height = 16;
        folder.writeShader(probe);
        open(Width, Height, track.get());
        ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
        pipeline->precalc();

        // Draws at t and counts the texels that differ from expected's.
        const auto wrongTexels = [&](double t, const Spectrum &expected) {
            pipeline->setTime(t);
            pipeline->draw(1);
            std::vector<unsigned char> rgba(std::size_t(Width) * Height * 4);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            int wrong = 0;
            for (int index = 0; index < Width * Height; ++index) {
                const int column = index % Spectrum::Width;
                const int row = index / Spectrum::Width;
                const unsigned char *pixel = &rgba[std::size_t(index) * 4];
                const double value = (pixel[0] * 256 + pixel[1]) / 65535.0;
                const double next = expected.at(std::min(column + 1, Spectrum::Width - 1), row);
                const double between = (expected.at(column, row) + next) / 2.0;
                // Shadertoy's colour is opaque, whatever mainImage's alpha.
                if (std::abs(value - expected.at(column, row)) > 1.0 / 65535 ||
                    std::abs(pixel[2] / 255.0 - between) > 1.5 / 255 || pixel[3] != 255) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "texel (" << column << ", " << row << "): " << value << " and " << pixel[2] / 255.0
                                      << " instead of " << expected.at(column, row) << " and " << between;
                }
            }
            return wrong;
        };

        Spectrum expected;
        for (double t : {0.5, 0.25 + 1.0 / 60, 0.0, 0.9, 0.9}) {
            SCOPED_TRACE(t);
            expected.compute(samples, t);
            EXPECT_EQ(wrongTexels(t, expected), 0);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        pipeline.reset();
        track.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);

        SCOPED_TRACE("no music");
        prepare(probe, Width, Height);
        expected.computeSilence();
        EXPECT_EQ(wrongTexels(0.5, expected), 0);
    }
}

// A shader written for Shadertoy gets its inputs and draws one pass: the targets keep what
// an earlier shader drew there, and no channel reads them. Only its own uniforms are tracks.
TEST_F(PipelineTest, ShadertoyShaderDrawsOnePassWithShadertoysInputs)
{
    SyncStore store;
    folder.writeShader(PassesShader);
    open(37, 23, nullptr, &store);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    pipeline->precalc();
    pipeline->setTime(2.0);
    pipeline->draw(5);
    const std::array<int, 4> precalculated =
        pixelAt(pipeline->chain()->target(int(Pass::PrecalcColors))->drawFramebuffer(), 3, 3);
    const std::array<int, 4> threeD = pixelAt(pipeline->chain()->target(int(Pass::ThreeD))->drawFramebuffer(), 3, 3);
    ASSERT_EQ(threeD, (std::array<int, 4>{102, 153, 51, 255}));

    folder.writeShader(R"(// Not a main of its own: void main() { }
uniform float level;
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    int column = int(fragCoord.x);
    if (column == 0)
        fragColor = vec4(iResolution.xy / 255.0, iResolution.z, 0.5);
    else if (column == 1)
        fragColor = vec4(iTime * 10.0 / 255.0, float(iFrame) / 255.0, iFrameRate / 255.0, 1.0);
    else if (column == 2)
        fragColor = vec4(texture(iChannel1, uv).r + texture(iChannel2, uv).g + texture(iChannel3, uv).b +
                         texture(iChannel1, uv).a + length(iMouse) + iChannelResolution[1].x + level,
                         iChannelResolution[0].x / 512.0, iChannelResolution[0].y / 255.0, 1.0);
    else if (column == 3)
        fragColor = vec4(iSampleRate / 44100.0, iDate.x >= 2024.0 && iDate.y < 12.0 && iDate.z >= 1.0 ? 1.0 : 0.0,
                         iDate.w >= 0.0 && iDate.w < 86400.0 ? 1.0 : 0.0, 1.0);
    else
        fragColor = vec4(iTimeDelta * 100.0 / 255.0, iChannelTime[0] * 10.0 / 255.0, iChannelTime[1], 1.0);
})");
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    EXPECT_TRUE(pipeline->program().isShadertoy());
    EXPECT_EQ(store.usedTracks(), QStringList{"level"});
    pipeline->precalc();
    pipeline->setTime(2.0);
    pipeline->draw(6);
    pipeline->setTime(2.5);
    pipeline->draw(7);

    EXPECT_EQ(pixelAt(0, 0, 5), (std::array<int, 4>{37, 23, 255, 255}));
    EXPECT_EQ(pixelAt(0, 1, 5), (std::array<int, 4>{25, 7, 60, 255}));
    EXPECT_EQ(pixelAt(0, 2, 5), (std::array<int, 4>{0, 255, 2, 255}));
    EXPECT_EQ(pixelAt(0, 3, 5), (std::array<int, 4>{255, 255, 255, 255}));
    // The time passed since the last picture, and the music's time on its channel.
    EXPECT_EQ(pixelAt(0, 4, 5), (std::array<int, 4>{50, 25, 0, 255}));
    // The post pass alone runs, straight into the final target; the profile still names three.
    ASSERT_EQ(pipeline->chain()->passCount(), 1);
    EXPECT_EQ(pipeline->chain()->target(0), nullptr);
    EXPECT_EQ(*pipeline->passNames(), *fixedPassNames());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Back to a shader with main: its passes and channels are as before.
    folder.writeShader(PassesShader);
    ASSERT_TRUE(pipeline->load()) << pipeline->program().error().value_or("");
    EXPECT_FALSE(pipeline->program().isShadertoy());
    pipeline->precalc();
    pipeline->setTime(2.0);
    pipeline->draw(5);
    EXPECT_EQ(pixelAt(0, 3, 3), threeD);
    EXPECT_EQ(pixelAt(pipeline->chain()->target(int(Pass::PrecalcColors))->drawFramebuffer(), 3, 3), precalculated);
}

// A missing shader is named; so is a missing image, but only to a shader that reads it:
// one that never names the images plays without their files.
TEST_F(PipelineTest, MissingFilesAreNamed)
{
    std::string readsImages = PassesShader;
    // The 14 characters replaced are the line that opens main with its line break, put back after
    // the two declarations.
    readsImages.replace(readsImages.find("void main() {\n"), 14,
                        "uniform sampler2D iGreetings;\nuniform vec2 iOutlineResolution;\nvoid main() {\n");
    // Puts a branch before main's closing brace. A width is never below 0, so the picture stays
    // the same, but the compiler can't know that and keeps both uniforms. Of the outline just the
    // size is read, which is enough to need its file.
    readsImages.replace(readsImages.rfind("}"), 1,
                        "    if (iOutlineResolution.x < 0.0) gl_FragColor = texture(iGreetings, vec2(0.0));\n}");
    struct Case
    {
        const char *file;
        // A reference, so the string has to live as long as the list of cases; both shaders are
        // named variables declared before it.
        const std::string &shader;
        bool named;
    };
    const std::string plain = PassesShader;
    for (const Case &test : {Case{"graphics.frag", plain, true}, Case{"textures/credits.png", readsImages, true},
                             Case{"textures/outline.png", readsImages, true},
                             Case{"textures/credits.png", plain, false}, Case{"textures/outline.png", plain, false}}) {
        SCOPED_TRACE(std::string(test.file) + (test.shader == plain ? ", not read" : ", read"));
        RenderFolder missing(std::string("missing-") + std::filesystem::path(test.file).filename().string());
        missing.writeShader(test.shader);
        // Removed after the shader is written, so in the first case it is the shader itself that
        // goes.
        std::filesystem::remove(missing.path() / test.file);
        try {
            GlWindow::Options options;
            options.width = options.height = 8;
            // Declared before the pipeline, so it is destroyed after it, also when an exception
            // leaves the block. The local pipeline hides the fixture's, which stays empty in this
            // test.
            GlWindow small(options);
            RenderSettings settings;
            settings.resolution = {8, 8};
            settings.shader = missing.shader();
            Pipeline pipeline(settings);
            EXPECT_TRUE(pipeline.load()) << pipeline.program().error().value_or("");
            // Reached only when neither the constructor nor load() threw, which is right for a
            // shader that doesn't read the missing image.
            EXPECT_FALSE(test.named) << "no error for a missing " << test.file;
        } catch (const std::runtime_error &error) {
            EXPECT_TRUE(test.named) << error.what();
            // The name is looked for with its folder, such as textures/credits.png, so an error
            // about another file does not pass.
            EXPECT_NE(std::string(error.what()).find(test.file), std::string::npos) << error.what();
        }
    }
}

} // namespace
