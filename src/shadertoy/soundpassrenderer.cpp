#include "shadertoy/soundpassrenderer.h"

#include "common/textfile.h"
#include "common/textscanner.h"
#include "render/glerrors.h"
#include "render/globject.h"
#include "render/gltexture.h"
#include "render/offscreencontext.h"
#include "render/shaderprogram.h"
#include "render/shadersource.h"

#include <epoxy/gl.h>
#include <sndfile.hh>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The pass's main, around its file: what Shadertoy declares for a sound pass (a pass's
// code may name any of its inputs, though only the sample rate and the block's offset
// carry a value here), the pass's file included, and a main that numbers each pixel's
// sample. The number goes in as an int: 180 s of samples fit a float's exact integers
// too, but not with a product of a row and a width on the way.
std::string wrapperText(const std::string &soundFile, bool timeOnly)
{
    std::ostringstream text;
    // The include names the pass without its folder, which fits because render() puts the wrapper
    // in the same folder. gl_FragCoord lies at pixel centres, so int() gives the column and row:
    // in the block that starts at 262144, the pixel at 3.5, 2.5 is sample 262144 + 2 * 512 + 3 =
    // 263171, played at about 5.97 s.
    text << "#version 330\n"
            "uniform vec3 iResolution;\n"
            "uniform float iTime;\n"
            "uniform float iTimeDelta;\n"
            "uniform int iFrame;\n"
            "uniform float iFrameRate;\n"
            "uniform float iChannelTime[4];\n"
            "uniform vec3 iChannelResolution[4];\n"
            "uniform vec4 iMouse;\n"
            "uniform sampler2D iChannel0;\n"
            "uniform sampler2D iChannel1;\n"
            "uniform sampler2D iChannel2;\n"
            "uniform sampler2D iChannel3;\n"
            "uniform vec4 iDate;\n"
            "uniform float iSampleRate;\n"
            "uniform float iBlockOffset;\n"
            "uniform int morvelinFirstSample;\n"
            "#include \""
         << soundFile
         << "\"\n"
            "out vec4 morvelinSample;\n"
            "void main()\n"
            "{\n"
            "    int sampleIndex = morvelinFirstSample + int(gl_FragCoord.y) * "
         << SoundPassRenderer::BlockSide
         << " + int(gl_FragCoord.x);\n"
            "    float sampleTime = float(sampleIndex) / "
         << SoundPassRenderer::SampleRate << ".0;\n"
         << (timeOnly ? "    vec2 value = mainSound(sampleTime);\n"
                      : "    vec2 value = mainSound(sampleIndex, sampleTime);\n")
         << "    morvelinSample = vec4(value, 0.0, 1.0);\n"
            "}\n";
    return text.str();
}

// A file that exists while its owner does.
class TransientFile
{
public:
    TransientFile(fs::path file, const std::string &text) : _file(std::move(file))
    {
        std::ofstream out(_file, std::ios::binary);
        out << text;
        // Closed before the test because buffered bytes may fail only when they are flushed. A
        // failed open also leaves the stream failed, so one test covers opening, writing and
        // closing.
        out.close();
        if (!out)
            throw std::runtime_error(_file.string() + ": cannot write the file");
    }
    ~TransientFile()
    {
        // The form with an error code does not throw, which matters when the destructor runs while
        // another exception is on its way, as after a failed build.
        std::error_code ignored;
        fs::remove(_file, ignored);
    }
    // A copy would delete the file while the other owner still counts on it.
    TransientFile(const TransientFile &) = delete;
    TransientFile &operator=(const TransientFile &) = delete;

    const fs::path &path() const { return _file; }

private:
    fs::path _file;
};

short pcm(float value)
{
    // clamp() passes a NaN through, and converting one to an integer has no defined result, so it
    // becomes silence.
    if (std::isnan(value))
        return 0;
    // Full scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 is not produced.
    // Infinities are clamped to the ends like other values out of range.
    return short(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

std::string glErrorText(const std::vector<GLenum> &errors)
{
    std::ostringstream text;
    // std::hex stays set on the stream, and each number gets its own prefix: 0x500 and 0x502 give
    // "0x500, 0x502".
    for (std::size_t i = 0; i < errors.size(); ++i)
        text << (i ? ", " : "") << "0x" << std::hex << errors[i];
    return text.str();
}

} // namespace

bool SoundPassRenderer::takesTimeOnly(const std::string &code)
{
    // Shadertoy's mainSound(int samp, float time) against the older mainSound(float time):
    // the first parameter's type, a precision before it.
    const std::string bare = ShaderSource::withoutComments(code);
    const std::string_view name = "mainSound";
    for (std::size_t at = bare.find(name); at != std::string::npos; at = bare.find(name, at + 1)) {
        if (at > 0 && TextScanner::isWordChar(bare[at - 1]))
            continue;
        TextScanner scan(std::string_view(bare).substr(at + name.size()));
        scan.readSpaces();
        if (!scan.skip('('))
            continue;
        scan.readSpaces();
        for (const std::string_view precision : {"highp", "mediump", "lowp"}) {
            TextScanner qualified = scan;
            if (qualified.skip(precision) && !qualified.readSpaces().empty()) {
                scan = qualified;
                break;
            }
        }
        if (scan.skipWord("int"))
            return false;
    }
    return true;
}

void SoundPassRenderer::render(const fs::path &sound, const std::string &passName, const fs::path &wav, int frames,
                               const std::function<void()> &betweenBlocks)
{
    const bool timeOnly = takesTimeOnly(readTextFile(sound));
    // Hidden, and named for what it is in a log that points into it.
    const TransientFile wrapper(sound.parent_path() / ".sound.frag",
                                wrapperText(sound.filename().string(), timeOnly));

    // The program goes before the context it lives in.
    const OffscreenContext context;
    ShaderProgram program(wrapper.path());
    if (!program.build())
        throw std::runtime_error(ShaderProgram::failureMessage(passName, program.error().value_or("")));

    const GlTexture target({BlockSide, BlockSide}, GL_RG32F, GL_NEAREST, GL_REPEAT, {GL_RG, GL_FLOAT, nullptr});
    const GlObject framebuffer(GlObject::Kind::Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.name(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error(passName + ": OpenGL cannot draw into a float target of " +
                                 std::to_string(BlockSide) + "x" + std::to_string(BlockSide));
    glViewport(0, 0, BlockSide, BlockSide);
    glDisable(GL_BLEND);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glUseProgram(program.program());
    glUniform1f(program.location("iSampleRate"), float(SampleRate));

    SndfileHandle file(wav.string(), SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, SampleRate);
    const auto failure = [&wav](const std::string &reason) {
        return WriteFailure(wav, "cannot write the sound: " + reason);
    };
    if (file.error())
        throw failure(file.strError());

    constexpr int BlockSamples = BlockSide * BlockSide;
    std::vector<float> block(std::size_t(BlockSamples) * 2);
    std::vector<short> samples(block.size());
    for (int first = 0; first < frames; first += BlockSamples) {
        if (betweenBlocks)
            betweenBlocks();
        const int count = std::min(BlockSamples, frames - first);
        const int rows = (count + BlockSide - 1) / BlockSide;
        glUniform1i(program.location("morvelinFirstSample"), first);
        glUniform1f(program.location("iBlockOffset"), float(first) / float(SampleRate));
        glRecti(-1, -1, 1, 1);
        glReadPixels(0, 0, BlockSide, rows, GL_RG, GL_FLOAT, block.data());
        std::transform(block.begin(), block.begin() + std::ptrdiff_t(count) * 2, samples.begin(), pcm);
        if (file.writef(samples.data(), count) != count)
            throw failure(file.strError());
    }
    // The header's lengths are written at the close, where a full disk can refuse them.
    if (const int error = sf_close(file.takeOwnership()); error != SF_ERR_NO_ERROR)
        throw failure(sf_error_number(error));
    const std::vector<GLenum> errors = takeGlErrors();
    if (!errors.empty())
        throw std::runtime_error(passName + ": OpenGL failed while rendering the sound (error " +
                                 glErrorText(errors) + ")");
}
