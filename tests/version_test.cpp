// Version against real repositories made with the git command in a temporary folder.
// The expected texts are checked both by their form and against git's own describe.

#include "common/resourcedirectory.h"
#include "app/version.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// Replaces the whole content and creates the folders above the file. A failed write throws, so a
// test does not go on with a half-made setup.
void writeFile(const fs::path &file, const std::string &content)
{
    fs::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << content;
    if (!stream)
        throw std::runtime_error(file.string() + ": cannot write");
}

// A file that cannot be opened reads as an empty text. Line breaks are kept, so callers compare
// them too.
std::string readFile(const fs::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Runs git in a folder with a fixed identity, so the user's configuration plays no part.
QString git(const fs::path &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    auto environment = QProcessEnvironment::systemEnvironment();
    // With the system and global configuration shut out, what git does depends only on the
    // repository and the options below.
    environment.insert("GIT_CONFIG_NOSYSTEM", "1");
    environment.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    process.setProcessEnvironment(environment);
    // These options must stand before the subcommand, where git takes them for one run. Name and
    // email are needed because commits and annotated tags fail without an identity.
    const QStringList identity{"-c", "user.name=Morvelin Test", "-c", "user.email=test@morvelin.invalid",
                               "-c", "init.defaultBranch=main", "-c", "commit.gpgsign=false",
                               "-c", "tag.gpgsign=false"};
    process.start("git", identity + arguments);
    // A git that cannot be started also ends here, since waitForFinished then returns false, as it
    // does after 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("git " + arguments.join(' ').toStdString() + " failed: " +
                                 process.readAllStandardError().toStdString());
    // Trimming drops the line break that ends git's output, so the text can be compared directly
    // with describe() or joined into an expected one.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Gives each test a fresh temporary checkout folder with the program's resource folder inside it.
// No repository exists until a test calls init(), which lets the cases without one use the same
// fixture.
class VersionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written under
        // an invalid path.
        ASSERT_TRUE(_temporary.isValid());
        _root = fs::path(_temporary.path().toStdString());
        _repository = _root / "checkout";
        _resources = _repository / "resources";
        fs::create_directories(_resources);
        ResourceDirectory::setPath(_resources);
    }

    // The resource path is set through a static call and outlives the fixture, while the temporary
    // folder is deleted with it. Resetting it keeps later tests from being pointed at a folder
    // that is gone.
    void TearDown() override { ResourceDirectory::setPath({}); }

    void init() { git(_repository, {"init", "-q"}); }

    // Commits a change to a tracked file of the resource folder.
    void commit(const std::string &message)
    {
        // The message is also the file's content, so commits in a row need different messages:
        // with the same one, git would find nothing to commit and git() would throw.
        writeFile(_resources / "graphics.frag", "// " + message + "\n");
        git(_repository, {"add", "-A"});
        git(_repository, {"commit", "-q", "-m", QString::fromStdString(message)});
    }

    // Seven is the minimum length; git lengthens the id if seven digits are ambiguous in the
    // repository.
    QString shortId(const fs::path &folder) { return git(folder, {"rev-parse", "--short=7", "HEAD"}); }
    // --tags admits lightweight tags, --always falls back to the bare id when no tag is reachable,
    // and --dirty marks changes to tracked files.
    QString gitDescribe(const fs::path &folder) { return git(folder, {"describe", "--tags", "--always", "--dirty"}); }

    QTemporaryDir _temporary;
    // The checkout is one level below the root, so tests can put linked work trees, build folders
    // and installed copies beside it, outside the repository.
    fs::path _root;
    fs::path _repository;
    fs::path _resources;
};

TEST_F(VersionTest, TaggedCommitGivesTheTagAlone)
{
    init();
    commit("first");
    git(_repository, {"tag", "v1.0"});

    Version version;
    ASSERT_TRUE(version.hasRepository());
    // Both sides are made canonical because the temporary folder may itself be reached through a
    // symbolic link, and the same place could then be spelled in two ways.
    EXPECT_EQ(fs::weakly_canonical(*version.repositoryPath()), fs::weakly_canonical(_repository / ".git"));
    EXPECT_EQ(version.describe(), "v1.0");
    EXPECT_EQ(version.describe(), gitDescribe(_repository));
}

TEST_F(VersionTest, CommitsAfterALightweightTagAreCounted)
{
    init();
    commit("first");
    git(_repository, {"tag", "v1.0"});
    commit("second");
    commit("third");

    const QString text = Version().describe();
    // Two commits lie after the tag, which gives "v1.0-2-g" and the id. The "g" belongs to git's
    // format and not to the id.
    EXPECT_EQ(text, "v1.0-2-g" + shortId(_repository));
    EXPECT_EQ(text, gitDescribe(_repository));
}

TEST_F(VersionTest, AnnotatedTagsCountToo)
{
    init();
    commit("first");
    git(_repository, {"tag", "v0.9"});
    commit("second");
    git(_repository, {"tag", "-a", "v1.0", "-m", "release"});
    EXPECT_EQ(Version().describe(), "v1.0");

    // Both tags are now reachable, v0.9 two commits back and v1.0 one. The nearer one names the
    // version.
    commit("third");
    const QString text = Version().describe();
    EXPECT_EQ(text, "v1.0-1-g" + shortId(_repository));
    EXPECT_EQ(text, gitDescribe(_repository));
}

TEST_F(VersionTest, WithoutATagTheAbbreviatedIdStands)
{
    init();
    commit("first");
    commit("second");

    const QString text = Version().describe();
    // Without a tag the id stands bare, with no "g" before it.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{7}$").match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(text, shortId(_repository));
    EXPECT_EQ(text, gitDescribe(_repository));
}

TEST_F(VersionTest, UncommittedChangesMarkTheTreeDirty)
{
    init();
    commit("first");
    git(_repository, {"tag", "v1.0"});
    // A file git does not track is not a change; the packaging step's own file is one.
    writeFile(_resources / "untracked.txt", "scratch\n");
    EXPECT_EQ(Version().describe(), "v1.0");

    writeFile(_resources / "graphics.frag", "// edited\n");
    EXPECT_EQ(Version().describe(), "v1.0-dirty");
    EXPECT_EQ(Version().describe(), gitDescribe(_repository));

    // Without its only tag the commit falls back to the id, and the dirty mark must survive that
    // change of form.
    git(_repository, {"tag", "-d", "v1.0"});
    EXPECT_EQ(Version().describe(), shortId(_repository) + "-dirty");

    // A staged change counts as well.
    git(_repository, {"add", "-A"});
    // After the add, the file on disk equals the index and only the index differs from HEAD.
    // Comparing just the disk with the index would miss this change.
    EXPECT_EQ(Version().describe(), shortId(_repository) + "-dirty");
}

TEST_F(VersionTest, LinkedWorkTreeIsDescribedThroughItsGitFile)
{
    init();
    commit("first");
    git(_repository, {"tag", "v1.0"});
    const fs::path linked = _root / "linked";
    // The new branch starts at the tagged commit. In a linked work tree ".git" is a file that
    // points into the main repository, not a folder.
    git(_repository, {"worktree", "add", "-q", "-b", "side", QString::fromStdString(linked.string())});
    ResourceDirectory::setPath(linked / "resources");
    writeFile(linked / "resources" / "graphics.frag", "// on the side\n");
    // The commit moves only the side branch, so the linked tree is one commit past v1.0 while the
    // main checkout still stands on the tag. Reading the wrong HEAD would give plain "v1.0".
    git(linked, {"commit", "-q", "-am", "side"});

    Version version;
    ASSERT_TRUE(version.hasRepository());
    EXPECT_EQ(fs::weakly_canonical(*version.repositoryPath()), fs::weakly_canonical(linked / ".git"));
    EXPECT_TRUE(fs::is_regular_file(*version.repositoryPath()));
    EXPECT_EQ(version.describe(), "v1.0-1-g" + shortId(linked));
    EXPECT_EQ(version.describe(), gitDescribe(linked));
}

TEST_F(VersionTest, ResourceFolderReachedThroughALinkDescribesTheCheckoutItPointsInto)
{
    init();
    commit("first");
    git(_repository, {"tag", "v3.1"});
    const fs::path build = _root / "build";
    fs::create_directories(build);
    // Neither the build folder nor the root above it holds a ".git", so the repository can be
    // found only by following the link to its target.
    fs::create_directory_symlink(_resources, build / "resources");
    ResourceDirectory::setPath(build / "resources");

    EXPECT_EQ(Version().describe(), "v3.1");
}

TEST_F(VersionTest, RepositoryWinsOverTheVersionFile)
{
    init();
    commit("first");
    git(_repository, {"tag", "v1.0"});
    // The text differs from the tag to show which source answered. The file is untracked, so it
    // adds no "-dirty".
    writeFile(_resources / Version::VersionModuleName, "frozen-9.9\n");

    Version version;
    EXPECT_TRUE(version.hasRepository());
    ASSERT_TRUE(version.hasVersionModule());
    EXPECT_EQ(*version.versionModule(), "frozen-9.9");
    EXPECT_EQ(version.describe(), "v1.0");
}

TEST_F(VersionTest, NeitherRepositoryNorFileGivesNovcs)
{
    Version version;
    EXPECT_FALSE(version.hasRepository());
    EXPECT_FALSE(version.hasVersionModule());
    EXPECT_EQ(version.describe(), "novcs");
}

// A ".git" that cannot be described must neither throw nor stop start-up: the
// version file answers, and without one the text is "novcs".
struct BrokenRepository
{
    const char *name;
    // A plain function pointer, so the lambdas given below cannot capture anything; the checkout's
    // path reaches them as the argument.
    void (*make)(const fs::path &checkout);
};

class BrokenRepositoryTest : public VersionTest, public testing::WithParamInterface<BrokenRepository>
{
};

TEST_P(BrokenRepositoryTest, FallsBackToTheVersionFileThenNovcs)
{
    GetParam().make(_repository);
    {
        // The optional lets the constructor run inside the no-throw check while the object stays
        // alive for the checks after it.
        std::optional<Version> version;
        ASSERT_NO_THROW(version.emplace());
        // A ".git" that is merely present counts as a repository. Only describe() finds out that
        // it is unusable.
        EXPECT_TRUE(version->hasRepository());
        QString text;
        ASSERT_NO_THROW(text = version->describe());
        EXPECT_EQ(text, "novcs");
    }
    writeFile(_resources / Version::VersionModuleName, "v7.0-3-gabcdef0\n");
    EXPECT_EQ(Version().describe(), "v7.0-3-gabcdef0");
}

// The first case is a valid repository with no commit, so there is no HEAD to describe. The names
// become part of the test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Broken, BrokenRepositoryTest,
    testing::Values(
        BrokenRepository{"EmptyRepository", [](const fs::path &checkout) { git(checkout, {"init", "-q"}); }},
        BrokenRepository{"GarbageGitFile",
                         [](const fs::path &checkout) { writeFile(checkout / ".git", "this is not a repository\n"); }},
        BrokenRepository{"GitFilePointingNowhere",
                         [](const fs::path &checkout) { writeFile(checkout / ".git", "gitdir: /nonexistent/x\n"); }},
        BrokenRepository{"EmptyGitFolder", [](const fs::path &checkout) { fs::create_directory(checkout / ".git"); }}),
    [](const testing::TestParamInfo<BrokenRepository> &info) { return std::string(info.param.name); });

TEST_F(VersionTest, GeneratedFileIsReadBackByACopyWithoutTheRepository)
{
    init();
    commit("first");
    git(_repository, {"tag", "v2.0"});
    commit("second");
    const QString expected = "v2.0-1-g" + shortId(_repository);

    const fs::path installed = _root / "installed";
    fs::create_directories(installed);
    // An older file is already in place, so the exact comparison below also proves that generating
    // replaces it instead of appending.
    writeFile(installed / Version::VersionModuleName, "stale\n");
    Version().generateVersionModule(installed);
    EXPECT_EQ(readFile(installed / Version::VersionModuleName), expected.toStdString() + "\n");

    // From here the resource folder lies outside the checkout, and the generated file alone can
    // supply the text.
    ResourceDirectory::setPath(installed);
    Version copy;
    EXPECT_FALSE(copy.hasRepository());
    ASSERT_TRUE(copy.hasVersionModule());
    EXPECT_EQ(*copy.versionModule(), expected);
    EXPECT_EQ(copy.describe(), expected);
}

TEST_F(VersionTest, GeneratingIntoAMissingFolderNamesTheFile)
{
    const fs::path missing = _root / "missing";
    try {
        // The target folder is not created on demand; the call must throw, and the message must
        // hold the full path of the file.
        Version().generateVersionModule(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find((missing / Version::VersionModuleName).string()), std::string::npos)
            << error.what();
    }
}

TEST_F(VersionTest, MalformedOrUnreadableVersionFilesAreIgnored)
{
    const fs::path file = _resources / Version::VersionModuleName;
    // The NUL case passes its length of 7 explicitly. Built from the bare literal, the string
    // would end at the NUL and be "v1.0", which is a valid text.
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"only a line break", "\n"},
        {"two lines", "v1.0\nv2.0\n"},
        {"a NUL byte", std::string("v1.0\0x\n", 7)},
        {"not UTF-8", "v1.0\xff\xfe\n"},
        {"far too long", std::string(4096, 'v') + "\n"},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        writeFile(file, content);
        Version version;
        EXPECT_FALSE(version.hasVersionModule());
        EXPECT_EQ(version.describe(), "novcs");
    }

    // A text without its line break is still the text.
    writeFile(file, "v1.0");
    EXPECT_EQ(Version().describe(), "v1.0");

    // The file must go before a folder can take its name. Opening a folder as the version file
    // must count as having none.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(Version().hasVersionModule());
    EXPECT_EQ(Version().describe(), "novcs");
}

} // namespace
