// The real program's --check with no display at all: the production as it is passes every
// check, and each kind of broken production fails the one check that finds it, naming
// the file, the line where there is one, and the cause. A production of passes of its own
// is checked pass by pass, and an imported one warns of the placeholders it still reads.

#include "support/programrun.h"
#include "support/tone.h"

#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A production of its own for the broken cases: a shader that builds fast, a short tone.
constexpr const char *SmallShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform sampler2D iChannel1;
uniform float level; uniform sampler2D iGreetings;
void main() {
    if (iPass == 2) {
        gl_FragColor = texture(iChannel1, gl_FragCoord.xy / iResolution);
        return;
    }
    gl_FragColor = vec4(level, fract(iTime), 0.0, 1.0);
})";

// Blank lines are dropped, so the line counts and indexes in the tests below count lines with
// text.
QStringList lines(const QString &text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

// Without a folder the program gets --check alone and takes its own production. An ASSERT that
// fails here ends this helper, not the test that called it, which goes on to its own expectations.
void runCheck(ProgramRun &program, const QStringList &folder = {})
{
    program.start(QStringList{"--check"} + folder, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(program.waitForExit(300000)) << "--check did not end within 300 s: "
                                             << program.errors().toStdString();
}

// The installed production, drawn by its passes: every check passes, a line for each pass
// under the list of them.
TEST(CheckEndToEnd, TheProductionPassesEveryCheck)
{
    // The expected output is the four checks music, tempo, sync and passes, the list of the 8
    // passes, a check for each of them, then images, interface and frame, and the summary. That is
    // 15 checks + 8 listed passes + 1 = 24 lines.
    ProgramRun program;
    runCheck(program);
    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << program.errors().toStdString();
    QStringList said = lines(output);
    const QStringList passes{"noise", "scene", "taa", "camera", "bright", "blur_x", "blur_y", "post"};
    QStringList checks{"music", "tempo", "sync", "passes"};
    for (const QString &pass : passes)
        checks << "pass " + pass;
    checks << "images" << "interface" << "frame";
    // Fatal on a mismatch, because takeAt() and the indexes below need these lines to be there.
    ASSERT_EQ(said.size(), checks.size() + passes.size() + 1) << output.toStdString();
    // The list starts at index 4, after the first four checks. Each takeAt(4) removes the line it
    // tests, so the next pass moves up to index 4, and after the loop only the checks and the
    // summary are left.
    for (int i = 0; i < passes.size(); ++i)
        EXPECT_TRUE(said.takeAt(4).trimmed().startsWith(QString::number(i + 1) + ". " + passes[i])) << output.toStdString();
    for (int i = 0; i < checks.size(); ++i) {
        EXPECT_TRUE(said[i].startsWith("ok ")) << said[i].toStdString();
        // mid(3) cuts "ok " and trimmed() the padding before the name. The space after the name
        // makes it match as a whole: "pass" would not pass for "passes".
        EXPECT_TRUE(said[i].mid(3).trimmed().startsWith(checks[i] + " ")) << said[i].toStdString();
    }
    // The file's extension and the length are left open, so other music keeps the test valid; only
    // the form is fixed, such as "track.mp3 plays for 3:05.20 (11112 frames".
    EXPECT_TRUE(said[0].contains(QRegularExpression(R"(track\.\w+ plays for \d+:\d\d\.\d\d \(\d+ frames)")))
        << said[0].toStdString();
    // The last check, frame, stands just before the summary now that the passes' list has been
    // taken out.
    EXPECT_TRUE(said[checks.size() - 1].contains("1920x1080")) << said[checks.size() - 1].toStdString();
    EXPECT_EQ(said.last(), QString("All %1 checks passed: the production is ready to run.").arg(checks.size()));
}

// The sync check counts the file's tracks and keys, one of each in the singular.
TEST(CheckEndToEnd, TheSyncLineCountsTracksAndKeys)
{
    // The three cases cover one, two and none, as zero takes the plural like two does. The second
    // has a track without keys, which still counts as a track.
    const struct
    {
        const char *tracks;
        const char *said;
    } cases[] = {
        {"<track name=\"level\"><key row=\"0\" value=\"1\" interpolation=\"0\"/></track>", "sync.rocket: 1 track, 1 key"},
        {"<track name=\"level\"><key row=\"0\" value=\"1\"/><key row=\"8\" value=\"0\"/></track><track name=\"x\"/>",
         "sync.rocket: 2 tracks, 2 keys"},
        {"", "sync.rocket: 0 tracks, 0 keys"},
    };
    for (const auto &c : cases) {
        ProgramRun program;
        program.writeShader(SmallShader);
        Tone::make(program.resources() / "track.mp3", 1.0);
        // The case gives just the track elements; the root and its list are put around them here,
        // so the empty case is still a well-formed file.
        program.writeResource("sync.rocket", std::string("<sync rows=\"64\"><tracks>") + c.tracks + "</tracks></sync>\n");
        runCheck(program);
        const QStringList sync = lines(program.output()).filter(QRegularExpression("^ok +sync "));
        ASSERT_EQ(sync.size(), 1) << program.output().toStdString();
        // The counts end the line, so the end is compared: "1 keys" in place of "1 key" would
        // fail.
        EXPECT_TRUE(sync[0].endsWith(c.said)) << sync[0].toStdString();
    }
}

// One way to break the small production and what --check must then say. The name becomes the end
// of the test's name, so it can hold only letters, digits and underscores.
struct BrokenProduction
{
    const char *name;
    std::function<void(ProgramRun &)> breakIt;
    // The check's name as it stands in the FAIL line, compared as the one word after FAIL.
    const char *check;
    // Every one of these is in the failed check's line.
    QStringList words;
    // Checks that cannot run without the broken one.
    int skipped = 0;
};

class CheckBroken : public testing::TestWithParam<BrokenProduction>
{
};

// Each case starts from a production with a shader and a tone, spoils one thing in it, and then
// reads the seven checks and the summary.
TEST_P(CheckBroken, FailsTheCheckThatFindsItAndNamesTheCause)
{
    const BrokenProduction &broken = GetParam();
    ProgramRun program;
    program.writeShader(SmallShader);
    Tone::make(program.resources() / "track.mp3", 1.0);
    // Comes after the shader and the tone are written: the cases overwrite these files or move
    // them, and a file has to exist before linkOutside() can move it.
    broken.breakIt(program);
    runCheck(program);

    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
    // A shader that does not build has its compiler's log on standard output too.
    const QStringList said = lines(output).filter(QRegularExpression("^(ok|FAIL|skip) |^\\d+ of "));
    // Seven checks and the summary. The filter knows the summary by "1 of ", so a run in which
    // every check passes, whose summary starts with "All", ends here with seven lines.
    ASSERT_EQ(said.size(), 8) << output.toStdString();
    QString failed;
    int failures = 0;
    int skips = 0;
    // The first seven lines are the checks; the eighth is the summary, tested at the end. If
    // several checks failed, the last one would stay in failed, and the count below tells of it.
    for (const QString &line : said.mid(0, 7)) {
        if (line.startsWith("FAIL")) {
            failed = line;
            ++failures;
        }
        skips += line.startsWith("skip") ? 1 : 0;
    }
    EXPECT_EQ(failures, 1) << output.toStdString();
    EXPECT_EQ(skips, broken.skipped) << output.toStdString();
    // The padding gives empty parts, which are skipped, so part 1 is the check's name. When no
    // line failed, value() gives an empty string and the test reports a mismatch instead of
    // reading past the end.
    EXPECT_EQ(failed.split(' ', Qt::SkipEmptyParts).value(1), broken.check) << failed.toStdString();
    for (const QString &word : broken.words)
        EXPECT_TRUE(failed.contains(word)) << "\"" << word.toStdString() << "\" not in: " << failed.toStdString();
    // The skipped checks are counted apart from the one that failed.
    const QString skippedToo = broken.skipped > 0 ? QString(", %1 skipped").arg(broken.skipped) : QString();
    // With two skipped the line begins "1 of 7 checks failed, 2 skipped:"; with none there is no
    // ", 0 skipped".
    EXPECT_EQ(said.last(), "1 of 7 checks failed" + skippedToo + ": the production will not run as it is.");
}

// Starts from SmallShader on each call, so a second call would undo the first. It replaces the
// first place where from is found; if from is not in the shader, std::string::replace() throws
// std::out_of_range and the case fails loudly.
void replaceLine(ProgramRun &program, const std::string &from, const std::string &to)
{
    std::string shader = SmallShader;
    shader.replace(shader.find(from), from.size(), to);
    program.writeShader(shader);
}

// The production's file name made a symbolic link to the same file, or folder, moved beside
// the production: read, it would be read from outside the folder.
void linkOutside(ProgramRun &program, const std::string &name)
{
    // Beside the resources but still under the program's folder, so the content is unchanged and
    // just its place can fail the check.
    const fs::path outside = program.folder() / "outside" / name;
    fs::create_directories(outside.parent_path());
    // The move comes before the link, because a link cannot be made under a name that is still
    // taken. It works the same for a single file and for a whole folder.
    fs::rename(program.resources() / name, outside);
    fs::create_symlink(outside, program.resources() / name);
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
        // Missing, an image fails the check only for a shader that reads it.
        BrokenProduction{"MissingImage",
                         [](ProgramRun &p) {
                             // The text replaced ends at "vec4(level,", so the rest of the old
                             // line still closes the expression. The shader builds, and the
                             // missing image is what fails.
                             replaceLine(p, "gl_FragColor = vec4(level,",
                                         "gl_FragColor = texture(iGreetings, vec2(0.5)) + vec4(level,");
                             p.removeResource("textures/credits.png");
                         },
                         "images", {"credits.png"}, 2},
        // Every file of the production stays inside its folder, links followed, as includes do.
        BrokenProduction{"ShaderLinkedOutside",
                         [](ProgramRun &p) { linkOutside(p, "graphics.frag"); },
                         "shader", {"graphics.frag leads outside the production folder"}, 2},
        BrokenProduction{"MusicLinkedOutside",
                         [](ProgramRun &p) { linkOutside(p, "track.mp3"); },
                         "music", {"track.mp3 leads outside the production folder"}},
        BrokenProduction{"ImagesFolderLinkedOutside",
                         [](ProgramRun &p) {
                             // As above, the shader has to read the image, or its place would not
                             // matter.
                             replaceLine(p, "gl_FragColor = vec4(level,",
                                         "gl_FragColor = texture(iGreetings, vec2(0.5)) + vec4(level,");
                             // The folder is the link here and credits.png in it is a plain file,
                             // so looking at the file alone would not show that it lies outside.
                             linkOutside(p, "textures");
                         },
                         "images", {"textures/credits.png leads outside the production folder"}, 2},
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

// A production of passes of its own: a precalculation into a small 8-bit target, a scene
// at half the output that reads its own previous frame, an image, the music and the
// keyboard, and the picture, which reads both.
constexpr const char *Passes = R"(; Three passes
[setup]
shader = setup.frag
size = 64x64
format = rgba8
run = once

[scene]
shader = scene.frag
size = 1/2
format = rgba16f
channel0 = pass scene
channel1 = image textures/credits.png
channel1.filter = mipmap
channel1.wrap = repeat
channel2 = music
channel3 = keyboard

[image]
shader = image.frag
channel0 = pass scene
channel1 = pass setup
)";

// The shaders of the passes hold just mainImage() and declare neither iResolution nor their
// channels; the program has to supply these and still count the lines from the file's own first
// one.
constexpr const char *SetupShader = R"(void mainImage(out vec4 colour, in vec2 place) {
    colour = vec4(place / iResolution.xy, 0.0, 1.0);
})";

// Reads all four channels, so that each of them has to resolve. The previous frame and the new
// light weigh a half each: from black, with a light of 1 and the keyboard's texel at 0, the red
// goes 0.5, 0.75, 0.875 and does not grow past 1.
constexpr const char *SceneShader = R"(void mainImage(out vec4 colour, in vec2 place) {
    vec2 uv = place / iResolution.xy;
    vec4 last = texture(iChannel0, uv);
    colour = 0.5 * last + 0.5 * texture(iChannel1, uv) * texture(iChannel2, vec2(uv.x, 0.25)).r
             + texelFetch(iChannel3, ivec2(32, 0), 0).r;
})";

// Adds the scene, drawn anew in each frame, and the setup, drawn once, so one shader reads both
// kinds of pass.
constexpr const char *ImageShader = R"(void mainImage(out vec4 colour, in vec2 place) {
    vec2 uv = place / iResolution.xy;
    colour = texture(iChannel0, uv) + texture(iChannel1, uv);
})";

// The sound production that the tests below start from or spoil. The image that the scene reads is
// not written here: it is among the program's resources already. No graphics.frag is written
// either, as the shaders are those named in passes.ini.
void writePasses(ProgramRun &program)
{
    Tone::make(program.resources() / "track.mp3", 1.0);
    program.writeResource("passes.ini", Passes);
    program.writeResource("setup.frag", SetupShader);
    program.writeResource("scene.frag", SceneShader);
    program.writeResource("image.frag", ImageShader);
}

// The lines of the checks and warnings, without the compiler's log and the passes' list.
QStringList checkLines(const QString &output)
{
    // The summary is left out as well, since it starts with "All" or a number, so the size of this
    // list is the number of checks and warnings.
    return lines(output).filter(QRegularExpression("^(ok|FAIL|skip|warn) "));
}

// "ok", "FAIL", "skip" or "warn", and the check's name, which may be two words: "pass scene".
QString wordAndCheck(const QString &line)
{
    // "ok   pass scene   scene.frag builds" gives "ok pass scene", while "ok   passes
    // passes.ini: 3 passes" gives "ok passes", because its second word is not exactly "pass".
    // Words that are missing come out empty.
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString check = words.value(1) == "pass" ? "pass " + words.value(2) : words.value(1);
    return words.value(0) + " " + check;
}

// Compares the order of the checks first, then the passes' list under its check, and last what
// each check says of the targets.
TEST(CheckPassesEndToEnd, ListsThePassesInTheirOrderAndChecksEachOne)
{
    ProgramRun program;
    writePasses(program);
    runCheck(program);

    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString() << program.errors().toStdString();
    const QStringList said = lines(output);
    const QStringList expected{"ok music",      "ok tempo",      "ok sync",      "ok passes", "ok pass setup",
                               "ok pass scene", "ok pass image", "ok images",    "ok interface", "ok frame"};
    QStringList checks;
    for (const QString &line : checkLines(output))
        checks << wordAndCheck(line);
    // The whole lists are compared, so a check missing, added or out of its place fails.
    EXPECT_EQ(checks, expected) << output.toStdString();
    // The 10 checks, the 3 listed passes and the summary: 14 lines.
    ASSERT_EQ(said.size(), expected.size() + 3 + 1) << output.toStdString();

    // Under the passes' check, one line per pass in the order they run, and what each reads.
    const auto lineOf = [&](const QString &check) {
        // Two spaces must follow the name, the padding before the check's text, so that a name is
        // not taken for the start of a longer one. -1 means that no such check passed.
        for (int i = 0; i < said.size(); ++i)
            if (said[i].contains(QRegularExpression("^ok +" + check + "  ")))
                return i;
        return -1;
    };
    const int passes = lineOf("passes");
    ASSERT_GE(passes, 0) << output.toStdString();
    EXPECT_TRUE(said[passes].contains("passes.ini: 3 passes")) << said[passes].toStdString();
    // The list follows its check directly, one line for each of the three passes.
    const QStringList listed = said.mid(passes + 1, 3);
    // A size of 1/2 of 1920x1080 is 960x540. The scene reads itself, so it can get just its
    // previous frame; the image runs after the scene and gets the picture of the same frame.
    const QList<QStringList> shown{
        {"1. setup", "setup.frag", "64x64", "rgba8", "once", "no channels"},
        {"2. scene", "scene.frag", "960x540 (0.5 of the output)", "rgba16f", "every frame",
         "channel0 pass scene (its previous frame)", "channel1 image textures/credits.png (mipmap, repeat)",
         "channel2 music", "channel3 keyboard"},
        {"3. image", "image.frag", "1920x1080, the picture", "every frame",
         "channel0 pass scene (this frame's picture)", "channel1 pass setup (its picture drawn once)"}};
    for (int i = 0; i < shown.size(); ++i) {
        // The indent sets the list apart from the checks, whose lines start at the margin, and
        // keeps it out of checkLines().
        EXPECT_TRUE(listed.value(i).startsWith("      ")) << listed.value(i).toStdString();
        for (const QString &words : shown[i])
            EXPECT_TRUE(listed.value(i).contains(words))
                << "\"" << words.toStdString() << "\" not in: " << listed.value(i).toStdString();
    }

    // For a check that is not there lineOf() gives -1, and value(-1) is an empty string, so the
    // expectations below fail with a message instead of ending the program.
    const auto line = [&](const QString &check) { return said.value(lineOf(check)); };
    // The targets as made at the output's size: the scene keeps its previous frame beside it.
    EXPECT_TRUE(line("pass setup").contains("setup.frag builds")) << line("pass setup").toStdString();
    EXPECT_TRUE(line("pass setup").contains("64x64 rgba8")) << line("pass setup").toStdString();
    EXPECT_TRUE(line("pass scene").contains("its 4 channels resolve")) << line("pass scene").toStdString();
    // Two pictures, because a pass cannot read the target it is drawing into: one holds the last
    // frame while the other is drawn.
    EXPECT_TRUE(line("pass scene").contains("960x540 rgba16f, two pictures")) << line("pass scene").toStdString();
    EXPECT_TRUE(line("pass image").contains("draws the picture at 1920x1080")) << line("pass image").toStdString();
    EXPECT_TRUE(line("images").contains(QRegularExpression(R"(textures/credits\.png \(\d+x\d+\))")))
        << line("images").toStdString();
    // Setup has "run = once" and belongs to the precalculation; scene and image are the two passes
    // of the frame.
    EXPECT_TRUE(line("frame").contains("the precalculation's 1 pass and frame 0's 2 passes at 1920x1080"))
        << line("frame").toStdString();
    // The output is searched as one text here, so the multiline option is needed for ^ to match at
    // the start of each line. With passes.ini the single shader's check must be gone.
    EXPECT_FALSE(output.contains(QRegularExpression("^ok +shader ", QRegularExpression::MultilineOption)))
        << output.toStdString();
    EXPECT_EQ(said.last(), "All 10 checks passed: the production is ready to run.");
}

// As BrokenProduction, but the skipped checks are given by name and the summary in words, because
// the number of checks differs between the cases.
struct BrokenPasses
{
    const char *name;
    std::function<void(ProgramRun &)> breakIt;
    const char *check;
    // Every one of these is in the failed check's line.
    QStringList words;
    // The checks after the passes' own, which cannot run without the broken one.
    QStringList skipped;
    // The last line up to its colon. If passes.ini is refused, its passes get no checks and the
    // total is 7: music, tempo, sync, passes, images, interface and frame. Once it is read, three
    // passes add three checks, which makes 10.
    QString summary;
};

class CheckPassesBroken : public testing::TestWithParam<BrokenPasses>
{
};

// The files are written whole and then one of them is spoilt, so one check has to fail and the
// summary has to agree with the lines above it.
TEST_P(CheckPassesBroken, FailsTheCheckThatFindsItAndNamesTheCause)
{
    const BrokenPasses &broken = GetParam();
    ProgramRun program;
    writePasses(program);
    broken.breakIt(program);
    runCheck(program);

    const QString output = program.output();
    EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
    QStringList failed;
    QStringList skipped;
    for (const QString &line : checkLines(output)) {
        if (line.startsWith("FAIL"))
            failed << line;
        // mid(5) cuts "skip " and leaves the name: "skip images" becomes "images".
        if (line.startsWith("skip"))
            skipped << wordAndCheck(line).mid(5);
    }
    // Fatal, because failed[0] is read below; it also makes sure that the output has a last line
    // to compare.
    ASSERT_EQ(failed.size(), 1) << output.toStdString();
    EXPECT_EQ(wordAndCheck(failed[0]), QString("FAIL ") + broken.check) << failed[0].toStdString();
    for (const QString &word : broken.words)
        EXPECT_TRUE(failed[0].contains(word)) << "\"" << word.toStdString() << "\" not in: " << failed[0].toStdString();
    // Compared in order, so a check that ran although it needs the broken one shows up as missing
    // from the list.
    EXPECT_EQ(skipped, broken.skipped) << output.toStdString();
    EXPECT_EQ(lines(output).last(), broken.summary + ": the production will not run as it is.");
}

// Takes the sound text by value and writes the changed copy over the file, so a second call for
// the same file would lose the first change. A from that is not in the text throws
// std::out_of_range.
void replaceIn(ProgramRun &program, const std::string &file, std::string text, const std::string &from,
               const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    program.writeResource(file, text);
}

INSTANTIATE_TEST_SUITE_P(
    , CheckPassesBroken,
    testing::Values(
        BrokenPasses{"FaultOfPassesIni",
                     [](ProgramRun &p) { replaceIn(p, "passes.ini", Passes, "format = rgba16f", "format = rgb565"); },
                     "passes", {"passes.ini:11:", "rgb565", "rgba8, rgba16f or rgba32f"},
                     {"images", "interface", "frame"}, "1 of 7 checks failed, 3 skipped"},
        // The images the passes read are there as passes.ini is read.
        BrokenPasses{"MissingImage",
                     [](ProgramRun &p) {
                         // No file of the new name is made, so the entry is well formed and names
                         // nothing that exists.
                         replaceIn(p, "passes.ini", Passes, "textures/credits.png", "textures/gone.png");
                     },
                     "passes", {"passes.ini:13:", "textures/gone.png", "does not exist"},
                     {"images", "interface", "frame"}, "1 of 7 checks failed, 3 skipped"},
        BrokenPasses{"PassShaderLinkedOutside",
                     [](ProgramRun &p) { linkOutside(p, "scene.frag"); },
                     "passes", {"passes.ini:9:", "the shader \"scene.frag\"", "leads outside the production folder"},
                     {"images", "interface", "frame"}, "1 of 7 checks failed, 3 skipped"},
        BrokenPasses{"PassShaderIsAFolder",
                     [](ProgramRun &p) {
                         // The file has to go first, as a folder cannot be made under its name. A
                         // path of that name then exists, so a test for existence alone would
                         // accept it.
                         p.removeResource("image.frag");
                         fs::create_directory(p.resources() / "image.frag");
                     },
                     "passes", {"passes.ini:20:", "the shader \"image.frag\"", "is a folder, not a file"},
                     {"images", "interface", "frame"}, "1 of 7 checks failed, 3 skipped"},
        BrokenPasses{"ImageThatDoesNotLoad",
                     [](ProgramRun &p) { p.writeResource("textures/credits.png", "not a picture"); },
                     "images", {"textures/credits.png", "cannot load the image"}, {"interface", "frame"},
                     "1 of 10 checks failed, 2 skipped"},
        // The other passes are checked still: one that fails hides nothing of the next.
        BrokenPasses{"PassShaderError",
                     [](ProgramRun &p) { replaceIn(p, "scene.frag", SceneShader, "0.5 * last", "0.5 * lsat"); },
                     "pass scene", {"scene.frag:4:", "lsat"}, {"interface", "frame"},
                     "1 of 10 checks failed, 2 skipped"},
        BrokenPasses{"ChannelOfAnotherSampler",
                     [](ProgramRun &p) {
                         // A whole shader with its own #version, uniforms and main(), in contrast
                         // to the others. It is valid GLSL and compiles, since a samplerCube is
                         // read with a vec3; the fault shows just when the type of iChannel0 is
                         // compared with the sampler2D that the channel needs.
                         p.writeResource("image.frag", "#version 330\n"
                                                       "uniform vec3 iResolution;\n"
                                                       "uniform samplerCube iChannel0;\n"
                                                       "out vec4 colour;\n"
                                                       "void main() {\n"
                                                       "    colour = texture(iChannel0, vec3(gl_FragCoord.xy, 1.0));\n"
                                                       "}\n");
                     },
                     "pass image", {"image.frag", "iChannel0", "sampler2D"}, {"interface", "frame"},
                     "1 of 10 checks failed, 2 skipped"}),
    [](const testing::TestParamInfo<BrokenPasses> &info) { return std::string(info.param.name); });

// A pass that reads iSpectrum without declaring it: Mesa's log has one error, then the
// dozens of overloads of texture() it could have meant. --check prints the first errors
// of the log and how many lines it left out; declared as the README says, the pass builds.
TEST(CheckPassesEndToEnd, AShaderThatDoesNotBuildShowsTheFirstErrorsOfItsLog)
{
    const std::string undeclared = "void mainImage(out vec4 colour, in vec2 place) {\n"
                                   "    vec2 uv = place / iResolution.xy;\n"
                                   "    colour = texture(iChannel0, uv) + texture(iSpectrum, vec2(uv.x, 0.25)).r;\n"
                                   "}\n";
    ProgramRun program;
    writePasses(program);
    program.writeResource("image.frag", undeclared);
    runCheck(program);
    EXPECT_EQ(program.exitCode(), 1) << program.output().toStdString();
    const QStringList said = lines(program.output());
    // The log stands between this heading and the line of the failed check, both of which must be
    // found, in this order, before the part between them can be cut out.
    const auto logStart = said.indexOf("Shader compiler errored:");
    ASSERT_GE(logStart, 0) << program.output().toStdString();
    // With a regular expression indexOf() matches the whole string, hence the ".*" at the end.
    const auto failed = said.indexOf(QRegularExpression("FAIL +pass image .*"), logStart);
    ASSERT_GT(failed, logStart) << program.output().toStdString();
    const QStringList log = said.mid(logStart + 1, failed - logStart - 1);
    // At least one error and the closing line that counts what was left out; six lines at most
    // show that the log was cut.
    ASSERT_GE(log.size(), 2) << program.output().toStdString();
    EXPECT_LE(log.size(), 6) << program.output().toStdString();
    EXPECT_TRUE(log[0].contains("`iSpectrum' undeclared")) << log[0].toStdString();
    EXPECT_TRUE(said[failed].contains("image.frag:3:") && said[failed].contains("iSpectrum")) << said[failed].toStdString();
    // The overloads that the compiler suggests come as errors whose text is indented, so two or
    // more spaces after "error:" tell them from a real error.
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QRegularExpression("error: {2,}"))) << "an overload listed: " << line.toStdString();
    const QRegularExpressionMatch more =
        QRegularExpression(R"(^\((\d+) more lines of the compiler's log left out; debug mode's error screen shows it whole\)$)")
            .match(log.last());
    ASSERT_TRUE(more.hasMatch()) << log.last().toStdString();
    // A large count shows that the log was long and really shortened, so the limit of six lines
    // above was put to use.
    EXPECT_GE(more.captured(1).toInt(), 20) << log.last().toStdString();

    // Same shader with the declaration in front, checked in the same folder, so the missing
    // declaration is all that differs between the two runs.
    program.writeResource("image.frag", "uniform sampler2D iSpectrum;\n" + undeclared);
    runCheck(program);
    EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    // The output holds both runs. The first one failed this check, so the single "ok" line can
    // come just from the second.
    EXPECT_EQ(checkLines(program.output()).filter(QRegularExpression("^ok +pass image ")).size(), 1)
        << program.output().toStdString();
}

// An imported production reads a grey placeholder for a texture the import did not find:
// a warning for the channel that reads it, which fails nothing; the real file put in its
// place ends it.
TEST(CheckPassesEndToEnd, WarnsOfEachPlaceholderAnImportedProductionReads)
{
    // Imports a production with one texture at hand and another absent, checks it, then fills the
    // gap and checks it again.
    ProgramRun program;
    const fs::path media = program.folder() / "media";
    fs::create_directories(media);
    // One of the textures that the import looks for, saved in the media folder under the name it
    // is looked up by, so that it does not become a placeholder.
    QImage found(37, 19, QImage::Format_RGB32);
    found.fill(Qt::white);
    ASSERT_TRUE(found.save(QString::fromStdString(
                               (media / "0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png").string()),
                           "PNG"));
    // "trails" and "media" are relative names, and the test finds the result under
    // program.folder(), so the import has to run with that as its working folder.
    program.start({"--import-shadertoy", QString(MORVELIN_SHADERTOY_FIXTURES) + "/bare_string_ids.json", "trails",
                   "--media", "media"},
                  QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(program.waitForExit(120000)) << "--import-shadertoy did not end within 120 s";
    // Fatal, as the steps below copy files into the folder that the import makes.
    ASSERT_EQ(program.exitCode(), 0) << program.errors().toStdString();
    // The inputs of this version load the two images of every production.
    const fs::path folder = program.folder() / "trails";
    for (const char *image : {"textures/credits.png", "textures/outline.png"}) {
        // The second image finds the folder made already, which is no error here; copy_file(), in
        // contrast, throws if the image itself is there already.
        fs::create_directories((folder / image).parent_path());
        fs::copy_file(program.resources() / image, folder / image);
    }

    const QString placeholder = "media/8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg";
    // The output grows from run to run, so its length before the check marks where the text of
    // this run starts.
    const qsizetype before = program.output().size();
    runCheck(program, {"trails"});
    QString output = program.output().mid(before);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    QStringList warnings = checkLines(output).filter(QRegularExpression("^warn "));
    // One warning exactly: the texture that was found must not be reported.
    ASSERT_EQ(warnings.size(), 1) << output.toStdString();
    EXPECT_EQ(wordAndCheck(warnings[0]), "warn images") << warnings[0].toStdString();
    // The warning has to give the pass and the channel that read the file, its path, and the
    // reason.
    for (const QString &words : {QString("pass image, channel2: "), placeholder, QString("placeholder")})
        EXPECT_TRUE(warnings[0].contains(words)) << "\"" << words.toStdString() << "\" not in: "
                                                 << warnings[0].toStdString();
    EXPECT_EQ(checkLines(output).filter(QRegularExpression("^(FAIL|skip) ")), QStringList()) << output.toStdString();
    // The warning is counted apart: it takes nothing from the 10 checks passed, and the exit code
    // stays 0.
    EXPECT_EQ(lines(output).last(), "All 10 checks passed, 1 warning: the production is ready to run.");

    QImage real(16, 16, QImage::Format_RGB32);
    real.fill(Qt::black);
    // One coloured pixel, so that the picture is not a single flat colour.
    real.setPixel(3, 5, qRgb(200, 40, 10));
    // Overwrites the placeholder at the same path, so passes.ini needs no change. The data is PNG
    // although the name ends in .jpg, so the image has to be read by its content.
    ASSERT_TRUE(real.save(QString::fromStdString((folder / placeholder.toStdString()).string()), "PNG"));
    // A new mark for the second check; from the old one the first run's warning would be found
    // again.
    const qsizetype again = program.output().size();
    runCheck(program, {"trails"});
    output = program.output().mid(again);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(checkLines(output).filter(QRegularExpression("^warn ")), QStringList()) << output.toStdString();
    EXPECT_EQ(lines(output).last(), "All 10 checks passed: the production is ready to run.");
}

} // namespace
