#pragma once

#include "sync/synceditoraddress.h"

#include <QString>
#include <QStringList>

#include <optional>

// What an export (or a profile) started from the command line asks for.
struct ExportRequest
{
    QString output;                  // --export FILE, or --profile FILE.csv
    int width = 1920, height = 1080; // --size WIDTHxHEIGHT, both even and positive
    int superSampling = 1;           // --ssaa 1|4|9|16
    int firstFrame = 0;              // --frames FIRST:END
    std::optional<int> endFrame;     // none: to the end of the music
    std::optional<int> quality;      // --quality N, in the range of the output's format
};

// The program's command line, read with QCommandLineParser into what the entry point is
// to do: show the launcher, export, profile or check a production without it, write a new
// production or import one from Shadertoy, or end at once (help, version, a usage error).
// Every mode takes the production folder as its one argument; without it the installed
// production plays. An import's one argument is the folder it writes. It only parses: it
// prints nothing and never exits, so the entry point decides how the texts reach the user
// and a test can check every answer from plain inputs.
class CommandLine
{
public:
    enum class Action { ShowLauncher, Export, Profile, Check, New, ImportShadertoy, Exit };

    struct Result
    {
        Action action = Action::ShowLauncher;
        ExportRequest request;
        // --sync-editor HOST[:PORT] for debug mode, or none (--sync-editor none) for no
        // editor at all. Only when syncEditorGiven does it replace the launcher's own
        // choice (remembered from the last run, the editor on this machine at first).
        std::optional<SyncEditorAddress> syncEditor = SyncEditorAddress();
        bool syncEditorGiven = false;
        // --render-scale N: debug mode draws at 1/N of the window's pixels (1, 2 or 4). Only
        // when given does it replace the launcher's choice, for this run.
        std::optional<int> renderScale;
        // The production folder as given; none plays the installed production.
        std::optional<QString> production;
        // --new DIR: the folder to write a starter production into.
        QString newFolder;
        // --import-shadertoy FILE DIR [--media FOLDER]: the project's JSON, the folder to
        // write its production into, and where Shadertoy's media files are.
        QString importFile;
        QString importFolder;
        std::optional<QString> mediaFolder;
        int exitStatus = 0;
        // Text for standard output (usage, version), ending with a newline.
        QString output;
        // One line for standard error, starting with the program's name, without a newline.
        QString error;
    };

    // The status of a usage error, as command-line tools use it.
    static constexpr int UsageErrorStatus = 2;

    // arguments as QCoreApplication::arguments() gives them: the program first.
    static Result parse(const QStringList &arguments, const QString &version);
};
