#include "video/frameconverter.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using PixelFormat = ExportFormat::PixelFormat;

// What every conversion starts from: the picture's pixel at (x, y) counted from its top
// row, as the file has it, the rows clamped to the picture as ffmpeg's scaler clamps its
// filters, and the BT.709 matrix as Y' and the two colour differences, each row of
// Colour scaled so that Pb and Pr span -0.5 to 0.5.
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

// Planar 4:2:0 in an 8-bit target of width x 3/2 height: the luma's rows first, then the
// two colour planes byte after byte, so that reading the target whole gives the planes as
// the file has them whatever the size. Full range: Y' times 255, the colour differences
// times 255 about 128. A colour sample is ffmpeg's: the pairs averaged, then the rows
// halved by its bicubic filter (B 0, C 0.6), whose weights at 0.25, 0.75, 1.25 and 1.75
// rows of the half-height picture are these, halved so that the eight sum to one.
const char *const Yuv420 = R"(
const float Taps[4] = float[4](0.4359375, 0.1203125, -0.0421875, -0.0140625);

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    if (at.y < size.y) {
        gl_FragColor = vec4(dot(pixel(at.x, at.y), Luma));
        return;
    }
    int width = size.x / 2;
    int plane = width * (size.y / 2);
    int index = (at.y - size.y) * size.x + at.x;
    bool red = index >= plane;
    if (red)
        index -= plane;
    int x = 2 * (index % width);
    int y = 2 * (index / width);
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int above = y - k;
        int below = y + 1 + k;
        sum += Taps[k] * (pixel(x, above) + pixel(x + 1, above) + pixel(x, below) + pixel(x + 1, below));
    }
    vec3 colour = yuv(0.5 * sum);
    gl_FragColor = vec4(128.0 / 255.0 + (red ? colour.z : colour.y));
}
)";

// Planar 4:4:4 at 10 bits in a 16-bit target of width x 3 height, Y', Cb and Cr one plane
// after the other. Limited range: Y' from 64 to 940, the colour differences 896 wide
// about 512; each sample is the 16-bit word's value.
const char *const Yuv444TenBit = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    int plane = at.y / size.y;
    vec3 colour = yuv(pixel(at.x, at.y - plane * size.y));
    float level = plane == 0 ? 64.0 + 876.0 * colour.x : 512.0 + 896.0 * (plane == 1 ? colour.y : colour.z);
    gl_FragColor = vec4(level / 65535.0);
}
)";

// The pixels as they are, upright; bgr0's unused byte 0.
const char *const Upright = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    gl_FragColor = vec4(pixel(at.x, at.y), 0.0);
}
)";

struct Layout
{
    GLint internalFormat;
    GLenum format;
    GLenum type;
    ReadbackRing::Picture readout;
    const char *body;
};

Layout layout(PixelFormat format, Resolution resolution)
{
    const auto [width, height] = resolution;
    switch (format) {
    case PixelFormat::Yuv420p:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {width, height * 3 / 2, GL_RED, GL_UNSIGNED_BYTE}, Yuv420};
    case PixelFormat::Yuv444p10le:
        return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {width, height * 3, GL_RED, GL_UNSIGNED_SHORT}, Yuv444TenBit};
    case PixelFormat::Bgr0:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {width, height, GL_BGRA, GL_UNSIGNED_BYTE}, Upright};
    case PixelFormat::Rgb24:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {width, height, GL_RGB, GL_UNSIGNED_BYTE}, Upright};
    }
    throw std::logic_error("FrameConverter: unknown pixel format");
}

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    return log.c_str();
}

} // namespace

FrameConverter::FrameConverter(PixelFormat format, Resolution resolution) : _resolution(resolution)
{
    const Layout chosen = layout(format, resolution);
    _readout = chosen.readout;

    GLint texture = 0;
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, chosen.internalFormat, _readout.width, _readout.height, 0, chosen.format,
                 chosen.type, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glGenFramebuffers(1, &_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const GLenum error = glGetError();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));

    _shader = glCreateShader(GL_FRAGMENT_SHADER);
    const std::string source = std::string(Head) + chosen.body;
    const char *text = source.c_str();
    glShaderSource(_shader, 1, &text, nullptr);
    glCompileShader(_shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(_shader, GL_COMPILE_STATUS, &compiled);
    std::string log = compiled ? std::string() : shaderLog(_shader);
    GLint linked = GL_FALSE;
    if (compiled) {
        _program = glCreateProgram();
        glAttachShader(_program, _shader);
        glLinkProgram(_program);
        glGetProgramiv(_program, GL_LINK_STATUS, &linked);
    }
    if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE || !linked) {
        _release();
        std::ostringstream message;
        message << "cannot convert the frames to " << ExportFormat::pixelFormatName(format) << " on the GPU: ";
        if (error == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE)
            message << "no target of " << _readout.width << "x" << _readout.height << " (OpenGL "
                    << (error == GL_OUT_OF_MEMORY ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                    << std::hex << status << ")";
        else
            message << "its shader did not build: " << (compiled ? "the link failed" : log);
        throw std::runtime_error(message.str());
    }

    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "picture"), 0);
    glUniform2i(glGetUniformLocation(_program, "size"), resolution.first, resolution.second);
    glUseProgram(GLuint(program));
}

FrameConverter::~FrameConverter()
{
    _release();
}

void FrameConverter::_release()
{
    if (_program)
        glDeleteProgram(_program);
    if (_shader)
        glDeleteShader(_shader);
    if (_framebuffer)
        glDeleteFramebuffers(1, &_framebuffer);
    if (_texture)
        glDeleteTextures(1, &_texture);
    _program = _shader = _framebuffer = _texture = 0;
}

void FrameConverter::convert(GLuint picture)
{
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

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
    glViewport(0, 0, _readout.width, _readout.height);
    glUseProgram(_program);
    glBindTexture(GL_TEXTURE_2D, picture);
    glRecti(-1, -1, 1, 1);

    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(unit));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
}
