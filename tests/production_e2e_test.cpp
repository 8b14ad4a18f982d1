// A production in a folder of the user's, as a demo maker works: made with --new, then
// played by every mode from its folder (a name with spaces and non-ASCII letters, given
// relative or absolute), while the installed production beside the program is another.
// Folders that cannot play end the program with one message naming what is missing; a
// folder without music plays on a clock of its own.

#include "support/mediafile.h"
#include "support/programrun.h"
#include "support/testenvironment.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QColor>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Green on the whole picture: what the user's production draws.
constexpr const char *GreenShader = R"(#version 130
void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); })";
// Red: what the installed production draws, which no run here must show.
constexpr const char *RedShader = R"(#version 130
void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); })";

struct Ran
{
    int status = -1;
    QString output;
    QString errors;
};

// Runs the program to its end with no display, as a command-line run goes; what it said
// this time is what was added to everything it has said.
Ran runHeadless(ProgramRun &program, const QStringList &arguments)
{
    const qsizetype outputBefore = program.output().size();
    const qsizetype errorsBefore = program.errors().size();
    program.start(arguments, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const bool ended = program.waitForExit(300000);
    EXPECT_TRUE(ended) << "morvelin " << arguments.join(' ').toStdString() << " did not end within 300 s";
    return {ended ? program.exitCode() : -1, program.output().mid(outputBefore), program.errors().mid(errorsBefore)};
}

// The program's own lines on standard error: Qt's notes about the environment are not its.
QStringList ownLines(const QString &errors)
{
    return errors.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^morvelin"));
}

// Every file under folder with its content: what "nothing changed" compares.
std::map<std::string, std::string> contents(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_regular_file()) {
            std::ifstream stream(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(stream), {});
        } else {
            files[name] = "<folder>";
        }
    }
    return files;
}

QColor centreOf(const fs::path &image)
{
    const QImage picture(QString::fromStdString(image.string()));
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

class ProductionEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // The installed production draws red, so a run that plays it instead shows.
        program.writeShader(RedShader);
    }

    ProgramRun program;
    // Beside the program: the runs' working folder is the program's, so a relative name works.
    const QString name = "Démo två – party 2026";
    const fs::path folder = program.folder() / name.toStdString();
};

TEST_F(ProductionEndToEnd, NewWritesAProductionThatCheckExportAndProfilePlay)
{
    const Ran made = runHeadless(program, {"--new", name});
    ASSERT_EQ(made.status, 0) << made.errors.toStdString();
    EXPECT_TRUE(made.output.contains("morvelin \"" + QString::fromStdString(folder.string()) + "\"") ||
                made.output.contains("morvelin \"" + name + "\""))
        << made.output.toStdString();
    for (const char *file : {"graphics.frag", "production.ini", "sync.rocket", "textures/credits.png",
                             "textures/outline.png"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;

    // The starter as written passes every check, named relatively and absolutely.
    for (const QString &given : {name, QString::fromStdString(folder.string())}) {
        const Ran checked = runHeadless(program, {"--check", given});
        EXPECT_EQ(checked.status, 0) << checked.output.toStdString() << checked.errors.toStdString();
        EXPECT_TRUE(checked.output.endsWith("All 7 checks passed: the production is ready to run.\n"))
            << checked.output.toStdString();
        EXPECT_TRUE(checked.output.contains(QString::fromStdString((folder / "graphics.frag").string())) ||
                    checked.output.contains("graphics.frag"))
            << checked.output.toStdString();
    }

    // The starter exports as it is.
    const Ran exported = runHeadless(program, {"--export", "starter.mp4", "--size", "64x36", "--frames", "0:30", name});
    EXPECT_EQ(exported.status, 0) << exported.errors.toStdString();
    EXPECT_GT(fs::file_size(program.folder() / "starter.mp4"), 0u);

    // What plays is the production's own shader, not the installed one.
    std::ofstream(folder / "graphics.frag", std::ios::trunc) << GreenShader;
    fs::create_directories(program.folder() / "frames");
    const Ran frames = runHeadless(program, {"--export", "frames/%05d.png", "--size", "64x36", "--frames", "0:2", name});
    ASSERT_EQ(frames.status, 0) << frames.errors.toStdString();
    const QColor centre = centreOf(program.folder() / "frames" / "00001.png");
    EXPECT_EQ(centre.green(), 255) << centre.name().toStdString();
    EXPECT_EQ(centre.red(), 0) << centre.name().toStdString();

    const Ran profiled = runHeadless(program, {"--profile", "cost.csv", "--frames", "0:10", "--size", "64x36", name});
    EXPECT_EQ(profiled.status, 0) << profiled.errors.toStdString();
    std::ifstream table(program.folder() / "cost.csv");
    int rows = 0;
    for (std::string line; std::getline(table, line);)
        ++rows;
    EXPECT_EQ(rows, 11) << "a header and a row per frame";
}

TEST_F(ProductionEndToEnd, NewOverAFolderThatHoldsSomethingChangesNothing)
{
    fs::create_directories(folder / "notes");
    std::ofstream(folder / "graphics.frag") << "// my own work\n";
    std::ofstream(folder / "notes" / "ideas.txt") << "a tunnel\n";
    const auto before = contents(folder);

    const Ran refused = runHeadless(program, {"--new", name});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.output.isEmpty()) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.startsWith("morvelin: ")) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(name)) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains("not empty")) << refused.errors.toStdString();
    EXPECT_EQ(contents(folder), before);

    // A folder that cannot be made is named with the cause.
    std::ofstream(program.folder() / "a file") << "not a folder";
    const Ran unmade = runHeadless(program, {"--new", "a file/demo"});
    EXPECT_EQ(unmade.status, 1);
    EXPECT_TRUE(unmade.errors.contains("a file/demo")) << unmade.errors.toStdString();
}

// What cannot play, for each mode that takes a production: one message naming the folder
// and what is missing, and the status 1.
TEST_F(ProductionEndToEnd, FoldersThatCannotPlayEndWithOneMessage)
{
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &)> make;
        QString says;
    };
    const Case cases[] = {
        {"missing", [](const fs::path &) {}, "does not exist"},
        {"a file", [](const fs::path &at) { std::ofstream(at) << "text"; }, "is not a folder"},
        {"no shader",
         [](const fs::path &at) {
             fs::create_directories(at);
             Tone::make(at / "track.ogg", 0.5);
         },
         "has no shader (graphics.frag or passes.ini)"},
        {"empty",
         [](const fs::path &at) { fs::create_directories(at); },
         "has no shader (graphics.frag or passes.ini)"},
    };
    for (const Case &c : cases) {
        const fs::path at = program.folder() / ("bad " + std::string(c.name));
        c.make(at);
        for (const QStringList &mode : {QStringList{"--check"}, QStringList{"--export", "x.mp4"},
                                        QStringList{"--profile", "x.csv"}}) {
            SCOPED_TRACE(std::string(c.name) + " with " + mode.first().toStdString());
            const Ran ran = runHeadless(program, mode + QStringList{QString::fromStdString(at.string())});
            EXPECT_EQ(ran.status, 1);
            EXPECT_TRUE(ran.output.isEmpty()) << ran.output.toStdString();
            const QStringList lines = ownLines(ran.errors);
            ASSERT_EQ(lines.size(), 1) << ran.errors.toStdString();
            EXPECT_TRUE(lines.first().startsWith("morvelin: The production folder \"" +
                                                 QString::fromStdString(at.string()) + "\" " + c.says))
                << lines.first().toStdString();
        }
    }
    EXPECT_FALSE(fs::exists(program.folder() / "x.mp4"));
    EXPECT_FALSE(fs::exists(program.folder() / "x.csv"));
}

// A production without music, as a Shadertoy shader comes: it runs production.ini's
// length on its own clock, and every export carries a silent sound track of that span
// in the format's own codec, so that its streams are those of any production.
TEST_F(ProductionEndToEnd, WithoutMusicRunsItsLengthOnItsOwnClock)
{
    fs::create_directories(folder);
    fs::copy(program.resources() / "textures", folder / "textures");
    std::ofstream(folder / "graphics.frag") << GreenShader;
    std::ofstream(folder / "production.ini") << "bpm=100\nlength=2\n";
    const QString given = QString::fromStdString(folder.string());

    const Ran checked = runHeadless(program, {"--check", given});
    EXPECT_EQ(checked.status, 0) << checked.output.toStdString() << checked.errors.toStdString();
    EXPECT_TRUE(checked.output.startsWith(
        "ok    music      no music: the production runs silently for 0:02.00 on its own clock "
        "(120 frames at 60 per second)\n"))
        << checked.output.toStdString();
    EXPECT_TRUE(checked.output.endsWith("All 7 checks passed: the production is ready to run.\n"))
        << checked.output.toStdString();

    const Ran whole = runHeadless(program, {"--export", "silent.mp4", "--size", "64x36", given});
    ASSERT_EQ(whole.status, 0) << whole.errors.toStdString();
    const MediaFile::Streams streams = MediaFile::probe(program.folder() / "silent.mp4");
    EXPECT_EQ(streams.count, 2);
    EXPECT_EQ(streams.frames(), 120);
    EXPECT_EQ(streams.audio["codec_name"].toString(), "mp3");
    EXPECT_NEAR(streams.audio["duration"].toString().toDouble(), 2.0, 0.06);
    EXPECT_EQ(MediaFile::loudestSample(program.folder() / "silent.mp4"), 0);

    // A range carries the silence of its span; every format has its usual sound codec.
    struct Format
    {
        const char *name;
        const char *codec;
    };
    for (const Format &format : {Format{"range.mp4", "mp3"}, Format{"range.mov", "pcm_s16le"},
                                 Format{"range.mkv", "flac"}, Format{"range.webm", "opus"}}) {
        SCOPED_TRACE(format.name);
        const Ran ran = runHeadless(program, {"--export", format.name, "--size", "64x36", "--frames", "30:60", given});
        ASSERT_EQ(ran.status, 0) << ran.errors.toStdString();
        const MediaFile::Streams range = MediaFile::probe(program.folder() / format.name);
        EXPECT_EQ(range.count, 2);
        EXPECT_EQ(range.frames(), 30);
        EXPECT_EQ(range.audio["codec_name"].toString(), format.codec);
        EXPECT_EQ(MediaFile::loudestSample(program.folder() / format.name), 0);
    }

    // Beside an image sequence, the whole length of silence, whatever the range.
    fs::create_directories(program.folder() / "frames");
    const Ran images = runHeadless(program, {"--export", "frames/%05d.png", "--size", "64x36", "--frames", "0:2", given});
    ASSERT_EQ(images.status, 0) << images.errors.toStdString();
    const fs::path wav = program.folder() / "frames" / "music.wav";
    EXPECT_NEAR(MediaFile::probe(wav).audio["duration"].toString().toDouble(), 2.0, 0.001);
    EXPECT_EQ(MediaFile::loudestSample(wav), 0);

    const Ran profiled = runHeadless(program, {"--profile", "cost.csv", "--size", "64x36", given});
    EXPECT_EQ(profiled.status, 0) << profiled.errors.toStdString();
    std::ifstream table(program.folder() / "cost.csv");
    int rows = 0;
    for (std::string line; std::getline(table, line);)
        ++rows;
    EXPECT_EQ(rows, 121) << "a header and a row per frame of the length";

    // A production with music ignores the length.
    Tone::make(folder / "track.ogg", 0.5);
    const Ran music = runHeadless(program, {"--check", given});
    EXPECT_TRUE(music.output.startsWith("ok    music      track.ogg plays for 0:00.50 (30 frames at 60 per second)\n"))
        << music.output.toStdString();
}

// A length that is no positive number is the production's fault, said like the tempo's.
TEST_F(ProductionEndToEnd, WithoutMusicABadLengthNamesTheFileAndKey)
{
    fs::create_directories(folder);
    std::ofstream(folder / "graphics.frag") << GreenShader;
    std::ofstream(folder / "production.ini") << "length=0\n";
    const QString given = QString::fromStdString(folder.string());
    const QString says = QString::fromStdString((folder / "production.ini").string()) + ": length \"0\" is not a positive number";

    const Ran checked = runHeadless(program, {"--check", given});
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(checked.output.startsWith("FAIL  music      " + says + "\n")) << checked.output.toStdString();

    const Ran exported = runHeadless(program, {"--export", "bad.mp4", given});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.errors, "morvelin: " + says + "\n");
    EXPECT_FALSE(fs::exists(program.folder() / "bad.mp4"));
}

// The launcher, given a folder that cannot play, says so in a message box and ends.
TEST_F(ProductionEndToEnd, LauncherGivenAFolderThatCannotPlaySaysSoAndEnds)
{
    program.start(QStringList{name}, QProcessEnvironment());
    const auto box = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(box) << "the message box did not show: " << program.errors().toStdString();
    // A key may reach the box before it takes the focus: Return until it is gone.
    for (int attempt = 0; attempt < 20 && XDisplay::exists(*box); ++attempt) {
        XDisplay::key(*box, "Return");
        XDisplay::waitForWindowGone(*box, 1000);
    }
    ASSERT_TRUE(program.waitForExit(20000)) << "the program did not end after its message";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.errors().contains(name + "\" does not exist")) << program.errors().toStdString();
}

// The launcher opened on the user's production: Release and Debug play it, in a window
// that names it.
TEST_F(ProductionEndToEnd, LauncherPlaysTheProductionInReleaseAndDebug)
{
    ASSERT_EQ(runHeadless(program, {"--new", name}).status, 0);
    std::ofstream(folder / "graphics.frag", std::ios::trunc) << GreenShader;
    const QString title = "^" + QRegularExpression::escape(name) + "$";

    struct Mode
    {
        const char *name;
        QString keys;
    };
    for (const Mode &mode : {Mode{"Release", "alt+r alt+w alt+s"}, Mode{"Debug", "alt+d alt+w alt+s"}}) {
        SCOPED_TRACE(mode.name);
        program.start(QStringList{name}, QProcessEnvironment());
        const auto launcher = XDisplay::waitForWindow("^Morvelin$");
        ASSERT_TRUE(launcher) << program.errors().toStdString();
        for (const QString &key : mode.keys.split(' '))
            XDisplay::key(*launcher, key);
        const auto player = XDisplay::waitForWindow(title, 60000);
        ASSERT_TRUE(player) << "no window named after the production: " << program.errors().toStdString();
        // The first frames may still be loading: the picture turns green within the bound.
        QColor seen;
        for (int attempt = 0; attempt < 100 && seen != QColor(0, 255, 0); ++attempt) {
            const QRect area = XDisplay::geometry(*player);
            seen = XDisplay::pixel(area.center().x(), area.center().y());
            if (seen != QColor(0, 255, 0))
                program.waitForExit(100);
        }
        EXPECT_EQ(seen, QColor(0, 255, 0)) << seen.name().toStdString();
        XDisplay::key(*player, "Escape");
        ASSERT_TRUE(program.waitForExit(20000)) << mode.name << " did not end";
        EXPECT_EQ(program.exitCode(), 0) << program.errors().toStdString();
    }
}

} // namespace
