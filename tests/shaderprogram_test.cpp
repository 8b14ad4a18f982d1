#include "render/shaderprogram.h"

#include "debug/sourceannotation.h"
#include "render/glwindow.h"
#include "support/renderfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

const char *const GoodShader = "#version 130\nuniform float iTime;\nvoid main() { gl_FragColor = vec4(iTime); }\n";

GLint currentProgram()
{
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// A program built in a small window of its own, on the test's thread.
class ShaderProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        GlWindow::Options options;
        options.width = options.height = 8;
        window = std::make_unique<GlWindow>(options);
        folder.writeShader(GoodShader);
        ASSERT_TRUE(program.build()) << program.error().value_or("");
        glUseProgram(program.program());
    }
    void TearDown() override
    {
        built.reset();
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    RenderFolder folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::unique_ptr<GlWindow> window;
    // Deleted while its context is current.
    std::unique_ptr<ShaderProgram> built = std::make_unique<ShaderProgram>(folder.shader());
    ShaderProgram &program = *built;
};

TEST_F(ShaderProgramTest, CompileFailureLeavesNoProgramAndATrimmedLog)
{
    folder.writeShader("#version 130\n\nvoid main() { gl_FragColor = vec4(undefinedName); }\n\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program.build());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(program.program(), 0u);
    ASSERT_TRUE(program.error().has_value());
    const std::string &log = *program.error();
    EXPECT_NE(log.find("undefinedName"), std::string::npos) << log;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(log.front())));
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(log.back())));
    EXPECT_EQ(printed, "Shader compiler errored:\n" + log + "\n");
    // The text compiled is the one the error screen quotes.
    EXPECT_NE(program.source().find("undefinedName"), std::string::npos);
}

// The linker's log for the text, from a program linked by hand and deleted.
std::string linkLog(const std::string &text)
{
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char *source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::max(length, 1), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    log.resize(written);
    glDeleteProgram(program);
    glDeleteShader(shader);
    return log;
}

// A shader that compiles but does not link (a function declared and called, never
// defined) leaves no program, as a compiler error does: whoever asks program() takes 0
// for a build that failed. Its log is the linker's own, untrimmed.
TEST_F(ShaderProgramTest, LinkFailureLeavesNoProgramAndTheLinkersLog)
{
    const std::string text = "#version 130\nvec4 colour();\nvoid main() { gl_FragColor = colour(); }\n";
    folder.writeShader(text);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program.build());
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(program.program(), 0u);
    EXPECT_TRUE(program.activeUniforms().empty());
    EXPECT_EQ(program.location(Uniform::iTime), -1);
    // The program that did not link is gone: no program object is left in the context,
    // where this one made all there were.
    for (GLuint name = 1; name < 1000; ++name)
        ASSERT_FALSE(glIsProgram(name)) << "program " << name << " is left";

    ASSERT_TRUE(program.error().has_value());
    const std::string raw = linkLog(text);
    EXPECT_EQ(*program.error(), raw);
    EXPECT_NE(raw.find("colour"), std::string::npos) << raw;
    EXPECT_EQ(printed, "Shader linker errored:\n" + raw + "\n");

    // The next good build uses its program as before.
    folder.writeShader(GoodShader);
    ASSERT_TRUE(program.build());
    EXPECT_NE(program.program(), 0u);
    EXPECT_GE(program.location(Uniform::iTime), 0);
}

TEST_F(ShaderProgramTest, SecondBuildDeletesTheFirstShaderAndProgram)
{
    const GLuint oldShader = program.shader();
    const GLuint oldProgram = program.program();
    ASSERT_TRUE(program.build());
    ASSERT_NE(program.program(), 0u);
    EXPECT_FALSE(program.error().has_value());
    // A name is either gone or was handed out again after its deletion.
    EXPECT_TRUE(program.shader() == oldShader || !glIsShader(oldShader));
    EXPECT_TRUE(program.program() == oldProgram || !glIsProgram(oldProgram));
}

// A file that cannot be read names itself and the system's reason, whatever the stream
// library left in errno before.
TEST_F(ShaderProgramTest, UnreadableFileIsNamedWithItsReason)
{
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        std::string message;
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(folder.shader()); },
         folder.shader().string() + ": cannot read the file: No such file or directory"},
        // Named as every file of the production is that is a folder.
        {"a folder", [&] { std::filesystem::remove(folder.shader()), std::filesystem::create_directory(folder.shader()); },
         "graphics.frag is a folder, not a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        errno = 0;
        try {
            program.build();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        std::filesystem::remove_all(folder.shader());
    }
}

// Mesa's places become the files' own lines in every GLSL version, also where Mesa names
// the wrong source string, and whether Shadertoy's wrapper surrounds the text; the error
// screen quotes each file's line.
TEST_F(ShaderProgramTest, ErrorsNameTheFileAndLineTheyAreIn)
{
    std::filesystem::create_directories(folder.path() / "lib");
    std::ofstream(folder.path() / "lib/noise.glsl") << "float noise()\n{\n    return undefinedInside;\n}\n";
    const std::string main = "#include \"lib/noise.glsl\"\nfloat after() { return undefinedAfter; }\n";
    const std::string image = "#include \"lib/noise.glsl\"\nvoid mainImage(out vec4 c, in vec2 p)\n{\n"
                              "    c = vec4(undefinedAfter);\n}\n";
    struct Case
    {
        std::string text;
        std::string after;   // where undefinedAfter is
    };
    const std::string afterMain = " | float after() { return undefinedAfter; }\n";
    const std::string afterImage = " |     c = vec4(undefinedAfter);\n";
    const Case cases[] = {
        {main + "void main() {}\n", "graphics.frag:2:"},
        {"#version 120\n" + main + "void main() {}\n", "graphics.frag:3:"},
        {"// Noise.\n#version 130\n" + main + "void main() {}\n", "graphics.frag:4:"},
        {"#version 330\n" + main + "void main() {}\n", "graphics.frag:3:"},
        {"#version 450 compatibility\n" + main + "void main() {}\n", "graphics.frag:3:"},
        {image, "graphics.frag:4:"},
        {"#version 130\n" + image, "graphics.frag:5:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        folder.writeShader(c.text);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(program.build());
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string log = program.error().value_or("");
        EXPECT_NE(log.find("lib/noise.glsl:3:"), std::string::npos) << log;
        EXPECT_NE(log.find(c.after), std::string::npos) << log;
        EXPECT_EQ(printed, "Shader compiler errored:\n" + log + "\n");
        EXPECT_NE(program.failureMessage().find("lib/noise.glsl:3:"), std::string::npos);
        const std::string screen = SourceAnnotation::annotate(log, program.sources());
        EXPECT_NE(screen.find("    3 |     return undefinedInside;\n"), std::string::npos) << screen;
        const std::string quoted = c.text.find("mainImage") != std::string::npos ? afterImage : afterMain;
        const std::string line = c.after.substr(c.after.find(':') + 1, c.after.size() - c.after.find(':') - 2);
        EXPECT_NE(screen.find(std::string(5 - line.size(), ' ') + line + quoted), std::string::npos) << screen;
    }
}

// An include that cannot be followed fails the build as a compiler error does.
TEST_F(ShaderProgramTest, AnIncludeThatCannotBeFollowedFailsTheBuild)
{
    folder.writeShader("#version 130\n#include \"lib/none.glsl\"\nvoid main() {}\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program.build());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program.program(), 0u);
    const std::string log = program.error().value_or("");
    EXPECT_EQ(log.rfind("graphics.frag:2: the include \"lib/none.glsl\" names no file", 0), 0u) << log;
    EXPECT_EQ(printed, "Shader compiler errored:\n" + log + "\n");
    EXPECT_EQ(program.failureMessage(), folder.shader().string() + ": the shader did not build:\n" + log);
    EXPECT_EQ(program.filesRead().back().filename(), "none.glsl");
    const std::string screen = SourceAnnotation::annotate(log, program.sources());
    EXPECT_NE(screen.find("\n    2 | #include \"lib/none.glsl\""), std::string::npos) << screen;
}

TEST_F(ShaderProgramTest, ALocationIsMinusOneForWhatTheShaderDoesNotDeclare)
{
    EXPECT_GE(program.location(Uniform::iTime), 0);
    EXPECT_EQ(program.location(Uniform::iResolution), -1);
    EXPECT_EQ(program.location("iUndeclared"), -1);
}

std::string numberedLines(int count, const std::string &ending = "\n")
{
    std::string log;
    for (int line = 1; line <= count; ++line)
        log += "0:" + std::to_string(line) + "(1): error: line " + std::to_string(line) + ending;
    return log;
}

// What a message box says when the shader did not build: the log itself, cut after its
// first lines with the count of the rest, never a reference to a log it does not hold.
TEST(ShaderFailureMessage, HoldsTheFirstLinesOfTheLogAndCountsTheRest)
{
    const std::filesystem::path file = "/productions/demo/graphics.frag";
    const std::string head = file.string() + ": the shader did not build";
    constexpr int Lines = ShaderProgram::MessageLogLines;
    struct Case {
        const char *name;
        std::string log;
        int shown;
        const char *rest;
    };
    const Case cases[] = {
        {"one line", "0:1(1): error: syntax error", 1, nullptr},
        {"trimmed like the compiler's", "\n  " + numberedLines(3) + "\n\n", 3, nullptr},
        {"exactly as many as shown", numberedLines(Lines), Lines, nullptr},
        {"one more", numberedLines(Lines + 1), Lines, "(1 more line of the log on standard output)"},
        {"thousands", numberedLines(5000), Lines, "(4988 more lines of the log on standard output)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ShaderProgram::failureMessage(file, c.log);
        std::string expected = head + ":";
        std::istringstream log(c.log);
        std::string line;
        for (int shown = 0; shown < c.shown && std::getline(log >> std::ws, line); ++shown)
            expected += "\n" + line;
        if (c.rest)
            expected += std::string("\n") + c.rest;
        EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(ShaderProgram::failureMessage(file, " \n"), head + " (its compiler gave no log)");
}

} // namespace
