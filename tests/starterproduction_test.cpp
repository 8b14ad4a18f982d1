// The starter production: what it writes plays and passes every check, its picture follows
// the time, its sync track and the music; a folder that is not new or empty, or cannot be
// made, is refused with nothing changed, a write that fails leaves nothing behind, and the
// files take the user's umask whatever the permissions of the files they come from.

#include "app/starterproduction.h"

#include "check/productioncheck.h"
#include "common/production.h"
#include "render/fixedgraph.h"
#include "common/resourcedirectory.h"
#include "common/textfile.h"
#include "music/track.h"
#include "render/offscreencontext.h"
#include "render/pipeline.h"
#include "sync/syncstore.h"
#include "sync/synctracks.h"
#include "support/testenvironment.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Interpolation = SyncTrack::Interpolation;

// Spaces and letters outside ASCII, as a person names a folder.
const std::string FolderName = "Ma démo n°1 — été";

const fs::path SourceResources = MORVELIN_SOURCE_RESOURCES;

void writeFile(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every entry under folder, by its relative path: a folder as "/", a file as its bytes.
std::map<std::string, std::string> contents(const fs::path &folder)
{
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        found[name] = entry.is_directory() ? "/" : readTextFile(entry.path());
    }
    return found;
}

// The error write() throws for folder; empty when it throws none.
std::string writeError(const fs::path &folder)
{
    try {
        StarterProduction::write(folder);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

std::string quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

// The process may write files of at most limit bytes while it lives: a write past it fails
// with EFBIG (its signal ignored), in any file and for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &_previous);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = _previous;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit _previous{};
    void (*_handler)(int) = nullptr;
};

// Each case works in a scratch folder of its own, with the source tree's resources unless
// it makes its own.
class StarterProductionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    void SetUp() override
    {
        ResourceDirectory::setPath(SourceResources);
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        _root = TestEnvironment::scratch() / test;
        fs::remove_all(_root);
        fs::create_directories(_root);
    }

    void TearDown() override
    {
        // Read-only folders are made writable again, for the scratch folder's removal.
        for (const fs::path &folder : _readOnly) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
            for (const auto &entry : fs::recursive_directory_iterator(folder))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        ResourceDirectory::setPath({});
    }

    // A resource directory of the test's own whose files are bytes, copied and never read
    // as what their names say: the starter's text files, the music under musicName and the
    // two images, the outline of outlineSize bytes.
    fs::path fakeResources(const std::string &musicName, std::size_t outlineSize = 100)
    {
        const fs::path resources = _root / "resources";
        for (const char *name : {"graphics.frag", "palette.glsl", "production.ini", "sync.rocket"})
            writeFile(resources / "starter" / name, std::string("the resources' ") + name + "\n");
        writeFile(resources / musicName, "the resources' music\n");
        writeFile(resources / "textures/credits.png", "the resources' credits\n");
        writeFile(resources / "textures/outline.png", std::string(outlineSize, 'o'));
        ResourceDirectory::setPath(resources);
        return resources;
    }

    void makeReadOnly(const fs::path &folder)
    {
        _readOnly.push_back(folder);
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
        fs::permissions(folder, fs::perms(0555));
    }

    fs::path _root;
    std::vector<fs::path> _readOnly;
};

TEST_F(StarterProductionTest, WritesAProductionThatPassesEveryCheck)
{
    // Into a new folder whose parent is missing too.
    const fs::path folder = _root / "productions" / FolderName;
    StarterProduction::write(folder);

    const Production production(folder);
    EXPECT_EQ(production.problem(), "");
    // production.ini leaves the title to the folder's name.
    EXPECT_EQ(production.title(), FolderName);
    EXPECT_EQ(readTextFile(production.music()), readTextFile(Production::installed().music()));
    EXPECT_EQ(production.music().filename(), Production::installed().music().filename());
    for (const FixedGraph::Image &image : FixedGraph::Images)
        EXPECT_EQ(readTextFile(production.file(image.file)), readTextFile(Production::installed().file(image.file)))
            << image.file;
    for (const char *name : {"graphics.frag", "palette.glsl", "production.ini", "sync.rocket"})
        EXPECT_EQ(readTextFile(production.file(name)), readTextFile(SourceResources / "starter" / name)) << name;

    std::ostringstream report;
    EXPECT_TRUE(ProductionCheck(production, report).run()) << report.str();
    // The tempo of the music, the shader with the file it includes, one sync track in use.
    EXPECT_NE(report.str().find("production.ini: 122.0 bpm, 8 rows a beat"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("graphics.frag builds with 1 included file"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("1 reads a sync track"), std::string::npos) << report.str();
}

TEST_F(StarterProductionTest, SyncRocketKeysTheTwistTrackOnTheMusicsBars)
{
    const fs::path folder = _root / FolderName;
    StarterProduction::write(folder);
    const SyncTracks tracks = SyncTracks::read(folder / "sync.rocket");
    ASSERT_EQ(tracks.tracks().size(), 1u);
    const SyncTrack *twist = tracks.find("twist");
    ASSERT_NE(twist, nullptr);
    // Bar b begins at row 32 b: the intro is held, the build ramps up to the drop, the
    // break eases down and creeps back up to the second drop, the ending eases out.
    const std::vector<SyncTrack::Key> keys{
        {0, 0.0f, Interpolation::Step},      {256, 0.0f, Interpolation::Ramp},    {512, 1.0f, Interpolation::Step},
        {1024, 1.0f, Interpolation::Smooth}, {1152, 0.2f, Interpolation::Linear}, {1280, 1.0f, Interpolation::Step},
        {1792, 1.0f, Interpolation::Smooth}, {1920, 0.0f, Interpolation::Step}};
    EXPECT_EQ(twist->keys(), keys);
}

// The picture of a small off-screen run, as bytes.
class Picture
{
public:
    static constexpr int Width = 128;
    static constexpr int Height = 72;

    explicit Picture(Pipeline &pipeline, double seconds)
    {
        pipeline.setTime(seconds);
        pipeline.draw(1);
        glBindFramebuffer(GL_FRAMEBUFFER, pipeline.finalFramebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, _bytes.data());
    }

    // The share of the pixels that differ by more than a sixteenth in a channel.
    double differenceFrom(const Picture &other) const
    {
        int differing = 0;
        for (std::size_t i = 0; i < _bytes.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(int(_bytes[i + c]) - int(other._bytes[i + c])) > 16) {
                    ++differing;
                    break;
                }
        return double(differing) / (Width * Height);
    }

private:
    std::array<unsigned char, Width * Height * 4> _bytes{};
};

TEST_F(StarterProductionTest, ThePictureFollowsTheTimeTheSyncTrackAndTheMusic)
{
    const fs::path folder = _root / FolderName;
    StarterProduction::write(folder);

    const OffscreenContext context;
    Track track(Production(folder).music(), false);
    SyncStore sync;
    const auto setTwist = [&sync](float value) { sync.setKey("twist", {0, value, Interpolation::Step}); };
    RenderSettings settings;
    settings.resolution = {Picture::Width, Picture::Height};
    settings.shader = folder / "graphics.frag";
    settings.folder = folder;
    settings.sync = &sync;
    settings.offscreenFinal = true;
    Pipeline silent(settings);
    ASSERT_TRUE(silent.load()) << silent.failureMessage();
    settings.track = &track;
    Pipeline listening(settings);
    ASSERT_TRUE(listening.load()) << listening.failureMessage();

    // A tenth of the pixels or more: the pattern moves as a whole, not in a detail.
    setTwist(0.0f);
    const Picture start(silent, 1.0);
    EXPECT_GT(Picture(silent, 1.5).differenceFrom(start), 0.1) << "the time";
    setTwist(1.0f);
    const Picture twisted(silent, 1.0);
    EXPECT_GT(twisted.differenceFrom(start), 0.1) << "the sync track";
    // In the first drop, where the bass and the kick play.
    EXPECT_GT(Picture(listening, 40.0).differenceFrom(Picture(silent, 40.0)), 0.1) << "the music";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(StarterProductionTest, RefusesAFolderThatIsNotEmptyAndChangesNothing)
{
    struct Case
    {
        const char *name;
        // A name ending in "/" is a folder.
        std::map<std::string, std::string> files;
    };
    const std::vector<Case> cases{
        {"a hidden file", {{".git/HEAD", "ref: refs/heads/main\n"}}},
        {"a production of its own", {{"graphics.frag", "void main() {}\n"}}},
        {"an empty subfolder", {{"textures/", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = _root / c.name / FolderName;
        for (const auto &[name, bytes] : c.files) {
            if (name.ends_with('/'))
                fs::create_directories(folder / name);
            else
                writeFile(folder / name, bytes);
        }
        const auto before = contents(folder);
        const std::string error = writeError(folder);
        EXPECT_NE(error.find(quoted(folder) + " exists and is not empty"), std::string::npos) << error;
        EXPECT_EQ(contents(folder), before);
    }

    // A file in the folder's place is not a folder, and is left as it was.
    const fs::path file = _root / "a file" / FolderName;
    writeFile(file, "notes\n");
    const std::string error = writeError(file);
    EXPECT_NE(error.find(quoted(file) + " exists and is not a folder"), std::string::npos) << error;
    EXPECT_EQ(readTextFile(file), "notes\n");
}

TEST_F(StarterProductionTest, WritesIntoAnEmptyFolder)
{
    const fs::path folder = _root / FolderName;
    fs::create_directories(folder);
    StarterProduction::write(folder);
    EXPECT_EQ(Production(folder).problem(), "");
}

TEST_F(StarterProductionTest, NamesAFolderItCannotMakeAndTheCause)
{
    writeFile(_root / "notes.txt", "notes\n");
    struct Case
    {
        const char *name;
        fs::path folder;
        const char *cause;
    };
    const std::vector<Case> cases{
        {"a parent that is a file", _root / "notes.txt" / FolderName, "Not a directory"},
        {"a file further up", _root / "notes.txt" / "demos" / FolderName, "Not a directory"},
        {"a name too long", _root / std::string(300, 'x'), "File name too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = contents(_root);
        const std::string error = writeError(c.folder);
        EXPECT_NE(error.find("Cannot make the folder " + quoted(c.folder)), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_EQ(contents(_root), before);
    }
}

TEST_F(StarterProductionTest, NamesAFolderItMayNotMake)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may make folders anywhere";
    const fs::path locked = _root / "locked";
    fs::create_directories(locked);
    makeReadOnly(locked);
    const fs::path folder = locked / FolderName;
    const std::string error = writeError(folder);
    EXPECT_NE(error.find("Cannot make the folder " + quoted(folder)), std::string::npos) << error;
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
}

TEST_F(StarterProductionTest, AWriteThatFailsLeavesNothingItMade)
{
    // The outline, written last, is larger than a file may be; the files before it fit.
    fakeResources("track.mp3", 64 * 1024);
    const fs::path work = _root / "work";
    const fs::path existing = work / "existing" / FolderName;
    fs::create_directories(existing);
    struct Case
    {
        const char *name;
        fs::path folder;
        // What is there before, and must be after.
        fs::path kept;
    };
    const std::vector<Case> cases{
        {"into a new folder whose parents are new", work / "new" / "demos" / FolderName, work},
        {"into an existing empty folder", existing, existing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = contents(c.kept);
        std::string error;
        {
            const FileSizeLimit limit(16 * 1024);
            error = writeError(c.folder);
        }
        EXPECT_NE(error.find((c.folder / "textures/outline.png").string() + ": cannot write the file: File too large"),
                  std::string::npos)
            << error;
        EXPECT_EQ(contents(c.kept), before);
    }
}

// What the step between files throws (a signal's stop) ends the writing as a failure
// does, wherever it comes: before the first file, halfway, or with every file written
// and the folder not yet in place. Nothing is left, beside the folder or in it.
TEST_F(StarterProductionTest, AStopBetweenFilesLeavesNothing)
{
    fakeResources("track.mp3");
    const fs::path existing = _root / "existing";
    fs::create_directories(existing);
    // Seven files, then the step before the folder is put in place.
    for (const int stopAt : {1, 4, 8}) {
        for (const fs::path &folder : {_root / "new" / FolderName, existing}) {
            SCOPED_TRACE("stopped at step " + std::to_string(stopAt) + " into " + folder.string());
            const auto before = contents(_root);
            int steps = 0;
            const auto step = [&] {
                if (++steps == stopAt)
                    throw std::runtime_error("stopped");
            };
            EXPECT_THROW(StarterProduction::write(folder, step), std::runtime_error);
            EXPECT_EQ(steps, stopAt);
            EXPECT_EQ(contents(_root), before);
        }
    }
}

TEST_F(StarterProductionTest, AMissingSourceIsNamedAndNothingIsMade)
{
    const fs::path resources = fakeResources("track.mp3");
    fs::remove(resources / "starter/palette.glsl");
    const std::string error = writeError(_root / "new" / FolderName);
    EXPECT_NE(error.find((resources / "starter/palette.glsl").string() + ": cannot read the file"), std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(_root / "new"));
}

TEST_F(StarterProductionTest, FilesTakeTheUmaskNotTheReadOnlySourcesPermissions)
{
    // Music of another name than the installed production's is copied under its own.
    const fs::path resources = fakeResources("track.ogg");
    makeReadOnly(resources);
    const fs::path folder = _root / FolderName;
    const mode_t previous = umask(027);
    const std::string error = writeError(folder);
    umask(previous);
    ASSERT_EQ(error, "");

    const std::map<std::string, std::string> written = contents(folder);
    const std::map<std::string, std::string> expected{
        {"graphics.frag", "the resources' graphics.frag\n"},
        {"palette.glsl", "the resources' palette.glsl\n"},
        {"production.ini", "the resources' production.ini\n"},
        {"sync.rocket", "the resources' sync.rocket\n"},
        {"track.ogg", "the resources' music\n"},
        {"textures", "/"},
        {"textures/credits.png", "the resources' credits\n"},
        {"textures/outline.png", std::string(100, 'o')},
    };
    EXPECT_EQ(written, expected);
    // Root writes whatever the bits say: the bits themselves are checked.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0750));
    for (const auto &[name, bytes] : written)
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms(bytes == "/" ? 0750 : 0640)) << name;
}

} // namespace
