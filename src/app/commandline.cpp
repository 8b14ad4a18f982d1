#include "app/commandline.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString SampleCounts[] = {"1", "4", "9", "16"};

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
    static const QRegularExpression digits("^[0-9]+$");
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!digits.match(text).hasMatch() || !ok)
        return std::nullopt;
    return value;
}

} // namespace

CommandLine::Result CommandLine::parse(const QStringList &arguments, const QString &version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows the production's launcher, or exports the production to a video "
                                     "file without it (and without any display).");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption exportOption("export", "Export the video to <file> (MP4) without the launcher.", "file");
    const QCommandLineOption sizeOption("size", "The video's size, both numbers even (default 1920x1080).",
                                        "WIDTHxHEIGHT");
    const QCommandLineOption ssaaOption("ssaa", "Samples per pixel: 1, 4, 9 or 16 (default 1).", "samples");
    const QCommandLineOption framesOption(
        "frames", "Export the frames FIRST to END-1, at 60 frames per second (default: every frame).", "FIRST:END");
    parser.addOptions({exportOption, sizeOption, ssaaOption, framesOption});

    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    Result result;
    if (parser.isSet(help) || parser.isSet("help-all")) {
        result.action = Action::Exit;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = Action::Exit;
        result.output = "morvelin " + version + "\n";
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError("unexpected argument \"" + parser.positionalArguments().constFirst() + "\"");

    if (!parser.isSet(exportOption)) {
        for (const QCommandLineOption &option : {sizeOption, ssaaOption, framesOption})
            if (parser.isSet(option))
                return usageError("--" + option.names().constFirst() + " needs --export");
        return result;
    }

    ExportRequest &request = result.request;
    request.output = parser.value(exportOption);
    if (request.output.isEmpty())
        return usageError("--export needs a file name");

    if (parser.isSet(sizeOption)) {
        const QString text = parser.value(sizeOption);
        const QStringList parts = text.split('x');
        const auto width = parts.size() == 2 ? number(parts[0]) : std::nullopt;
        const auto height = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        if (!width || !height)
            return usageError("--size \"" + text + "\" is not WIDTHxHEIGHT, such as 1920x1080");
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
        const QStringList parts = text.split(':');
        const auto first = parts.size() == 2 ? number(parts[0]) : std::nullopt;
        const auto end = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        if (!first || !end)
            return usageError("--frames \"" + text + "\" is not FIRST:END, such as 0:600");
        if (*end <= *first)
            return usageError("--frames \"" + text + "\" is empty: END must be greater than FIRST");
        request.firstFrame = *first;
        request.endFrame = *end;
    }

    result.action = Action::Export;
    return result;
}
