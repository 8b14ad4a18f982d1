#include "video/frameconverter.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using PixelFormat = ExportFormat::PixelFormat;

// What every pass starts from: the picture's pixel at (x, y) counted from its top row, as
// the file has it, the rows clamped to the picture as ffmpeg's scaler clamps its filters,
// and the BT.709 matrix as Y' and the colour differences Pb and Pr, from -0.5 to 0.5.
// Each pass draws its target's rows top first: the read-back's first row is the top.
const char *const Head = R"(#version 130
uniform sampler2D picture;
uniform ivec2 size;

vec3 pixel(int x, int y)
{
    return texelFetch(picture, ivec2(x, size.y - 1 - clamp(y, 0, size.y - 1)), 0).rgb;
}

const vec3 Luma = vec3(0.2126, 0.7152, 0.0722);

vec3 yuv(vec3 rgb)
{
    float y = dot(rgb, Luma);
    return vec3(y, (rgb.b - y) / 1.8556, (rgb.r - y) / 1.5748);
}
)";

// 4:2:0's luma at full range: Y' times 255.
const char *const Luma420 = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    gl_FragColor = vec4(dot(pixel(at.x, at.y), Luma));
}
)";

// 4:2:0's colour, Cb and Cr of a 2x2 block at full range, each into a plane of its own:
// the colour differences times 255 about 128. The sample is ffmpeg's: the pairs averaged, then the rows halved by its
// bicubic filter (B 0, C 0.6), whose weights at 0.25, 0.75, 1.25 and 1.75 rows of the
// half-height picture are these, halved so that the eight sum to one.
const char *const Chroma420 = R"(
const float Taps[4] = float[4](0.4359375, 0.1203125, -0.0421875, -0.0140625);

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy) * 2;
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int above = at.y - k;
        int below = at.y + 1 + k;
        sum += Taps[k] * (pixel(at.x, above) + pixel(at.x + 1, above) + pixel(at.x, below) + pixel(at.x + 1, below));
    }
    vec3 colour = yuv(0.5 * sum);
    gl_FragData[0] = vec4(128.0 / 255.0 + colour.y);
    gl_FragData[1] = vec4(128.0 / 255.0 + colour.z);
}
)";

// 4:4:4 at 10 bits, limited range, as 16-bit words, each plane into a target of its own:
// Y' from 64 to 940, the colour differences 896 wide about 512.
const char *const Yuv444TenBit = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec3 levels = (vec3(64.0, 512.0, 512.0) + vec3(876.0, 896.0, 896.0) * yuv(pixel(at.x, at.y))) / 65535.0;
    gl_FragData[0] = vec4(levels.x);
    gl_FragData[1] = vec4(levels.y);
    gl_FragData[2] = vec4(levels.z);
}
)";

// The pixels as they are, upright.
const char *const Upright = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    gl_FragColor = vec4(pixel(at.x, at.y), 0.0);
}
)";

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    return log.c_str();
}

} // namespace

FrameConverter::FrameConverter(PixelFormat format, Resolution resolution, GLuint picture, GLuint pictureFramebuffer)
    : _format(format)
    , _resolution(resolution)
    , _picture(picture)
{
    const auto [width, height] = resolution;
    try {
        switch (format) {
        case PixelFormat::Yuv420p: {
            const GLuint luma = _addPass(Luma420, GL_R8, 1, width, height);
            const GLuint chroma = _addPass(Chroma420, GL_R8, 2, width / 2, height / 2);
            _planes = {{luma, 0, width, height, GL_RED, GL_UNSIGNED_BYTE},
                       {chroma, 0, width / 2, height / 2, GL_RED, GL_UNSIGNED_BYTE},
                       {chroma, 1, width / 2, height / 2, GL_RED, GL_UNSIGNED_BYTE}};
            break;
        }
        case PixelFormat::Yuv444p10le: {
            const GLuint planes = _addPass(Yuv444TenBit, GL_R16, 3, width, height);
            _planes = {{planes, 0, width, height, GL_RED, GL_UNSIGNED_SHORT},
                       {planes, 1, width, height, GL_RED, GL_UNSIGNED_SHORT},
                       {planes, 2, width, height, GL_RED, GL_UNSIGNED_SHORT}};
            break;
        }
        case PixelFormat::Bgr0:
        case PixelFormat::Rgb24: {
            const GLenum order = format == PixelFormat::Bgr0 ? GL_BGRA : GL_RGB;
            if (epoxy_has_gl_extension("GL_MESA_pack_invert"))
                _planes = {{pictureFramebuffer, 0, width, height, order, GL_UNSIGNED_BYTE, true}};
            else
                _planes = {{_addPass(Upright, GL_RGBA8, 1, width, height), 0, width, height, order, GL_UNSIGNED_BYTE}};
            break;
        }
        }
    } catch (...) {
        _release();
        throw;
    }
}

FrameConverter::~FrameConverter()
{
    _release();
}

GLuint FrameConverter::_addPass(const char *body, GLint internalFormat, int planes, int width, int height)
{
    Pass pass;
    pass.width = width;
    pass.height = height;
    GLint texture = 0;
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &pass.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass.framebuffer);
    std::vector<GLenum> attachments;
    for (int plane = 0; plane < planes; ++plane) {
        GLuint target = 0;
        glGenTextures(1, &target);
        pass.textures.push_back(target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        attachments.push_back(GLenum(GL_COLOR_ATTACHMENT0 + plane));
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachments.back(), GL_TEXTURE_2D, target, 0);
    }
    glDrawBuffers(GLsizei(attachments.size()), attachments.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));

    pass.shader = glCreateShader(GL_FRAGMENT_SHADER);
    const std::string source = std::string(Head) + body;
    const char *text = source.c_str();
    glShaderSource(pass.shader, 1, &text, nullptr);
    glCompileShader(pass.shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(pass.shader, GL_COMPILE_STATUS, &compiled);
    GLint linked = GL_FALSE;
    if (compiled) {
        pass.program = glCreateProgram();
        glAttachShader(pass.program, pass.shader);
        glLinkProgram(pass.program);
        glGetProgramiv(pass.program, GL_LINK_STATUS, &linked);
    }
    _passes.push_back(pass);
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE || !linked) {
        std::ostringstream message;
        message << "cannot convert the frames to " << ExportFormat::pixelFormatName(_format) << " on the GPU: ";
        if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE)
            message << "no target of " << width << "x" << height << " (OpenGL "
                    << (error == GL_OUT_OF_MEMORY ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                    << std::hex << status << ")";
        else
            message << "its shader did not build: " << (compiled ? "the link failed" : shaderLog(pass.shader));
        throw std::runtime_error(message.str());
    }

    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(pass.program);
    glUniform1i(glGetUniformLocation(pass.program, "picture"), 0);
    glUniform2i(glGetUniformLocation(pass.program, "size"), _resolution.first, _resolution.second);
    glUseProgram(GLuint(program));
    return pass.framebuffer;
}

void FrameConverter::_release()
{
    for (const Pass &pass : _passes) {
        if (pass.program)
            glDeleteProgram(pass.program);
        if (pass.shader)
            glDeleteShader(pass.shader);
        glDeleteFramebuffers(1, &pass.framebuffer);
        glDeleteTextures(GLsizei(pass.textures.size()), pass.textures.data());
    }
    _passes.clear();
}

void FrameConverter::convert()
{
    if (_passes.empty())
        return;
    GLint viewport[4];
    GLint program = 0;
    GLint drawFramebuffer = 0;
    GLint unit = 0;
    GLint texture = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);

    glBindTexture(GL_TEXTURE_2D, _picture);
    for (const Pass &pass : _passes) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass.framebuffer);
        glViewport(0, 0, pass.width, pass.height);
        glUseProgram(pass.program);
        glRecti(-1, -1, 1, 1);
    }

    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(unit));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
}
