/*
 * Exercises CommandLine::parse, which takes an argument list, program name first, and a version
 * text, and returns an action, an exit status, output and error texts and the option values. Two
 * tables feed parameterized tests: accepted exports are compared field by field with an expected
 * ExportRequest, and refused command lines must give exit status 2 and one line of error that
 * names the fault. The plain tests after them cover the launcher, check, new, import, help and
 * version modes, several by looping over a small local table. No state passes between tests, since
 * each one calls parse afresh, so they can run in any order.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using Action = CommandLine::Action;

// One row of the accepted table: the arguments go through parse and the request that comes back is
// compared with the expected one.
struct Accepted
{
    // Becomes the last part of the test's name, so it has to be unique within the table and made
    // of letters and digits, as GoogleTest demands of parameter names.
    const char *name;
    // Holds what follows the program name; the test puts the program name in front before parsing.
    QStringList arguments;
    // The whole request, defaults included, so a row also proves that the options it leaves out
    // were not disturbed.
    ExportRequest expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as a dump of the struct's bytes instead of its name.
std::ostream &operator<<(std::ostream &out, const Accepted &row)
{
    return out << row.name;
}

// Builds an expected request in which the default arguments stand for the values parse must fill
// in when an option is absent. For a bare "--export out.mp4" that is 1920 by 1080, supersampling
// 1, first frame 0, and neither an end frame nor a quality.
ExportRequest request(const QString &output, int width = 1920, int height = 1080, int superSampling = 1,
                      int firstFrame = 0, std::optional<int> endFrame = std::nullopt,
                      std::optional<int> quality = std::nullopt)
{
    // The values are matched to the request by position. Several neighbours are plain ints, so
    // swapping two of them here or in ExportRequest would still compile and quietly compare the
    // wrong fields.
    return {output, width, height, superSampling, firstFrame, endFrame, quality};
}

// Spells out the defaults that come before the quality, since C++ cannot skip arguments in the
// middle of a call. They must stay equal to the defaults of request().
ExportRequest withQuality(const QString &output, int quality)
{
    return request(output, 1920, 1080, 1, 0, std::nullopt, quality);
}

// Has no members of its own; it exists to carry an Accepted row to the test body through
// GetParam().
class AcceptedExportTest : public testing::TestWithParam<Accepted>
{
};

// Runs once per row of the accepted table. Besides the request it checks that success leaves both
// texts empty, so a caller has nothing to print.
TEST_P(AcceptedExportTest, GivesTheRequest)
{
    // The first entry stands for the program's own name, as in argv, and is not read as an
    // argument. Leaving it out would make parse swallow the row's first real option.
    const auto result = CommandLine::parse(QStringList{"morvelin"} + GetParam().arguments, "1.2-3-gabc");
    // An assertion that stops the test, unlike the expectations below: if the line was refused,
    // comparing the request's fields would only bury the cause. The parser's own error is printed
    // instead.
    ASSERT_EQ(result.action, Action::Export) << result.error.toStdString();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.error.isEmpty());
    const ExportRequest &got = result.request;
    const ExportRequest &expected = GetParam().expected;
    EXPECT_EQ(got.output, expected.output);
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
    EXPECT_EQ(got.superSampling, expected.superSampling);
    EXPECT_EQ(got.firstFrame, expected.firstFrame);
    // Both sides are optionals, so an absent end frame equals only another absent one. A parser
    // that filled in 0 or a last frame for a missing --frames would fail the rows that expect
    // none.
    EXPECT_EQ(got.endFrame, expected.endFrame);
    EXPECT_EQ(got.quality, expected.quality);
}

// Each row becomes a test of its own, such as Table/AcceptedExportTest.GivesTheRequest/Defaults,
// named by the lambda at the end. The rows sit on the edges of what is accepted: 2x2 as a size, 0
// and 51 as H.264 quality, 63 for .webm. In "Everything", "30:60" has to come back as first frame
// 30 and end frame 60, and "3840x2160" as width 3840 and height 2160.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedExportTest,
    testing::Values(
        Accepted{"Defaults", {"--export", "out.mp4"}, request("out.mp4")},
        Accepted{"EqualsForm", {"--export=dir/a b.mp4"}, request("dir/a b.mp4")},
        Accepted{"Everything",
                 {"--export", "/tmp/x.mp4", "--size", "3840x2160", "--ssaa", "16", "--frames", "30:60"},
                 request("/tmp/x.mp4", 3840, 2160, 16, 30, 60)},
        Accepted{"OptionsBeforeExport", {"--frames", "0:1", "--ssaa", "4", "--export", "x.mp4"},
                 request("x.mp4", 1920, 1080, 4, 0, 1)},
        Accepted{"SmallestSize", {"--export", "x.mp4", "--size", "2x2"}, request("x.mp4", 2, 2)},
        Accepted{"EndPastTheMusicIsLeftToTheExport", {"--export", "x.mp4", "--frames", "100:999999"},
                 request("x.mp4", 1920, 1080, 1, 100, 999999)},
        // ffmpeg would take a name that looks like an option as one; the parser must not.
        Accepted{"FileNamedLikeAnOption", {"--export=-y.mp4"}, request("-y.mp4")},
        // The name chooses the format, in any case.
        Accepted{"ProResForEditors", {"--export", "edit.MOV"}, request("edit.MOV")},
        Accepted{"Lossless", {"--export", "master.mkv"}, request("master.mkv")},
        Accepted{"ImageSequence", {"--export", "frames/%05d.png", "--frames", "0:600"},
                 request("frames/%05d.png", 1920, 1080, 1, 0, 600)},
        Accepted{"H264QualityLowest", {"--export", "x.mp4", "--quality", "0"}, withQuality("x.mp4", 0)},
        Accepted{"H264QualityHighest", {"--export", "x.mp4", "--quality=51"}, withQuality("x.mp4", 51)},
        Accepted{"Vp9QualityHighest", {"--quality", "63", "--export", "x.webm"}, withQuality("x.webm", 63)}),
    [](const testing::TestParamInfo<Accepted> &info) { return std::string(info.param.name); });

// One row of the refused table: a command line that must not start anything, with a fragment its
// error has to contain.
struct Refused
{
    // Used as the suffix of the test's name, under the same limits as in the accepted table:
    // unique, letters and digits.
    const char *name;
    // Again without the program name, which the test adds.
    QStringList arguments;
    // A piece of text the error line must hold: what was wrong.
    QString names;
};

// Lets GoogleTest print a refused row by its name; the overload for Accepted does not apply to
// this type.
std::ostream &operator<<(std::ostream &out, const Refused &row)
{
    return out << row.name;
}

// A separate fixture type is needed because the parameter type is part of the fixture, and these
// rows are not Accepted ones.
class RefusedTest : public testing::TestWithParam<Refused>
{
};

// Pins down the form of a refusal as well as the fact of it: the status, the stream of text used,
// and a single line with a known start and a pointer to the help.
TEST_P(RefusedTest, ExitsTwoWithOneLineNamingIt)
{
    const auto result = CommandLine::parse(QStringList{"morvelin"} + GetParam().arguments, "1.2");
    EXPECT_EQ(result.action, Action::Exit);
    // Status 2 sets a refused command line apart from the 0 that help and version give, though all
    // three share Action::Exit.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(result.output.isEmpty());
    const QString &line = result.error;
    // Holds for a trailing newline too, so the error text comes without one and ending the line is
    // left to whoever prints it.
    EXPECT_FALSE(line.contains('\n')) << line.toStdString();
    EXPECT_TRUE(line.startsWith("morvelin: ")) << line.toStdString();
    // Looks for a fragment rather than the full sentence, so the wording may change as long as the
    // offending option, value or accepted range is still named.
    EXPECT_TRUE(line.contains(GetParam().names)) << line.toStdString();
    EXPECT_TRUE(line.contains("--help")) << line.toStdString();
}

// Many rows lie one step beyond an accepted value: quality 52 against 51, 64 against 63 for .webm,
// port 65536 against 65535, and the range "5:5", which holds no frame because the end is not
// included. "99999999998x2" checks for overflow: cut to 32 bits the width would be 1215752190,
// positive and even, so it would pass the other size rules unless the conversion itself fails.
// Rows that combine modes expect the name of the option that does not fit.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTest,
    testing::Values(Refused{"UnknownOption", {"--fullscreen"}, "fullscreen"},
                    Refused{"UnknownShortOption", {"-z"}, "z"},
                    Refused{"TwoProductions", {"demo", "other demo"}, "\"demo\" and \"other demo\""},
                    Refused{"TwoProductionsToExport", {"--export", "x.mp4", "a", "b"}, "\"a\" and \"b\""},
                    Refused{"HelpWithAProduction", {"--help", "demo"}, "--help"},
                    Refused{"VersionWithAProduction", {"demo", "--version"}, "--version"},
                    Refused{"NewWithAProduction", {"--new", "fresh", "demo"}, "\"demo\""},
                    Refused{"NewWithExport", {"--new", "fresh", "--export", "x.mp4"}, "--export"},
                    Refused{"NewWithCheck", {"--check", "--new", "fresh"}, "--check"},
                    Refused{"NewWithoutFolder", {"--new"}, "--new"},
                    Refused{"NewEmptyFolder", {"--new="}, "--new"},
                    Refused{"ImportWithoutFolder", {"--import-shadertoy", "a.json"}, "needs the folder to write"},
                    Refused{"ImportEmptyFolder", {"--import-shadertoy", "a.json", ""}, "needs the folder to write"},
                    Refused{"ImportWithoutFile", {"--import-shadertoy"}, "--import-shadertoy"},
                    Refused{"ImportEmptyFile", {"--import-shadertoy=", "dir"}, "needs the project's file"},
                    Refused{"ImportTwoFolders", {"--import-shadertoy", "a.json", "dir", "demo"}, "\"dir\" and \"demo\""},
                    Refused{"ImportWithExport", {"--import-shadertoy", "a.json", "dir", "--export", "x.mp4"}, "--export"},
                    Refused{"ImportWithNew", {"--new", "fresh", "--import-shadertoy", "a.json", "dir"}, "--new"},
                    Refused{"ImportWithCheck", {"--check", "--import-shadertoy", "a.json", "dir"}, "--check"},
                    Refused{"ImportWithEditor", {"--import-shadertoy", "a.json", "dir", "--sync-editor", "h"}, "--sync-editor"},
                    Refused{"ImportEmptyMedia", {"--import-shadertoy", "a.json", "dir", "--media="}, "--media"},
                    Refused{"MediaWithoutImport", {"--media", "assets", "demo"}, "--media is for --import-shadertoy"},
                    Refused{"MediaWithNew", {"--new", "fresh", "--media", "assets"}, "--media"},
                    Refused{"MediaWithoutFolder", {"--import-shadertoy", "a.json", "dir", "--media"}, "--media"},
                    Refused{"ExportWithoutFile", {"--export"}, "--export"},
                    Refused{"ExportEmptyFile", {"--export="}, "--export"},
                    Refused{"SizeWithoutExport", {"--size", "1280x720"}, "--size"},
                    Refused{"SsaaWithoutExport", {"--ssaa", "4"}, "--ssaa"},
                    Refused{"FramesWithoutExport", {"--frames", "0:10"}, "--frames"},
                    Refused{"OddWidth", {"--export", "x.mp4", "--size", "1281x720"}, "1281x720"},
                    Refused{"OddHeight", {"--export", "x.mp4", "--size", "1366x767"}, "1366x767"},
                    Refused{"ZeroSize", {"--export", "x.mp4", "--size", "0x720"}, "0x720"},
                    Refused{"NegativeSize", {"--export", "x.mp4", "--size", "-2x720"}, "-2x720"},
                    Refused{"SizeWithoutX", {"--export", "x.mp4", "--size", "1920"}, "1920"},
                    Refused{"SizeWithLetters", {"--export", "x.mp4", "--size", "wide x tall"}, "wide x tall"},
                    Refused{"SizeWithThreeParts", {"--export", "x.mp4", "--size", "2x2x2"}, "2x2x2"},
                    Refused{"SizeWithSigns", {"--export", "x.mp4", "--size", "+1920x1080"}, "+1920x1080"},
                    Refused{"SizeTooLargeForAnInt", {"--export", "x.mp4", "--size", "99999999998x2"}, "99999999998x2"},
                    Refused{"SsaaTwo", {"--export", "x.mp4", "--ssaa", "2"}, "\"2\""},
                    Refused{"SsaaZero", {"--export", "x.mp4", "--ssaa", "0"}, "\"0\""},
                    Refused{"SsaaWord", {"--export", "x.mp4", "--ssaa", "four"}, "four"},
                    Refused{"SsaaWithoutValue", {"--export", "x.mp4", "--ssaa"}, "--ssaa"},
                    Refused{"EmptyRange", {"--export", "x.mp4", "--frames", "5:5"}, "5:5"},
                    Refused{"BackwardRange", {"--export", "x.mp4", "--frames", "7:3"}, "7:3"},
                    Refused{"LettersRange", {"--export", "x.mp4", "--frames", "a:b"}, "a:b"},
                    Refused{"OneNumber", {"--export", "x.mp4", "--frames", "3"}, "\"3\""},
                    Refused{"NegativeFirst", {"--export", "x.mp4", "--frames", "-3:10"}, "-3:10"},
                    Refused{"NoEnd", {"--export", "x.mp4", "--frames", "3:"}, "3:"},
                    Refused{"NoFirst", {"--export", "x.mp4", "--frames", ":10"}, ":10"},
                    Refused{"ThreeParts", {"--export", "x.mp4", "--frames", "1:2:3"}, "1:2:3"},
                    Refused{"EditorWithExport", {"--export", "x.mp4", "--sync-editor", "h"}, "--sync-editor"},
                    Refused{"EditorPortZero", {"--sync-editor", "h:0"}, "h:0"},
                    Refused{"EditorPortTooLarge", {"--sync-editor", "h:65536"}, "h:65536"},
                    Refused{"EditorPortWord", {"--sync-editor", "h:rocket"}, "h:rocket"},
                    Refused{"EditorNoHost", {"--sync-editor", ":1338"}, ":1338"},
                    Refused{"EditorEmptyPort", {"--sync-editor", "h:"}, "h:"},
                    Refused{"EditorUnclosedBracket", {"--sync-editor", "[::1:1338"}, "[::1:1338"},
                    Refused{"EditorBracketInHost", {"--sync-editor", "[[::1]:1338"}, "[[::1]:1338"},
                    Refused{"EditorNoneWithExport", {"--export", "x.mp4", "--sync-editor", "none"}, "--sync-editor"},
                    Refused{"EditorWithoutValue", {"--sync-editor"}, "--sync-editor"},
                    Refused{"CheckWithExport", {"--check", "--export", "x.mp4"}, "--export"},
                    Refused{"CheckWithProfile", {"--profile", "x.csv", "--check"}, "--profile"},
                    Refused{"CheckWithSize", {"--check", "--size", "64x36"}, "--size"},
                    Refused{"CheckWithEditor", {"--check", "--sync-editor", "h"}, "--sync-editor"},
                    Refused{"CheckWithAValue", {"--check=yes"}, "check"},
                    Refused{"CheckWithRenderScale", {"--check", "--render-scale", "2"}, "--render-scale"},
                    // The render scale is Debug's: exports are never scaled.
                    Refused{"RenderScaleWithExport", {"--export", "x.mp4", "--render-scale", "2"}, "--render-scale"},
                    Refused{"RenderScaleWithProfile", {"--profile", "p.csv", "--render-scale", "4"}, "--render-scale"},
                    Refused{"RenderScaleThree", {"--render-scale", "3"}, "\"3\" is not one of 1, 2, 4"},
                    Refused{"RenderScaleHalf", {"--render-scale", "1/2"}, "1/2"},
                    Refused{"RenderScaleWithoutValue", {"--render-scale"}, "--render-scale"},
                    // The output's name chooses no format: the accepted ones are named.
                    Refused{"UnknownExtension", {"--export", "x.avi"}, ".mp4, .mov, .mkv or .webm"},
                    Refused{"NoExtension", {"--export", "render"}, "frames/%05d.png"},
                    Refused{"PngWithoutFrameNumber", {"--export", "still.png"}, "\"still.png\""},
                    Refused{"TwoFrameNumbers", {"--export", "%d-%d.png"}, "%d-%d.png"},
                    // --quality out of its format's range, or for a format that has none.
                    Refused{"H264QualityTooHigh", {"--export", "x.mp4", "--quality", "52"}, "0-51"},
                    Refused{"H264QualityNegative", {"--export", "x.mp4", "--quality", "-1"}, "0-51"},
                    Refused{"Vp9QualityTooHigh", {"--export", "x.webm", "--quality", "64"}, "0-63"},
                    Refused{"QualityWord", {"--export", "x.mp4", "--quality", "best"}, "0-51"},
                    Refused{"QualityFraction", {"--export", "x.webm", "--quality", "20.5"}, "0-63"},
                    Refused{"QualityHuge", {"--export", "x.mp4", "--quality", "99999999999"}, "0-51"},
                    Refused{"QualityForLossless", {"--export", "x.mkv", "--quality", "10"}, "does not apply to .mkv"},
                    Refused{"QualityForImages", {"--export", "f/%05d.png", "--quality", "1"}, "does not apply to .png"},
                    Refused{"QualityForProRes", {"--export", "x.mov", "--quality", "1"}, "does not apply to .mov"},
                    Refused{"QualityWithoutExport", {"--quality", "18"}, "--quality"},
                    Refused{"QualityWithProfile", {"--profile", "p.csv", "--quality", "18"}, "--quality"},
                    Refused{"QualityWithoutValue", {"--export", "x.mp4", "--quality"}, "--quality"}),
    [](const testing::TestParamInfo<Refused> &info) { return std::string(info.param.name); });

// Covers how host and port are split, the port used when none is given, and the result when the
// option is absent.
TEST(CommandLineTest, SyncEditorAddressForDebugMode)
{
    struct Case
    {
        // The option's value as typed.
        QString text;
        // The host without brackets, and the port as a number.
        SyncEditorAddress address;
    };
    // Without a port, 1338 is filled in. Brackets mark where an IPv6 host ends, so "[::1]:1" gives
    // host "::1" and port 1, while the bare "::1" is taken whole as a host with port 1338 rather
    // than cut at its last colon.
    const Case cases[] = {
        {"studio", {"studio", 1338}},
        {"studio:4000", {"studio", 4000}},
        {"192.168.1.9:65535", {"192.168.1.9", 65535}},
        {"[::1]", {"::1", 1338}},
        {"[::1]:1", {"::1", 1}},
        {"::1", {"::1", 1338}},
    };
    for (const Case &c : cases) {
        const auto result = CommandLine::parse({"morvelin", "--sync-editor", c.text}, "1.2");
        // The address alone selects no mode of its own: the result is still the launcher.
        EXPECT_EQ(result.action, Action::ShowLauncher) << c.text.toStdString();
        // The result's address is an optional, so this fails when it is empty as well as when host
        // or port differ.
        EXPECT_EQ(result.syncEditor, c.address) << c.text.toStdString();
        EXPECT_TRUE(result.syncEditorGiven) << c.text.toStdString();
        // The address reads back from the text it is written as.
        EXPECT_EQ(SyncEditorAddress::parse(c.address.text()), c.address) << c.text.toStdString();
    }
    // Without the option the launcher's own choice stands, the editor on this machine at first.
    const auto without = CommandLine::parse({"morvelin"}, "1.2");
    // The inner parentheses keep the comma between host and port from being read by the macro as
    // one between its arguments.
    EXPECT_EQ(without.syncEditor, (SyncEditorAddress{"localhost", 1338}));
    // The address is filled in even here, so this flag is the one way to tell a default from a
    // "localhost:1338" that was typed.
    EXPECT_FALSE(without.syncEditorGiven);
}

// "none" is a word of its own, not a host called "none", and it must not be confused with leaving
// the option out.
TEST(CommandLineTest, SyncEditorNoneConnectsToNoEditor)
{
    const auto result = CommandLine::parse({"morvelin", "--sync-editor", "none", "demo"}, "1.2");
    EXPECT_EQ(result.action, Action::ShowLauncher);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // Given but empty is what "none" means: the flag is true while the address holds nothing.
    // Without the option it is the reverse, false with an address present.
    EXPECT_TRUE(result.syncEditorGiven);
    EXPECT_FALSE(result.syncEditor.has_value());
    EXPECT_EQ(result.production, "demo");
    // Ties the help text to the behaviour tested above, so the word "none" cannot drop out of the
    // usage unnoticed.
    EXPECT_TRUE(CommandLine::parse({"morvelin", "--help"}, "1.2").output.contains("HOST[:PORT]|none"));
}

// --render-scale N: debug mode, chosen in the launcher, draws at 1/N of its window's pixels.
TEST(CommandLineTest, RenderScaleForDebugMode)
{
    // These are the values that the refused row for "3" lists in its error, so the two tests have
    // to change together.
    for (const int scale : {1, 2, 4}) {
        const auto result = CommandLine::parse({"morvelin", "--render-scale", QString::number(scale), "demo"}, "1.2");
        EXPECT_EQ(result.action, Action::ShowLauncher);
        EXPECT_EQ(result.renderScale, scale);
        EXPECT_EQ(result.production, "demo");
    }
    // An absent option stays empty rather than becoming 1, which keeps "not given" distinct from
    // an explicit full scale.
    EXPECT_EQ(CommandLine::parse({"morvelin"}, "1.2").renderScale, std::nullopt);
}

// With the program name alone there is nothing to refuse and nothing to print, so the status is 0
// and both texts are empty.
TEST(CommandLineTest, NothingShowsTheLauncher)
{
    const auto result = CommandLine::parse({"morvelin"}, "1.2");
    EXPECT_EQ(result.action, Action::ShowLauncher);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.error.isEmpty());
}

// The production folder is the one argument of every mode, as written: spaces, non-ASCII
// letters, a leading dash after "--".
TEST(CommandLineTest, ProductionFolderForEveryMode)
{
    // A row pairs a command line with the mode and the folder it must give, showing that the
    // folder is found before or after the options.
    struct Case
    {
        QStringList arguments;
        Action action;
        QString production;
    };
    // The folder text is kept untouched: the closing slash, the ".." and the accented letters come
    // back as given. After "--" the parser stops looking for options, which is why "-odd name" can
    // be a folder; without it the leading dash would make it a group of short options.
    const Case cases[] = {
        {{"Démo två"}, Action::ShowLauncher, "Démo två"},
        {{"--sync-editor", "studio:4000", "/srv/demos/party 2026/"}, Action::ShowLauncher, "/srv/demos/party 2026/"},
        {{"--export", "out.mp4", "../démo"}, Action::Export, "../démo"},
        {{"demo", "--profile", "cost.csv", "--frames", "0:60"}, Action::Profile, "demo"},
        {{"--check", "demo"}, Action::Check, "demo"},
        {{"--", "-odd name"}, Action::ShowLauncher, "-odd name"},
    };
    for (const Case &c : cases) {
        const auto result = CommandLine::parse(QStringList{"morvelin"} + c.arguments, "1.2");
        EXPECT_EQ(result.action, c.action) << c.arguments.join(' ').toStdString();
        // Compares an optional with a string, so a folder that was dropped fails just as a changed
        // one does.
        EXPECT_EQ(result.production, c.production) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    }
    // No folder gives an empty optional, not an empty string, so the two cases can be told apart.
    EXPECT_EQ(CommandLine::parse({"morvelin", "--check"}, "1.2").production, std::nullopt);
}

// Here the folder is the value of --new itself, not the free argument that other modes read as the
// production.
TEST(CommandLineTest, NewNamesTheFolderToWrite)
{
    const auto result = CommandLine::parse({"morvelin", "--new", "my démo"}, "1.2");
    EXPECT_EQ(result.action, Action::New);
    EXPECT_EQ(result.newFolder, "my démo");
    // The new folder must not also turn up as a production to play. A free argument next to --new
    // is refused, as a row of the refused table shows.
    EXPECT_EQ(result.production, std::nullopt);
}

// The JSON, the folder to write (the one argument, which is no production to play) and
// the media folder, as written, in any order.
TEST(CommandLineTest, ImportShadertoyNamesTheFileTheFolderAndTheMedia)
{
    // A row gives the three paths an import can name; the media folder is optional, and an empty
    // optional means --media was not given.
    struct Case
    {
        QStringList arguments;
        QString file;
        QString folder;
        std::optional<QString> media;
    };
    // The second row puts the folder first and the file last, to show that order does not matter.
    // The third needs both ways round a leading dash: the "=" form binds "-odd.json" to its
    // option, and "--" makes "-odd dir" a free argument.
    const Case cases[] = {
        {{"--import-shadertoy", "trails.json", "my démo"}, "trails.json", "my démo", std::nullopt},
        {{"../out", "--media", "/srv/shadertoy media", "--import-shadertoy=a b.json"}, "a b.json", "../out",
         "/srv/shadertoy media"},
        {{"--import-shadertoy=-odd.json", "--", "-odd dir"}, "-odd.json", "-odd dir", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = CommandLine::parse(QStringList{"morvelin"} + c.arguments, "1.2");
        EXPECT_EQ(result.action, Action::ImportShadertoy) << result.error.toStdString();
        EXPECT_EQ(result.importFile, c.file);
        EXPECT_EQ(result.importFolder, c.folder);
        // A missing --media must come back as an empty optional; an empty string would not equal
        // it.
        EXPECT_EQ(result.mediaFolder, c.media);
        // The free argument went to the import folder, so it must not be stored a second time as a
        // production.
        EXPECT_EQ(result.production, std::nullopt);
        EXPECT_EQ(result.exitStatus, 0);
    }
}

// Check needs no folder and no companion option to be accepted.
TEST(CommandLineTest, CheckAlone)
{
    const auto result = CommandLine::parse({"morvelin", "--check"}, "1.2");
    EXPECT_EQ(result.action, Action::Check);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.error.isEmpty());
}

// Asking for help is a success, so its text goes to the output with status 0, unlike a refusal,
// which fills the error.
TEST(CommandLineTest, HelpPrintsUsageAndExitsZero)
{
    // The loop variable's type turns the literals into QString, which the argument list and the
    // failure messages need. The same happens with the documented texts further down.
    for (const QString option : {"--help", "-h", "--help-all"}) {
        // Help wins over anything else given with it, even a bad value.
        const auto result = CommandLine::parse({"morvelin", "--size", "3x3", option}, "1.2");
        EXPECT_EQ(result.action, Action::Exit) << option.toStdString();
        EXPECT_EQ(result.exitStatus, 0);
        // "3x3" has odd sides and comes without --export, reasons to refuse it on its own, yet
        // neither may leave a trace in the error here.
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_TRUE(result.output.startsWith("Usage: ")) << result.output.toStdString();
        // Option names are matched together with their value placeholders, so renaming a
        // placeholder such as <WIDTHxHEIGHT> breaks this test even when the option still works.
        for (const QString documented : {"--export <file>", "--size <WIDTHxHEIGHT>", "--ssaa", "--frames <FIRST:END>",
                                         "--quality <N>", "0-51", "0-63",
                                         "frames/%05d.png", "--check", "--version", "--help", "[PRODUCTION]",
                                         "--new <dir>", "--import-shadertoy <file>", "--media <folder>",
                                         "--render-scale <N>"})
            EXPECT_TRUE(result.output.contains(documented)) << documented.toStdString();
    }
}

// The version is handed in by the caller, so a made-up text can be used and no build information
// is needed.
TEST(CommandLineTest, VersionPrintsTheProgramAndVersionText)
{
    const auto result = CommandLine::parse({"morvelin", "--version"}, "v1.4-2-g0c0ffee-dirty");
    EXPECT_EQ(result.action, Action::Exit);
    EXPECT_EQ(result.exitStatus, 0);
    // An exact match: the text is passed through uncut, suffixes included, and this output brings
    // its own newline, unlike the error line of a refusal.
    EXPECT_EQ(result.output, "morvelin v1.4-2-g0c0ffee-dirty\n");
    EXPECT_TRUE(result.error.isEmpty());
}

} // namespace
