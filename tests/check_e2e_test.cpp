// The real program's --check with no display at all: the production as it is passes every
// check, and each kind of broken production fails the one check that finds it, naming
// the file, the line where there is one, and the cause.

#include "support/programrun.h"
#include "support/tone.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A production of its own for the broken cases: a shader that builds fast, a short tone.
constexpr const char *SmallShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform sampler2D iChannel1;
uniform float level;
void main() {
    if (iPass == 2) {
        gl_FragColor = texture(iChannel1, gl_FragCoord.xy / iResolution);
        return;
    }
    gl_FragColor = vec4(level, fract(iTime), 0.0, 1.0);
})";

QStringList lines(const QString &text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

void runCheck(ProgramRun &program)
{
    program.start({"--check"}, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(program.waitForExit(300000)) << program.errors().toStdString();
}

TEST(CheckEndToEnd, TheProductionPassesEveryCheck)
{
    ProgramRun program;
    runCheck(program);
    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << program.errors().toStdString();
    const QStringList said = lines(output);
    const QStringList checks{"music", "tempo", "sync", "shader", "images", "interface", "frame"};
    ASSERT_EQ(said.size(), checks.size() + 1) << output.toStdString();
    for (int i = 0; i < checks.size(); ++i) {
        EXPECT_TRUE(said[i].startsWith("ok ")) << said[i].toStdString();
        EXPECT_EQ(said[i].split(' ', Qt::SkipEmptyParts).value(1), checks[i]) << said[i].toStdString();
    }
    EXPECT_TRUE(said[0].contains(QRegularExpression(R"(track\.\w+ plays for \d+:\d\d\.\d\d \(\d+ frames)")))
        << said[0].toStdString();
    EXPECT_TRUE(said[6].contains("1920x1080")) << said[6].toStdString();
    EXPECT_EQ(said.last(), "All 7 checks passed: the production is ready to run.");
}

struct BrokenProduction
{
    const char *name;
    std::function<void(ProgramRun &)> breakIt;
    const char *check;
    // Every one of these is in the failed check's line.
    QStringList words;
    // Checks that cannot run without the broken one.
    int skipped = 0;
};

class CheckBroken : public testing::TestWithParam<BrokenProduction>
{
};

TEST_P(CheckBroken, FailsTheCheckThatFindsItAndNamesTheCause)
{
    const BrokenProduction &broken = GetParam();
    ProgramRun program;
    program.writeShader(SmallShader);
    Tone::make(program.resources() / "track.mp3", 1.0);
    broken.breakIt(program);
    runCheck(program);

    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
    // A shader that does not build has its compiler's log on standard output too.
    const QStringList said = lines(output).filter(QRegularExpression("^(ok|FAIL|skip) |^\\d+ of "));
    ASSERT_EQ(said.size(), 8) << output.toStdString();
    QString failed;
    int failures = 0;
    int skips = 0;
    for (const QString &line : said.mid(0, 7)) {
        if (line.startsWith("FAIL")) {
            failed = line;
            ++failures;
        }
        skips += line.startsWith("skip") ? 1 : 0;
    }
    EXPECT_EQ(failures, 1) << output.toStdString();
    EXPECT_EQ(skips, broken.skipped) << output.toStdString();
    EXPECT_EQ(failed.split(' ', Qt::SkipEmptyParts).value(1), broken.check) << failed.toStdString();
    for (const QString &word : broken.words)
        EXPECT_TRUE(failed.contains(word)) << "\"" << word.toStdString() << "\" not in: " << failed.toStdString();
    // The skipped checks are counted apart from the one that failed.
    const QString skippedToo = broken.skipped > 0 ? QString(", %1 skipped").arg(broken.skipped) : QString();
    EXPECT_EQ(said.last(), "1 of 7 checks failed" + skippedToo + ": the production will not run as it is.");
}

void replaceLine(ProgramRun &program, const std::string &from, const std::string &to)
{
    std::string shader = SmallShader;
    shader.replace(shader.find(from), from.size(), to);
    program.writeShader(shader);
}

INSTANTIATE_TEST_SUITE_P(
    , CheckBroken,
    testing::Values(
        BrokenProduction{"ShaderError",
                         [](ProgramRun &p) { replaceLine(p, "vec4(level,", "vec4(levle,"); },
                         "shader", {"graphics.frag:12:", "levle"}, 2},
        BrokenProduction{"ErrorInAnIncludedFile",
                         [](ProgramRun &p) {
                             p.writeResource("lib/level.glsl", "float shown() {\n    return levle;\n}\n");
                             replaceLine(p, "void main() {", "#include \"lib/level.glsl\"\nvoid main() {");
                         },
                         "shader", {"lib/level.glsl:2:", "levle"}, 2},
        BrokenProduction{"UniformOfAnotherType",
                         [](ProgramRun &p) { replaceLine(p, "uniform float level;", "uniform int level;"); },
                         "interface", {"graphics.frag", "level", "float, vec2, vec3 or vec4"}, 1},
        BrokenProduction{"MissingImage",
                         [](ProgramRun &p) { p.removeResource("textures/credits.png"); },
                         "images", {"credits.png"}, 2},
        BrokenProduction{"EmptyMusic",
                         [](ProgramRun &p) { p.writeResource("track.mp3", ""); },
                         "music", {"track.mp3", "is empty"}},
        BrokenProduction{"BrokenSyncFile",
                         [](ProgramRun &p) {
                             p.writeResource("sync.rocket", "<sync rows=\"64\">\n<tracks>\n"
                                                            "<track name=\"level\">\n"
                                                            "<key row=\"x\" value=\"1\" interpolation=\"0\"/>\n"
                                                            "</track></tracks></sync>\n");
                         },
                         "sync", {"sync.rocket:4:", "row"}},
        BrokenProduction{"NegativeTempo",
                         [](ProgramRun &p) { p.writeResource("production.ini", "bpm=-3\n"); },
                         "tempo", {"production.ini", "-3"}}),
    [](const testing::TestParamInfo<BrokenProduction> &info) { return std::string(info.param.name); });

} // namespace
