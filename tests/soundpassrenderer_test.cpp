// A Shadertoy sound pass rendered on Mesa's off-screen OpenGL: every sample where its
// formula puts it, across the seams between the blocks drawn, for both of mainSound's
// signatures; the import's track.wav at Shadertoy's length, rate and channels, with
// Common's code applied; a pass that does not build named with its compiler's log. The
// passes an import writes build as the program builds a Shadertoy shader.

#include "shadertoy/soundpassrenderer.h"

#include "common/textfile.h"
#include "render/offscreencontext.h"
#include "render/shaderprogram.h"
#include "shadertoy/shadertoyimport.h"
#include "support/testenvironment.h"

#include <QSettings>

#include <gtest/gtest.h>
#include <sndfile.hh>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Fixtures = MORVELIN_SHADERTOY_FIXTURES;

// Deletes what an earlier run left under this name, so that the tests can count the folder's
// entries. Each test needs a name of its own, or it would wipe another's files.
fs::path freshFolder(const std::string &name)
{
    const fs::path folder = TestEnvironment::scratch() / "sound" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The unnamed stream closes at the end of the statement, so the file is complete when the caller
// goes on. Binary mode writes the line ends as given.
void writeFile(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Channels alternate in samples: with two of them, frame n has its left value at 2n and its right
// one at 2n + 1.
struct Wav
{
    SF_INFO info{};
    std::vector<short> samples;
};

// The whole file, interleaved.
Wav readWav(const fs::path &file)
{
    // The constructor does not throw when the file cannot be opened; without the check on error, a
    // missing file would look like an empty one.
    SndfileHandle handle(file.string());
    if (handle.error())
        throw std::runtime_error(file.string() + ": " + handle.strError());
    Wav wav;
    wav.info.frames = handle.frames();
    wav.info.samplerate = handle.samplerate();
    wav.info.channels = handle.channels();
    wav.info.format = handle.format();
    // Sized in single values, while readf below counts in frames; room for the frames alone would
    // overflow with two channels.
    wav.samples.resize(std::size_t(wav.info.frames * wav.info.channels));
    handle.readf(wav.samples.data(), wav.info.frames);
    return wav;
}

// The 16-bit value for a sample: 1.0 gives 32767 and -0.25 gives -8192. The input has to lie
// within -1 and 1, as the result is not clamped to what a short holds.
short pcm(double value)
{
    return short(std::lrint(value * 32767.0));
}

struct Signature
{
    const char *name;
    std::string code;
    // The two channels' values at sample n.
    std::function<std::pair<double, double>(int)> expected;
};

// Lets GoogleTest print a parameter by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const Signature &row)
{
    return out << row.name;
}

class SignatureTest : public testing::TestWithParam<Signature>
{
};

// Two blocks, the second cut short: every sample, the ones beside the seam too.
TEST_P(SignatureTest, EverySampleWhereItsFormulaPutsIt)
{
    const fs::path folder = freshFolder(GetParam().name);
    writeFile(folder / "sound.glsl", GetParam().code);
    // One full block and 1000 samples of the next, so the seam lies at sample BlockSide *
    // BlockSide.
    const int frames = SoundPassRenderer::BlockSide * SoundPassRenderer::BlockSide + 1000;
    SoundPassRenderer::render(folder / "sound.glsl", "Sound", folder / "out.wav", frames);

    const Wav wav = readWav(folder / "out.wav");
    ASSERT_EQ(wav.info.frames, frames);
    int wrong = 0;
    // Stops after five wrong samples, since a wrong formula would otherwise report nearly every
    // one.
    for (int n = 0; n < frames && wrong < 5; ++n) {
        const auto [left, right] = GetParam().expected(n);
        const short l = wav.samples[std::size_t(n) * 2], r = wav.samples[std::size_t(n) * 2 + 1];
        // One step of 16 bits is allowed for the difference between the shader's float arithmetic
        // and the doubles here.
        if (std::abs(l - pcm(left)) > 1 || std::abs(r - pcm(right)) > 1) {
            ADD_FAILURE() << "sample " << n << ": " << l << ", " << r << " instead of " << pcm(left) << ", "
                          << pcm(right);
            ++wrong;
        }
    }
    // The two entries are sound.glsl and out.wav.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "the wrapper is removed again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignatureTest,
    testing::Values(
        Signature{"SampleAndTime",
                  "vec2 mainSound(int samp, float time)\n{\n"
                  "    float saw = float(samp % 2000) / 2000.0 - 0.5;\n"
                  "    return vec2(saw, -saw);\n}\n",
                  [](int n) {
                      // Sample 500 gives 0.25 - 0.5, so -0.25 on the left and 0.25 on the right.
                      // Opposite signs would reveal swapped channels.
                      const double saw = (n % 2000) / 2000.0 - 0.5;
                      return std::pair{saw, -saw};
                  }},
        // The older signature, with the newer one named in a comment only. Beyond 1.0 is clamped.
        Signature{"TimeOnly",
                  "// not vec2 mainSound(int samp, float time) yet\n"
                  "vec2 mainSound(float time)\n{\n    return vec2(time * 0.1, time * 0.5);\n}\n",
                  [](int n) {
                      // Divided as floats, like the time the shader gets, so that both sides round
                      // alike. Half the time passes 1.0 after 2 s, at sample 88200, and is held
                      // there from then on.
                      const double time = double(float(n) / 44100.0f);
                      return std::pair{time * 0.1, std::min(time * 0.5, 1.0)};
                  }}),
    [](const testing::TestParamInfo<Signature> &info) { return std::string(info.param.name); });

// Which of mainSound's signatures the code defines: the first parameter an int, with or
// without a precision, outside comments; anything else is the older mainSound(float).
TEST(SoundPassRendererTest, TheSignatureIsReadFromTheFirstParameter)
{
    const std::pair<std::string, bool> cases[] = {
        {"vec2 mainSound(int samp, float time)", false},
        {"vec2 mainSound ( \n highp\tint samp, float time)", false},
        {"vec2 mainSound(mediump int samp, float time)", false},
        {"vec2 mainSound(lowp\nint samp, float time)", false},
        {"vec2 mainSound(int)", false},
        {"vec2 mainSound(int", false},
        {"vec2 mainSound(float time)", true},
        {"vec2 mainSound(highpint samp, float time)", true},
        {"vec2 mainSound(highp float time)", true},
        {"vec2 mainSound(integer samp)", true},
        {"vec2 mainSound(int_t samp)", true},
        {"vec2 mainSounds(int samp)", true},
        {"vec2 my_mainSound(int samp)\nvec2 mainSound(float time)", true},
        {"vec2 mainSound(float time); // mainSound(int samp)", true},
        {"/* mainSound(int samp) */ vec2 mainSound(float time)", true},
        {"vec2 mainSound(in int samp)", true},
        {"x mainSound(float t) mainSound( int s)", false},
        // A comment of tens of megabytes before the signature is read in one pass.
        {"// " + std::string(30'000'000, 'c') + "\nvec2 mainSound(" + std::string(30'000'000, ' ') + "int samp)", false},
    };
    for (const auto &[code, timeOnly] : cases)
        EXPECT_EQ(SoundPassRenderer::takesTimeOnly(code), timeOnly) << code.substr(0, 80);
}

TEST(SoundPassRendererTest, TheImportRendersShadertoysLengthIntoTrackWav)
{
    // Only the parent folder is made here; the import creates the production's own folder inside
    // it.
    const fs::path folder = freshFolder("import") / "tone";
    const auto start = std::chrono::steady_clock::now();
    const auto result = ShadertoyImport::write(Fixtures / "sound.json", folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "The import with 180 s of sound took " << seconds << " s" << std::endl;
    // The duration is recorded in the test report but not checked, so a slow machine does not fail
    // the test.
    RecordProperty("import_seconds", std::to_string(seconds));
    EXPECT_TRUE(result.warnings.empty());

    const Wav wav = readWav(folder / "track.wav");
    EXPECT_EQ(wav.info.frames, 180 * 44100);
    EXPECT_EQ(wav.info.samplerate, 44100);
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Common's amplitude, 0.5, on A4 and A3.
    for (int n = 0; n < 4410; ++n) {
        // A tenth of a second holds 44 periods on the left and 22 on the right, enough to show a
        // wrong pitch, phase or channel. Three steps out of 32767 are allowed for rounding.
        const double time = n / 44100.0;
        ASSERT_NEAR(wav.samples[std::size_t(n) * 2], pcm(0.5 * std::sin(2 * M_PI * 440 * time)), 3) << n;
        ASSERT_NEAR(wav.samples[std::size_t(n) * 2 + 1], pcm(0.5 * std::sin(2 * M_PI * 220 * time)), 3) << n;
    }
    // The last second is drawn too, in the last block, which is cut short: a sine of 0.5.
    for (int channel = 0; channel < 2; ++channel) {
        double power = 0.0;
        // Half the number of values is the number of frames, so this starts 44100 frames, one
        // second, before the end.
        for (std::size_t n = wav.samples.size() / 2 - 44100; n < wav.samples.size() / 2; ++n)
            power += std::pow(wav.samples[n * 2 + std::size_t(channel)] / 32767.0, 2);
        // A sine of amplitude 0.5 has a root mean square of about 0.354. Silence would give 0, so
        // a last block that was never drawn fails here.
        EXPECT_NEAR(std::sqrt(power / 44100), 0.5 / std::sqrt(2.0), 0.01) << "channel " << channel;
    }

    // The include stands before the pass's own first line, which is how Common's code reaches it.
    EXPECT_EQ(readTextFile(folder / "sound.glsl").rfind("#include \"common.glsl\"\n// A4 on the left", 0), 0u);
    const QSettings settings(QString::fromStdString((folder / "production.ini").string()), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("length")) << "the sound pass is the music";
    EXPECT_FALSE(fs::exists(folder / ".sound.frag"));
}

TEST(SoundPassRendererTest, APassThatDoesNotBuildIsNamedWithItsLog)
{
    // Holds nothing but the JSON, so the count at the end shows whether the failed import left
    // anything behind.
    const fs::path parent = freshFolder("broken");
    const fs::path json = parent / "broken.json";
    // In a raw string the \n stays as two characters, which the JSON parser turns into the line
    // breaks of the shader's code.
    writeFile(json, R"({"renderpass": [
        {"type": "image", "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }"},
        {"type": "common", "code": "float gain() { return 0.5; }"},
        {"type": "sound", "code": "vec2 mainSound(int samp, float time)\n{\n    return gain() * undeclared;\n}"}]})");
    try {
        ShadertoyImport::write(json, parent / "out");
        ADD_FAILURE() << "the import went through";
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        // Matches only at the very start: the JSON's file name without its folder, then the pass.
        EXPECT_EQ(message.rfind("broken.json: Sound: the shader did not build:\n", 0), 0u) << message;
        // The pass's third line, after the include of Common's code.
        EXPECT_NE(message.find("sound.glsl:4:"), std::string::npos) << message;
        // The compiler's own words have to come through, here the name it did not know.
        EXPECT_NE(message.find("undeclared"), std::string::npos) << message;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1) << "only the JSON is left";
}

TEST(SoundPassRendererTest, ImportedPassesBuildAsShadertoyShaders)
{
    const fs::path folder = freshFolder("passes") / "trails";
    ShadertoyImport::write(Fixtures / "api_numeric_ids.json", folder);
    // Compiling shaders needs a current OpenGL context, so it is made before the first program and
    // outlives them all.
    const OffscreenContext context;
    for (const char *pass : {"buffer_a.frag", "buffer_b.frag", "image.frag"}) {
        ShaderProgram program(folder / pass);
        EXPECT_TRUE(program.build()) << pass << ": " << program.error().value_or("");
        EXPECT_TRUE(program.isShadertoy()) << pass;
    }
}

} // namespace
