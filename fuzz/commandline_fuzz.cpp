// The command line, split from the input at its NUL bytes into the arguments after the
// program's name. Every answer is one the entry point can act on: a usage error is an
// exit with status 2 and a line naming the program; an export names a format the
// exporter writes, an even positive size, a sample count it takes, a range that is not
// empty and a quality the format takes; the other modes have the names they need.

#include "app/commandline.h"
#include "video/exportformat.h"
#include "scratchfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments = {"morvelin"};
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!input.isEmpty())
        for (const QByteArray &argument : input.split('\0'))
            arguments.append(QString::fromUtf8(argument));

    using Action = CommandLine::Action;
    const CommandLine::Result result = CommandLine::parse(arguments, "1.0");
    if (!result.error.isEmpty()) {
        FUZZ_ASSERT(result.action == Action::Exit && result.exitStatus == CommandLine::UsageErrorStatus);
        FUZZ_ASSERT(result.error.startsWith("morvelin: ") && result.error.endsWith("(try \"morvelin --help\")"));
        FUZZ_ASSERT(result.output.isEmpty());
        return 0;
    }
    FUZZ_ASSERT(result.exitStatus == 0);
    switch (result.action) {
    case Action::Exit:
        FUZZ_ASSERT(result.output.endsWith('\n'));
        break;
    case Action::Export: {
        const ExportRequest &request = result.request;
        const auto format = ExportFormat::fromOutput(request.output.toStdString());
        FUZZ_ASSERT(format.has_value());
        FUZZ_ASSERT(request.width > 0 && request.height > 0 && request.width % 2 == 0 && request.height % 2 == 0);
        FUZZ_ASSERT(request.superSampling == 1 || request.superSampling == 4 || request.superSampling == 9 ||
                    request.superSampling == 16);
        FUZZ_ASSERT(request.firstFrame >= 0 && (!request.endFrame || *request.endFrame > request.firstFrame));
        if (request.quality)
            FUZZ_ASSERT(format->checkQuality(*request.quality).empty());
        break;
    }
    case Action::Profile:
        FUZZ_ASSERT(!result.request.output.isEmpty() && !result.request.quality);
        break;
    case Action::New:
        FUZZ_ASSERT(!result.newFolder.isEmpty() && !result.production);
        break;
    case Action::ImportShadertoy:
        FUZZ_ASSERT(!result.importFile.isEmpty() && !result.importFolder.isEmpty());
        break;
    case Action::ShowLauncher:
    case Action::Check:
        break;
    }
    // An editor is none only when the command line said so; an address read back from its
    // text is the same address.
    FUZZ_ASSERT(result.syncEditor || result.syncEditorGiven);
    if (result.syncEditor) {
        FUZZ_ASSERT(!result.syncEditor->host.isEmpty());
        FUZZ_ASSERT(SyncEditorAddress::parse(result.syncEditor->text()) == result.syncEditor);
    }
    return 0;
}
