/*
 * Turns the argument list into a CommandLine::Result, working from the most exclusive request to
 * the least: the import, then help and version, --new, --check, the debug mode options, and last
 * an export or profile. Each stage either returns a finished result, returns through usageError,
 * or falls through with its option known to be absent or already stored, so later stages rely on
 * what earlier ones ruled out. Options that would have no effect in the chosen mode are refused
 * rather than ignored. Texts are checked for form here, while whether folders and files exist is
 * left to the caller.
 */
#include "app/commandline.h"

#include "video/exportformat.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Kept as text and compared as text, so "04" or "+4" is refused and the toInt() after a match
// cannot fail.
const QString SampleCounts[] = {"1", "4", "9", "16"};

// Builds a fresh Result, so nothing stored before the mistake was found reaches the caller. Qt's
// "Unknown option 'foo'." becomes: morvelin: Unknown option 'foo' (try "morvelin --help").
CommandLine::Result usageError(const QString &cause)
{
    CommandLine::Result result;
    result.action = CommandLine::Action::Exit;
    result.exitStatus = CommandLine::UsageErrorStatus;
    QString text = cause;
    // Qt's own messages end with a full stop; the hint follows in the same sentence.
    if (text.endsWith('.'))
        text.chop(1);
    result.error = "morvelin: " + text + " (try \"morvelin --help\")";
    return result;
}

// A whole non-negative decimal number that fits an int, or nothing.
std::optional<int> number(const QString &text)
{
    // toInt() alone would take a sign or surrounding spaces, so the pattern refuses "+5" and "-1".
    // The pattern alone would take 2147483648, which toInt() refuses through ok because it
    // overflows an int. Empty text fails both.
    static const QRegularExpression digits("^[0-9]+$");
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!digits.match(text).hasMatch() || !ok)
        return std::nullopt;
    return value;
}

// The --quality ranges of the formats that have one, for the help text.
QString qualityHelp()
{
    QStringList ranges;
    // Made-up names: only the extension matters, as it selects the format. Both formats must have
    // a quality range, since the optionals below are read without a test; mid(1) then drops the
    // "x" and leaves ".mp4" for the text.
    for (const char *name : {"x.mp4", "x.webm"}) {
        const auto format = ExportFormat::fromOutput(name);
        const auto quality = format->quality();
        ranges << QString("%1 %2-%3 (default %4) for %5")
                      .arg(QString::fromStdString(quality->name))
                      .arg(quality->lowest)
                      .arg(quality->highest)
                      .arg(quality->standard)
                      .arg(QString(name).mid(1));
    }
    return "Size against fidelity, lower is better: " + ranges.join(", ") +
           ". The other formats take none.";
}

} // namespace

// The order of the blocks is part of the behaviour: moving one changes which message a mixed
// command line gets, and some blocks leave out cases that an earlier one has already returned for.
// The answer depends on the arguments alone, so Main::run can parse once to choose the application
// object and again to print.
CommandLine::Result CommandLine::parse(const QStringList &arguments, const QString &version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Shows the launcher for the production in the folder PRODUCTION, or exports it to a video file without "
        "the launcher (and without any display). Without PRODUCTION, the installed production plays.");
    parser.addPositionalArgument("PRODUCTION", "The production's folder: its graphics.frag, music and other files.",
                                 "[PRODUCTION]");
    // This also registers --help-all, which the returned option does not cover; that is why it is
    // asked for by name further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption exportOption(
        "export",
        "Export the video to <file> without the launcher; its name chooses the format: .mp4 (H.264), .mov "
        "(ProRes 4444), .mkv (lossless FFV1), .webm (VP9), or numbered PNG images such as frames/%05d.png.",
        "file");
    const QCommandLineOption qualityOption("quality", qualityHelp(), "N");
    const QCommandLineOption sizeOption("size", "The video's size, both numbers even (default 1920x1080).",
                                        "WIDTHxHEIGHT");
    const QCommandLineOption ssaaOption("ssaa", "Samples per pixel: 1, 4, 9 or 16 (default 1).", "samples");
    const QCommandLineOption framesOption(
        "frames", "Export the frames FIRST to END-1, at 60 frames per second (default: every frame).", "FIRST:END");
    const QCommandLineOption profileOption(
        "profile", "Measure every frame's passes into <file> (CSV, with a plot beside it) without the launcher.",
        "file");
    const QCommandLineOption editorOption(
        "sync-editor",
        "Debug mode connects to the sync editor at HOST, port PORT (1338 without it), or to none with "
        "\"none\"; this run only. Without it, the launcher's choice (this machine, localhost:1338, at first).",
        "HOST[:PORT]|none");
    const QCommandLineOption renderScaleOption(
        "render-scale", "Debug mode draws the picture at 1/N of the window's pixels in each direction, N being 1, 2 "
                        "or 4 (default 1), and shows it scaled up: a smaller preview of a heavy shader. Exports "
                        "are never scaled.",
        "N");
    const QCommandLineOption checkOption(
        "check", "Check that the production will run (its shader, music, images, sync files and one frame), "
                 "without the launcher and without any display; one line per check.");
    const QCommandLineOption newOption(
        "new", "Write a starter production into the new folder <dir>: a commented shader with an included file, "
               "its sync track, music and images. Play it with: morvelin <dir>.",
        "dir");
    const QCommandLineOption importOption(
        "import-shadertoy",
        "Import the Shadertoy project <file> (its JSON, from the API or saved from the site) as a new production "
        "into the folder given as the one argument: morvelin --import-shadertoy shader.json DIR. It writes the "
        "passes, Common's code, the images and music found with --media, and renders a sound pass into "
        "track.wav. Play it with: morvelin DIR.",
        "file");
    const QCommandLineOption mediaOption(
        "media",
        "With --import-shadertoy: the folder holding Shadertoy's media files (textures, music) by their names; "
        "a file missing there gets a grey placeholder and a warning.",
        "folder");
    // Besides registering the options, this list drives the conflict loops of --import-shadertoy
    // and --new, so an option added here is refused by both without further work. --check has a
    // list of its own that must be extended by hand. Help and version stay out because they are
    // handled apart.
    const QList<QCommandLineOption> options = {exportOption,  profileOption, sizeOption,   ssaaOption,
                                               framesOption,  qualityOption, editorOption, checkOption,
                                               newOption,     importOption,  mediaOption,
                                               renderScaleOption};
    parser.addOptions(options);

    // parse() reports failure through its return value, where process() would print and end the
    // program itself. An unknown option or a missing value ends here even when --help is also
    // given.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    const QStringList folders = parser.positionalArguments();
    const bool asksHelp = parser.isSet(help) || parser.isSet("help-all");
    // Comes before the general folder checks because the import's argument is a folder to write,
    // not a production to play. With --help or --version the block is skipped, so those win over
    // the import.
    if (parser.isSet(importOption) && !asksHelp && !parser.isSet(versionOption)) {
        // Options are compared by their names because QCommandLineOption has no equality operator.
        // With several conflicts, the one named is the first in the list's order, not in the order
        // typed.
        for (const QCommandLineOption &option : options)
            if (option.names() != importOption.names() && option.names() != mediaOption.names() &&
                parser.isSet(option))
                return usageError("--import-shadertoy takes no other option than --media, not --" +
                                  option.names().constFirst());
        Result result;
        result.importFile = parser.value(importOption);
        if (result.importFile.isEmpty())
            return usageError("--import-shadertoy needs the project's file, as in --import-shadertoy FILE.json DIR");
        // The second test catches an argument given as "", which still counts as a positional
        // argument.
        if (folders.isEmpty() || folders[0].isEmpty())
            return usageError("--import-shadertoy needs the folder to write, as in --import-shadertoy FILE.json DIR");
        if (folders.size() > 1)
            return usageError("--import-shadertoy writes one folder and plays none, not \"" + folders[0] +
                              "\" and \"" + folders[1] + "\"");
        result.importFolder = folders[0];
        // Without --media the optional stays empty, which tells the importer that no folder was
        // given; an empty name is refused so that the two cannot be confused.
        if (parser.isSet(mediaOption)) {
            result.mediaFolder = parser.value(mediaOption);
            if (result.mediaFolder->isEmpty())
                return usageError("--media needs a folder name");
        }
        result.action = Action::ImportShadertoy;
        return result;
    }
    // An import without help or version has returned by now, so --media here has nothing to serve.
    if (parser.isSet(mediaOption) && !asksHelp && !parser.isSet(versionOption))
        return usageError("--media is for --import-shadertoy");
    if (folders.size() > 1)
        return usageError("one production folder at a time, not \"" + folders[0] + "\" and \"" + folders[1] +
                          "\"");
    // Runs before any output is made, so "--help demo" is an error rather than the help text. When
    // both are asked for, help is the one named here and the one answered below.
    if (!folders.isEmpty() && (asksHelp || parser.isSet(versionOption)))
        return usageError(QString(asksHelp ? "--help" : "--version") + " takes no production folder, not \"" +
                          folders[0] + "\"");

    Result result;
    if (!folders.isEmpty())
        result.production = folders[0];
    // No option's value has been examined yet, so "--help --size 3" still prints the help.
    if (asksHelp) {
        result.action = Action::Exit;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = Action::Exit;
        result.output = "morvelin " + version + "\n";
        return result;
    }
    // The folder is the option's own value, so a positional argument beside it, as in "--new demo
    // other", is one too many and is refused below.
    if (parser.isSet(newOption)) {
        for (const QCommandLineOption &option : options)
            if (option.names() != newOption.names() && parser.isSet(option))
                return usageError("--new takes no other option, not --" + option.names().constFirst());
        if (result.production)
            return usageError("--new makes its folder and plays none, not \"" + *result.production + "\"");
        result.newFolder = parser.value(newOption);
        if (result.newFolder.isEmpty())
            return usageError("--new needs a folder name");
        result.action = Action::New;
        return result;
    }

    // The list leaves out --new, --import-shadertoy and --media, since each of them has already
    // returned. A production folder is allowed and is already in the result.
    if (parser.isSet(checkOption)) {
        for (const QCommandLineOption &option :
             {exportOption, profileOption, sizeOption, ssaaOption, framesOption, qualityOption, editorOption,
              renderScaleOption})
            if (parser.isSet(option))
                return usageError("--check takes no other option, not --" + option.names().constFirst());
        result.action = Action::Check;
        return result;
    }

    if (parser.isSet(editorOption)) {
        const QString text = parser.value(editorOption);
        if (parser.isSet(exportOption) || parser.isSet(profileOption))
            return usageError("--sync-editor is for debug mode, not --export or --profile");
        result.syncEditorGiven = true;
        // The result starts with a default address, so "none" has to clear it; syncEditorGiven is
        // what tells this choice from an option that was not given. The word is matched exactly,
        // before it could be read as a host name.
        if (text == "none") {
            result.syncEditor.reset();
        } else {
            const auto address = SyncEditorAddress::parse(text);
            if (!address)
                return usageError("--sync-editor \"" + text +
                                  "\" is not HOST, HOST:PORT or none, such as localhost:1338");
            result.syncEditor = *address;
        }
    }

    if (parser.isSet(renderScaleOption)) {
        const QString text = parser.value(renderScaleOption);
        if (parser.isSet(exportOption) || parser.isSet(profileOption))
            return usageError("--render-scale is for debug mode, not --export or --profile: exports are never scaled");
        // The comparison is on the text, so "02" is refused and toInt() below cannot fail.
        if (text != "1" && text != "2" && text != "4")
            return usageError("--render-scale \"" + text + "\" is not one of 1, 2, 4");
        result.renderScale = text.toInt();
    }

    if (parser.isSet(exportOption) && parser.isSet(profileOption))
        return usageError("--export and --profile go one at a time");
    // These options only shape an export or profile. --quality has its own message because a
    // profile does not take it either.
    if (!parser.isSet(exportOption) && !parser.isSet(profileOption)) {
        for (const QCommandLineOption &option : {sizeOption, ssaaOption, framesOption})
            if (parser.isSet(option))
                return usageError("--" + option.names().constFirst() + " needs --export or --profile");
        if (parser.isSet(qualityOption))
            return usageError("--quality needs --export");
        // The action is still the default, ShowLauncher, with any debug mode choices stored above.
        return result;
    }

    // Exactly one of the two is set from here on, so this flag alone tells them apart.
    const bool profile = parser.isSet(profileOption);
    // A reference into the result: an option that is not given leaves the default of ExportRequest
    // in place.
    ExportRequest &request = result.request;
    request.output = parser.value(profile ? profileOption : exportOption);
    if (request.output.isEmpty())
        return usageError(profile ? "--profile needs a file name" : "--export needs a file name");
    if (profile && parser.isSet(qualityOption))
        return usageError("--quality is for --export, not --profile");
    // Only an export's name has to select a format; a profile's name is taken as it is.
    if (!profile) {
        const auto format = ExportFormat::fromOutput(request.output.toStdString());
        if (!format)
            return usageError("--export \"" + request.output + "\" names no format: the name must end in " +
                              QString::fromStdString(ExportFormat::acceptedNames()));
        if (parser.isSet(qualityOption)) {
            const QString text = parser.value(qualityOption);
            // Nine digits at most keep toInt() from overflowing: 999999999 fits an int. A sign is
            // let through so that "-5" is judged by checkQuality as a number out of range or not.
            // A format without a range skips this test and leaves the whole answer to
            // checkQuality.
            static const QRegularExpression whole("^[+-]?[0-9]{1,9}$");
            const auto range = format->quality();
            if (range && !whole.match(text).hasMatch())
                return usageError(QString("--quality \"%1\" is not a whole number in %2-%3")
                                      .arg(text)
                                      .arg(range->lowest)
                                      .arg(range->highest));
            // An empty string means the value is accepted; otherwise it is the message to show.
            const std::string refused = format->checkQuality(text.toInt());
            if (!refused.empty())
                return usageError(QString::fromStdString(refused));
            request.quality = text.toInt();
        }
    }

    if (parser.isSet(sizeOption)) {
        const QString text = parser.value(sizeOption);
        // The count of parts is tested before either is read: "1920" gives one part and "1x2x3"
        // three, and both are refused, as is "1920X1080" with its capital letter. "x1080" gives
        // two parts, but the empty one fails in number().
        const QStringList parts = text.split('x');
        const auto width = parts.size() == 2 ? number(parts[0]) : std::nullopt;
        const auto height = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        if (!width || !height)
            return usageError("--size \"" + text + "\" is not WIDTHxHEIGHT, such as 1920x1080");
        // number() has already refused negative text, so the sign test catches zero. 1921x1080
        // fails on its odd width.
        if (*width <= 0 || *height <= 0 || *width % 2 != 0 || *height % 2 != 0)
            return usageError("--size \"" + text + "\" must be even and positive in both directions");
        request.width = *width;
        request.height = *height;
    }

    if (parser.isSet(ssaaOption)) {
        const QString text = parser.value(ssaaOption);
        if (std::find(std::begin(SampleCounts), std::end(SampleCounts), text) == std::end(SampleCounts))
            return usageError("--ssaa \"" + text + "\" is not one of 1, 4, 9, 16");
        request.superSampling = text.toInt();
    }

    if (parser.isSet(framesOption)) {
        const QString text = parser.value(framesOption);
        // Both ends must be written: ":600" and "0:" split into two parts, one of them empty,
        // which number() refuses.
        const QStringList parts = text.split(':');
        const auto first = parts.size() == 2 ? number(parts[0]) : std::nullopt;
        const auto end = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        if (!first || !end)
            return usageError("--frames \"" + text + "\" is not FIRST:END, such as 0:600");
        // END is not included, so 0:600 is the 600 frames 0 to 599, ten seconds at 60 per second,
        // and 600:600 would hold none. Whether FIRST lies within the music cannot be told here;
        // Main::_startHeadless tests it once the track is loaded.
        if (*end <= *first)
            return usageError("--frames \"" + text + "\" is empty: END must be greater than FIRST");
        request.firstFrame = *first;
        request.endFrame = *end;
    }

    // Set last, when every given option has passed its checks.
    result.action = profile ? Action::Profile : Action::Export;
    return result;
}
