#include "video/frameconverter.h"

#include "render/glerrors.h"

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

// The YUV passes below draw Across samples of a row into each fragment, one into each of
// its components: 4 where the plane's width allows (a quarter of the fragments, which a
// software renderer draws far faster), else 1.

// 4:2:0's luma at full range: Y' times 255.
const char *const Luma420 = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 luma = vec4(0.0);
    for (int i = 0; i < Across; ++i)
        luma[i] = dot(pixel(Across * at.x + i, at.y), Luma);
    gl_FragColor = luma;
}
)";

// 4:2:0's colour, Cb and Cr of a 2x2 block at full range, each into a plane of its own:
// the colour differences times 255 about 128. The sample is ffmpeg's: the pairs averaged,
// then the rows halved by its bicubic filter (B 0, C 0.6), whose weights at 0.25, 0.75,
// 1.25 and 1.75 rows of the half-height picture are these, halved so that the eight sum
// to one.
const char *const Chroma420 = R"(
const float Taps[4] = float[4](0.4359375, 0.1203125, -0.0421875, -0.0140625);

vec2 colour(int x, int y)
{
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int above = y - k;
        int below = y + 1 + k;
        sum += Taps[k] * (pixel(x, above) + pixel(x + 1, above) + pixel(x, below) + pixel(x + 1, below));
    }
    return 128.0 / 255.0 + yuv(0.5 * sum).yz;
}

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 blue = vec4(0.0);
    vec4 red = vec4(0.0);
    for (int i = 0; i < Across; ++i) {
        vec2 difference = colour(2 * (Across * at.x + i), 2 * at.y);
        blue[i] = difference.x;
        red[i] = difference.y;
    }
    gl_FragData[0] = blue;
    gl_FragData[1] = red;
}
)";

// 4:4:4 at 10 bits, limited range, as 16-bit words, each plane into a target of its own:
// Y' from 64 to 940, the colour differences 896 wide about 512.
const char *const Yuv444TenBit = R"(
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 planes[3] = vec4[3](vec4(0.0), vec4(0.0), vec4(0.0));
    for (int i = 0; i < Across; ++i) {
        vec3 levels = vec3(64.0, 512.0, 512.0) + vec3(876.0, 896.0, 896.0) * yuv(pixel(Across * at.x + i, at.y));
        planes[0][i] = levels.x / 65535.0;
        planes[1][i] = levels.y / 65535.0;
        planes[2][i] = levels.z / 65535.0;
    }
    gl_FragData[0] = planes[0];
    gl_FragData[1] = planes[1];
    gl_FragData[2] = planes[2];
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

} // namespace

FrameConverter::FrameConverter(PixelFormat format, Resolution resolution, GLuint picture, GLuint pictureFramebuffer)
    : _format(format)
    , _resolution(resolution)
    , _picture(picture)
{
    const auto [width, height] = resolution;
    switch (format) {
    case PixelFormat::Yuv420p: {
        // Four samples a fragment where the colour planes' width is a multiple of 4.
        const int across = width % 8 == 0 ? 4 : 1;
        const GLint target = across == 4 ? GL_RGBA8 : GL_R8;
        const GLenum order = across == 4 ? GL_RGBA : GL_RED;
        const GLuint luma = _addPass(Luma420, across, {target}, width / across, height);
        const GLuint chroma = _addPass(Chroma420, across, {target, target}, width / 2 / across, height / 2);
        _planes = {{luma, 0, width / across, height, order, GL_UNSIGNED_BYTE},
                   {chroma, 0, width / 2 / across, height / 2, order, GL_UNSIGNED_BYTE},
                   {chroma, 1, width / 2 / across, height / 2, order, GL_UNSIGNED_BYTE}};
        break;
    }
    case PixelFormat::Yuv444p10le: {
        const int across = width % 4 == 0 ? 4 : 1;
        const GLint target = across == 4 ? GL_RGBA16 : GL_R16;
        const GLenum order = across == 4 ? GL_RGBA : GL_RED;
        const GLuint planes = _addPass(Yuv444TenBit, across, {target, target, target}, width / across, height);
        _planes = {{planes, 0, width / across, height, order, GL_UNSIGNED_SHORT},
                   {planes, 1, width / across, height, order, GL_UNSIGNED_SHORT},
                   {planes, 2, width / across, height, order, GL_UNSIGNED_SHORT}};
        break;
    }
    case PixelFormat::Bgr0:
    case PixelFormat::Rgb24: {
        const GLenum order = format == PixelFormat::Bgr0 ? GL_BGRA : GL_RGB;
        if (epoxy_has_gl_extension("GL_MESA_pack_invert"))
            _planes = {{pictureFramebuffer, 0, width, height, order, GL_UNSIGNED_BYTE, true}};
        else
            _planes = {{_addPass(Upright, 1, {GL_RGBA8}, width, height), 0, width, height, order, GL_UNSIGNED_BYTE}};
        break;
    }
    }
}

FrameConverter::~FrameConverter() = default;

GLuint FrameConverter::_addPass(const char *body, int across, const std::vector<GLint> &formats, int width, int height)
{
    Pass pass;
    pass.width = width;
    pass.height = height;
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    takeGlErrors();
    pass.framebuffer = GlObject(GlObject::Kind::Framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass.framebuffer.name());
    std::vector<GLenum> attachments;
    for (std::size_t plane = 0; plane < formats.size(); ++plane) {
        pass.textures.emplace_back(Resolution{width, height}, formats[plane], GL_NEAREST, GL_REPEAT);
        attachments.push_back(GLenum(GL_COLOR_ATTACHMENT0 + plane));
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachments.back(), GL_TEXTURE_2D, pass.textures.back().name(), 0);
    }
    glDrawBuffers(GLsizei(attachments.size()), attachments.data());
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const bool outOfMemory = takeGlOutOfMemory();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));

    const std::string source = std::string(Head) + "const int Across = " + std::to_string(across) + ";\n" + body;
    pass.program = FragmentProgram(source);
    if (outOfMemory || status != GL_FRAMEBUFFER_COMPLETE || !pass.program.linked()) {
        std::ostringstream message;
        message << "cannot convert the frames to " << ExportFormat::pixelFormatName(_format) << " on the GPU: ";
        if (outOfMemory || status != GL_FRAMEBUFFER_COMPLETE)
            message << "no target of " << width << "x" << height << " (OpenGL "
                    << (outOfMemory ? "is out of memory" : "refuses the framebuffer") << ", status 0x"
                    << std::hex << status << ")";
        else
            message << "its shader did not build: "
                    << (pass.program.compiled() ? "the link failed" : pass.program.log());
        throw std::runtime_error(message.str());
    }

    const GLuint program = pass.program.program();
    GLint used = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &used);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUniform2i(glGetUniformLocation(program, "size"), _resolution.first, _resolution.second);
    glUseProgram(GLuint(used));
    const GLuint framebuffer = pass.framebuffer.name();
    _passes.push_back(std::move(pass));
    return framebuffer;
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
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pass.framebuffer.name());
        glViewport(0, 0, pass.width, pass.height);
        glUseProgram(pass.program.program());
        glRecti(-1, -1, 1, 1);
    }

    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(unit));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
}
