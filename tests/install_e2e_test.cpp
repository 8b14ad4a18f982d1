#include "debug/errorscreen.h"
#include "support/xdisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

struct Result {
    int code = -1;
    QString output;
};

Result run(const QString &program, const QStringList &arguments, const QString &folder = {}, int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString readFile(const std::filesystem::path &file)
{
    std::ifstream stream(file);
    return QString::fromStdString(std::string(std::istreambuf_iterator<char>(stream), {})).trimmed();
}

// Starts an installed program from a folder that is not its own, sees its launcher, opens
// the About box of debug mode and closes everything again.
void expectStartsAnywhere(const QString &executable)
{
    QTemporaryDir elsewhere;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SDL_AUDIODRIVER", "dummy");
    // Fresh settings: the launcher would otherwise open as an earlier run left it.
    environment.insert("XDG_CONFIG_HOME", elsewhere.filePath("config"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(elsewhere.path());
    program.start(executable, {});
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher) << program.readAllStandardError().toStdString();
    XDisplay::key(*launcher, "alt+d");
    XDisplay::key(*launcher, "alt+w");
    XDisplay::key(*launcher, "alt+s");
    const auto control = XDisplay::waitForWindow("^Morvelin - Control$");
    ASSERT_TRUE(control) << program.readAllStandardError().toStdString();
    // The control window stays disabled while the production loads (seconds, on a
    // software renderer): F1 is pressed again until the About box answers.
    std::optional<XDisplay::Window> about;
    for (int attempt = 0; attempt < 60 && !about; ++attempt) {
        XDisplay::raise(*control);
        XDisplay::key(*control, "F1");
        about = XDisplay::waitForWindow("^About Morvelin\\.\\.\\.$", 1000);
    }
    ASSERT_TRUE(about);
    // On a busy machine a key may reach the box before it takes the focus, and an F1 of
    // an earlier attempt may still open a second box: Return until no About box is left.
    for (int attempt = 0; attempt < 20 && about; ++attempt) {
        XDisplay::key(*about, "Return");
        if (XDisplay::waitForWindowGone(*about, 2000))
            about = XDisplay::waitForWindow("^About Morvelin\\.\\.\\.$", 1000);
    }
    ASSERT_FALSE(about) << "the About box does not close";
    XDisplay::close(*control);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

TEST(InstallEndToEnd, InstalledProgramFindsItsResourcesAndFrozenVersion)
{
    QTemporaryDir prefix;
    const Result install = run("cmake", {"--install", MORVELIN_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();

    const std::filesystem::path root = prefix.path().toStdString();
    for (const char *file : {"bin/morvelin", "share/morvelin/graphics.frag", "share/morvelin/passes.ini",
                             "share/morvelin/scene.glsl", "share/morvelin/selector.ui",
                             "share/morvelin/controlwindow.ui", "share/morvelin/track.mp3",
                             "share/morvelin/pallisto.ico", "share/morvelin/textures/credits.png",
                             "share/morvelin/textures/outline.png", "share/applications/morvelin.desktop",
                             "share/icons/hicolor/48x48/apps/morvelin.png",
                             "share/icons/hicolor/256x256/apps/morvelin.png", "share/man/man1/morvelin.1.gz",
                             "share/metainfo/invalid.morvelin.morvelin.metainfo.xml",
                             "share/doc/morvelin/copyright", "share/doc/morvelin/changelog.gz"})
        EXPECT_TRUE(std::filesystem::exists(root / file)) << file;
    // The font is Debian's (fonts-firacode), not a copy of our own.
    EXPECT_FALSE(std::filesystem::exists(root / "share/morvelin/FiraCode-Regular.ttf"));
    EXPECT_TRUE(std::filesystem::exists(ErrorScreen::fontPath())) << ErrorScreen::fontPath();

    // The frozen text is this checkout's description.
    const Result describe = run("git", {"describe", "--tags", "--always", "--dirty"}, MORVELIN_SOURCE_DIR);
    ASSERT_EQ(describe.code, 0) << describe.output.toStdString();
    EXPECT_EQ(readFile(root / "share/morvelin/generated_version"), describe.output.trimmed());

    expectStartsAnywhere(QString::fromStdString((root / "bin/morvelin").string()));
}

// Every entry under folder with its size and time of change: what "nothing written there" compares.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> snapshot(const std::filesystem::path &folder)
{
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entries;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    return entries;
}

// An installed program whose share folder is read-only makes a production in a folder of
// the user's and plays it from there; it writes nothing into its own folder.
TEST(InstallEndToEnd, InstalledProgramPlaysTheUsersProductionAndLeavesItsOwnFolderAlone)
{
    QTemporaryDir prefix;
    const Result install = run("cmake", {"--install", MORVELIN_BINARY_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.code, 0) << install.output.toStdString();
    const std::filesystem::path root = prefix.path().toStdString();
    const std::filesystem::path share = root / "share/morvelin";
    using std::filesystem::perms;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(share))
        std::filesystem::permissions(entry.path(), perms::owner_write | perms::group_write | perms::others_write,
                                     std::filesystem::perm_options::remove);
    std::filesystem::permissions(share, perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    const auto before = snapshot(share);

    QTemporaryDir home;
    const QString production = home.filePath("Mes démos/première");
    const QString executable = QString::fromStdString((root / "bin/morvelin").string());
    const Result made = run(executable, {"--new", production}, home.path());
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    // The copies of the installed files are the user's to change.
    const auto mode = std::filesystem::status(production.toStdString() + "/textures/credits.png").permissions();
    EXPECT_NE(mode & perms::owner_write, perms::none);

    const Result checked = run(executable, {"--check", production}, home.path());
    EXPECT_EQ(checked.code, 0) << checked.output.toStdString();
    const Result exported =
        run(executable, {"--export", "clip.mkv", "--size", "64x36", "--frames", "0:3", production}, home.path());
    EXPECT_EQ(exported.code, 0) << exported.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath("clip.mkv")));

    EXPECT_EQ(snapshot(share), before) << "the program wrote into its own folder";
    // QTemporaryDir removes what it can: the folders' write permission comes back first.
    std::filesystem::permissions(share, perms::owner_write, std::filesystem::perm_options::add);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(share))
        if (entry.is_directory())
            std::filesystem::permissions(entry.path(), perms::owner_write, std::filesystem::perm_options::add);
}

// The package as Debian's own tools judge it: lintian without an error or a warning, the
// AppStream metadata and the desktop entry valid, the manual page where man finds it.
TEST(InstallEndToEnd, DebianPackagePassesItsValidatorsNamesItsDependenciesAndRuns)
{
    QTemporaryDir packages;
    const Result pack = run("cpack", {"-G", "DEB", "-B", packages.path()}, MORVELIN_BINARY_DIR);
    ASSERT_EQ(pack.code, 0) << pack.output.toStdString();
    const QStringList found = QDir(packages.path()).entryList({"*.deb"});
    ASSERT_EQ(found.size(), 1) << pack.output.toStdString();
    const QString package = packages.filePath(found.first());

    const Result lintian = run("lintian", {"--fail-on", "error,warning", package});
    EXPECT_EQ(lintian.code, 0) << lintian.output.toStdString();
    for (const QString &line : lintian.output.split('\n', Qt::SkipEmptyParts))
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line.toStdString();

    const Result depends = run("dpkg-deb", {"--field", package, "Depends"});
    ASSERT_EQ(depends.code, 0);
    for (const char *dependency : {"libqt6widgets6", "libsdl2-2.0-0", "libsdl2-mixer", "libsdl2-ttf", "libsdl2-image",
                                   "libgit2", "libepoxy0", "libsndfile1", "libmpg123-0", "ffmpeg", "fonts-firacode"})
        EXPECT_TRUE(depends.output.contains(dependency)) << dependency << " missing from: " << depends.output.toStdString();

    QTemporaryDir unpacked;
    ASSERT_EQ(run("dpkg-deb", {"--extract", package, unpacked.path()}).code, 0);
    const Result metainfo = run("appstreamcli", {"validate", "--no-net", "--pedantic",
        unpacked.filePath("usr/share/metainfo/invalid.morvelin.morvelin.metainfo.xml")});
    EXPECT_EQ(metainfo.code, 0) << metainfo.output.toStdString();
    const Result desktop = run("desktop-file-validate", {unpacked.filePath("usr/share/applications/morvelin.desktop")});
    EXPECT_EQ(desktop.code, 0) << desktop.output.toStdString();
    EXPECT_EQ(desktop.output.trimmed(), "") << desktop.output.toStdString();
    const Result manual = run("man", {"--manpath", unpacked.filePath("usr/share/man"), "--where", "morvelin"});
    EXPECT_EQ(manual.code, 0) << manual.output.toStdString();
    EXPECT_EQ(manual.output.trimmed(), unpacked.filePath("usr/share/man/man1/morvelin.1.gz"));

    expectStartsAnywhere(unpacked.filePath("usr/bin/morvelin"));
}

} // namespace
