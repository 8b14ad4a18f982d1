// --import-shadertoy run as a person runs it, with no display: the production written
// where asked, how to play it on standard output and a warning line per placeholder on
// standard error, status 0; a project that cannot be imported ends with one message and
// status 1, leaving nothing; a command line it cannot take, status 2.

#include "support/programrun.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const fs::path Fixtures = MORVELIN_SHADERTOY_FIXTURES;
// The last part of the path that the fixture's Image reads on channel 1. The picture has to be
// saved under this exact name for the import to find it in the media folder.
const QString FoundTexture = "0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png";

struct Ran
{
    // Stays -1 for a run that did not end in time, which matches none of the statuses 0, 1 and 2
    // that the tests expect.
    int status = -1;
    QString output;
    QString errors;
};

Ran runHeadless(ProgramRun &program, const QStringList &arguments)
{
    // One ProgramRun serves several runs. The sizes are taken before the start so that mid() below
    // returns what this run added, without the text of earlier runs.
    const qsizetype outputBefore = program.output().size();
    const qsizetype errorsBefore = program.errors().size();
    program.start(arguments, QProcessEnvironment(), {"DISPLAY", "WAYLAND_DISPLAY"});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
    // exit code is therefore read only after a run that has ended.
    const bool ended = program.waitForExit(120000);
    EXPECT_TRUE(ended) << "morvelin " << arguments.join(' ').toStdString() << " did not end within 120 s";
    return {ended ? program.exitCode() : -1, program.output().mid(outputBefore), program.errors().mid(errorsBefore)};
}

QString path(const fs::path &file)
{
    return QString::fromStdString(file.string());
}

TEST(ShadertoyImportEndToEnd, WritesTheProductionAndSaysHowToPlayIt)
{
    // Shared by both runs below, so that the second one meets the folder the first one wrote.
    ProgramRun program;
    const fs::path media = program.folder() / "shadertoy media";
    fs::create_directories(media);
    QImage texture(37, 19, QImage::Format_RGB32);
    texture.fill(Qt::white);
    // Without this picture channel 1 would be missing too, and the exact comparison of standard
    // error below would fail on a further warning.
    ASSERT_TRUE(texture.save(path(media / FoundTexture.toStdString()), "PNG"));

    // Relative to the working folder, with spaces and letters outside ASCII.
    const QString name = "Traînées d'encre";
    const Ran ran = runHeadless(program, {"--import-shadertoy", path(Fixtures / "bare_string_ids.json"), name,
                                          "--media", "shadertoy media"});
    ASSERT_EQ(ran.status, 0) << ran.errors.toStdString();
    EXPECT_TRUE(ran.output.contains("Play it with: morvelin \"" + name + "\"")) << ran.output.toStdString();
    // The whole of standard error is compared, so this also shows that channel 1, whose picture is
    // in the media folder, gives no warning.
    EXPECT_EQ(ran.errors,
              "morvelin: warning: Image, channel 2: "
              "/media/a/8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg is not in the media "
              "folder; a grey placeholder stands in\n");
    const fs::path folder = program.folder() / name.toStdString();
    for (const char *file : {"passes.ini", "production.ini", "common.glsl", "buffer_a.frag", "buffer_b.frag",
                             "image.frag"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(folder / "media" / FoundTexture.toStdString()));

    // Again over what is now a production: refused, with one message naming the folder.
    const Ran again = runHeadless(program, {"--import-shadertoy", path(Fixtures / "bare_string_ids.json"), name});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.output.isEmpty()) << again.output.toStdString();
    // One newline means one line: the refusal is not followed by usage text or a second message.
    EXPECT_EQ(again.errors.count('\n'), 1) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.startsWith("morvelin: The folder \"" + path(folder) + "\" exists and is not empty"))
        << again.errors.toStdString();
}

TEST(ShadertoyImportEndToEnd, FailuresAndUsageErrors)
{
    // The cases share one working folder, so an "out" left by one case would also fail the checks
    // of the cases after it.
    ProgramRun program;
    struct Case
    {
        QStringList arguments;
        int status;
        // Searched for within standard error. The first case gives its full line, newline
        // included; the others give just the words that identify the failure.
        QString message;
    };
    const Case cases[] = {
        {{"--import-shadertoy", path(Fixtures / "malformed.json"), "out"}, 1,
         "morvelin: " + path(Fixtures / "malformed.json") + ":3:47: unterminated object\n"},
        {{"--import-shadertoy", path(Fixtures / "cubemap.json"), "out"}, 1, "cube maps are not supported"},
        {{"--import-shadertoy", path(Fixtures / "sound.json")}, 2, "needs the folder to write"},
        {{"--import-shadertoy", path(Fixtures / "sound.json"), "out", "--size", "64x36"}, 2, "--size"},
    };
    for (const Case &c : cases) {
        const Ran ran = runHeadless(program, c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(ran.output.isEmpty()) << ran.output.toStdString();
        EXPECT_TRUE(ran.errors.startsWith("morvelin: ")) << ran.errors.toStdString();
        EXPECT_TRUE(ran.errors.contains(c.message)) << ran.errors.toStdString();
        EXPECT_FALSE(fs::exists(program.folder() / "out"));
    }
}

} // namespace
