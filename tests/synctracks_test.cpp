/*
 * Checks how SyncTracks reads sync files in two XML dialects, edits the tracks and writes them
 * back, and how it reports files it cannot read or write. The usual path is a text put into a
 * temporary folder, read into a set, changed through track, setKey, deleteKey or setRows, written
 * under another name, and then compared as bytes or read again and compared key by key. Tables of
 * cases drive the parameterised suites, so a new dialect, found file, bad input or layout is
 * mostly a new table entry. The failure tests look at the start of the exception's message, where
 * the path of the file stands.
 */
#include "sync/synctracks.h"

#include "common/textfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Interpolation = SyncTrack::Interpolation;

// Base fixture of the suites here. gtest builds a new object for each test, so each test has an
// empty folder of its own and may reuse names such as sync.rocket without meeting another test's
// files.
class SyncTracksTest : public testing::Test
{
protected:
    // Joins only and creates nothing, so a test may also use it to name a file that must not
    // exist.
    std::filesystem::path path(const std::string &name) const
    {
        return std::filesystem::path(_folder.path().toStdString()) / name;
    }

    // Writes the text as it stands and returns the path. A second call with the same name in one
    // test replaces the earlier file, so whatever is needed from the first must have been read by
    // then.
    std::filesystem::path fileWith(const std::string &text, const std::string &name = "sync.rocket") const
    {
        const std::filesystem::path file = path(name);
        // Binary mode keeps CR LF pairs and a byte order mark as given. The stream is a temporary,
        // so it is flushed and closed at the end of this statement, before a caller reads the
        // file.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Reads raw bytes, white space included, which the byte for byte comparisons rely on. A file
    // that cannot be opened gives an empty string rather than an error, so a missing file shows up
    // as a mismatch.
    static std::string contents(const std::filesystem::path &file)
    {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), {}};
    }

    // Removes the folder and what is in it when the fixture is destroyed. The paths handed out by
    // path and fileWith are of no use after that.
    QTemporaryDir _folder;
};

// The message of the exception that work throws, or a failure when it throws none.
template <typename Work>
std::string failureOf(Work work)
{
    try {
        // Only std::runtime_error and what derives from it is caught below. Another exception type
        // passes through to gtest and fails the test there.
        work();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    // A failure recorded here does not stop the caller, which goes on with the empty string and
    // will usually report a second mismatch.
    ADD_FAILURE() << "no exception";
    return {};
}

// Values as the editor and a hand could write them: every interpolation, the extremes
// of a float, and names that XML must escape, some only as character references (a
// reader takes a tab or a line end in an attribute for a space).
SyncTracks awkwardTracks()
{
    SyncTracks tracks;
    tracks.setRows(1234);
    SyncTrack &camera = tracks.track("camera:x <\"far\" & 'near'>");
    camera.setKey({0, 0.1f, Interpolation::Step});
    // Negative zero equals 0.0f under ==, so only a comparison of bits notices a writer that drops
    // the sign.
    camera.setKey({1, -0.0f, Interpolation::Linear});
    camera.setKey({2, FLT_MAX, Interpolation::Smooth});
    camera.setKey({3, -FLT_MAX, Interpolation::Ramp});
    camera.setKey({4, std::numeric_limits<float>::denorm_min(), Interpolation::Linear});
    camera.setKey({5, FLT_MIN, Interpolation::Step});
    // The row is far past the 1234 set above: the row count does not limit where a key may stand,
    // and the largest int has to survive as text.
    camera.setKey({std::numeric_limits<int>::max(), 3.14159274f, Interpolation::Smooth});
    // A track without keys is still a track. It has to come back at its place between its
    // neighbours.
    tracks.track("empty");
    // One third has no finite binary or decimal form, so the text needs enough digits to lead back
    // to the same float. The name adds a letter outside ASCII.
    tracks.track("bässline").setKey({16, 1.0f / 3.0f, Interpolation::Ramp});
    // The space at the end would go missing in a reader that trims names, and the tab, CR and LF
    // would turn into spaces if written raw.
    tracks.track("tab\tcr\rlf\n\x01\x1f end ");
    return tracks;
}

// Compares the row count, the order and names of the tracks and their keys. It does not look at
// the dialect or the tempo, so tests that care about those check them separately.
void expectBitEqual(const SyncTracks &read, const SyncTracks &written)
{
    EXPECT_EQ(read.rows(), written.rows());
    // The sizes must match before the loops index both sets with one counter. An ASSERT leaves
    // only this helper, not the test that called it, so the caller's later lines still run.
    ASSERT_EQ(read.tracks().size(), written.tracks().size());
    for (std::size_t t = 0; t < read.tracks().size(); ++t) {
        const SyncTrack &got = read.tracks()[t];
        const SyncTrack &want = written.tracks()[t];
        EXPECT_EQ(got.name(), want.name());
        ASSERT_EQ(got.keys().size(), want.keys().size()) << want.name();
        for (std::size_t k = 0; k < got.keys().size(); ++k) {
            EXPECT_EQ(got.keys()[k].row, want.keys()[k].row);
            // Compares the bit patterns, since == would let a changed sign of zero pass: 0.0f is
            // 0x00000000 and -0.0f is 0x80000000.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got.keys()[k].value), std::bit_cast<std::uint32_t>(want.keys()[k].value))
                << want.name() << " row " << want.keys()[k].row;
            EXPECT_EQ(got.keys()[k].interpolation, want.keys()[k].interpolation);
        }
    }
}

} // namespace

// Callers may hold on to the reference that track returns: the object must stay at its address
// while other tracks are added, and the list keeps the order in which names were first used, not
// the alphabetical one.
TEST_F(SyncTracksTest, TracksKeepTheirPlaceAndOrderOfFirstUse)
{
    SyncTracks tracks;
    SyncTrack &b = tracks.track("b");
    tracks.track("a");
    // Asking for a name that exists gives the same object and adds nothing.
    EXPECT_EQ(&tracks.track("b"), &b);
    // A thousand additions would make a plain growing array of tracks move its elements several
    // times, which the address check below would show.
    for (int i = 0; i < 1000; ++i)
        tracks.track("more" + std::to_string(i));
    EXPECT_EQ(tracks.find("b"), &b);
    EXPECT_EQ(tracks.tracks()[0].name(), "b");
    EXPECT_EQ(tracks.tracks()[1].name(), "a");
    // Two tracks from the start and a thousand from the loop. The count is checked again after the
    // failed find, because find, unlike track, must not create what it does not see.
    EXPECT_EQ(tracks.tracks().size(), 1002u);
    EXPECT_EQ(tracks.find("c"), nullptr);
    EXPECT_EQ(tracks.tracks().size(), 1002u);
}

// The first write starts from a set built in memory, the second from one that was read from a
// file. Both have to hold the same values and the same bytes, so a file does not drift when it is
// loaded and saved.
TEST_F(SyncTracksTest, WrittenTracksReadBackBitEqual)
{
    const SyncTracks tracks = awkwardTracks();
    tracks.write(path("first.rocket"));
    const SyncTracks first = SyncTracks::read(path("first.rocket"));
    expectBitEqual(first, tracks);
    first.write(path("second.rocket"));
    expectBitEqual(SyncTracks::read(path("second.rocket")), tracks);
    EXPECT_EQ(contents(path("first.rocket")), contents(path("second.rocket")));
}

// Covers values, names and order in the plain dialect. The bookmarks stand beside the track list
// and must neither become tracks nor stop the reader.
TEST_F(SyncTracksTest, ReadsTheEditorsFileAndWritesItBack)
{
    const auto file = fileWith(R"(<?xml version="1.0" encoding="UTF-8"?>
<sync rows="2048">
    <tracks>
        <track name="fade">
            <key row="0" value="0.000000" interpolation="1"/>
            <key row="64" value="1.500000" interpolation="2"/>
            <key row="128" value="-2.250000" interpolation="0"/>
        </track>
        <track name="camera:zoom">
            <key row="32" value="0.100000" interpolation="3"/>
        </track>
        <track name="unused"/>
    </tracks>
    <bookmarks>
        <bookmark row="64"/>
    </bookmarks>
</sync>
)");
    const SyncTracks tracks = SyncTracks::read(file);
    EXPECT_EQ(tracks.rows(), 2048);
    ASSERT_EQ(tracks.tracks().size(), 3u);
    EXPECT_EQ(tracks.tracks()[0].name(), "fade");
    EXPECT_EQ(tracks.tracks()[1].name(), "camera:zoom");
    EXPECT_EQ(tracks.tracks()[2].name(), "unused");
    // The numbers in the file map to 0 Step, 1 Linear, 2 Smooth and 3 Ramp. They are stored in
    // people's files, so the mapping cannot change without altering how old files play.
    const std::vector<SyncTrack::Key> fade = {
        {0, 0.0f, Interpolation::Linear}, {64, 1.5f, Interpolation::Smooth}, {128, -2.25f, Interpolation::Step}};
    EXPECT_EQ(tracks.find("fade")->keys(), fade);
    // The comparison is exact: the text 0.100000 must be read as the float nearest to 0.1.
    EXPECT_EQ(tracks.find("camera:zoom")->keys().at(0).value, 0.1f);

    tracks.write(path("back.rocket"));
    expectBitEqual(SyncTracks::read(path("back.rocket")), tracks);
}

namespace {

// Our editor's file, as it and a hand leave it: a comment, bookmarks, an attribute we
// do not read, spaces for indentation.
const char *const SyncDialect = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- keyed by hand -->
<sync rows="2048">
    <tracks>
        <track name="fade">
            <key row="8" value="0.000000" interpolation="1"/>
            <key row="64" value="1.500000" interpolation="2" note="drop"/>
            <key row="128" value="0.1" interpolation="0"/>
            <key row="200" value="2.5" interpolation="0"/>
        </track>
        <track name="Cam:pos.x"/>
    </tracks>
    <bookmarks>
        <bookmark row="64"/>
    </bookmarks>
</sync>
)";

// The other editor's file: the tempo on <tracks>, colours, folding and mutes on each
// track, bookmarks and loop marks beside the tracks, values written with six decimals.
const char *const RootElementDialect = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                       "<rootElement>\r\n"
                                       "  <tracks rows=\"4096\" startRow=\"0\" endRow=\"4095\" rowsPerBeat=\"4\" beatsPerMin=\"137.5\" highlightRowStep=\"8\">\r\n"
                                       "    <track name=\"Cam:fov\" folded=\"1\" muteKeyCount=\"0\" color=\"ffb27474\">\r\n"
                                       "      <key row=\"0\" value=\"60.000000\" interpolation=\"2\" />\r\n"
                                       "      <key row=\"32\" value=\"0.100000\" interpolation=\"0\" />\r\n"
                                       "    </track>\r\n"
                                       "    <track name=\"fade\" folded=\"0\" muteKeyCount=\"0\" color=\"ff7474b2\">\r\n"
                                       "      <key row=\"16\" value=\"-1.250000\" interpolation=\"3\" />\r\n"
                                       "      <key row=\"64\" value=\"0.500000\" interpolation=\"1\" />\r\n"
                                       "      <key row=\"200\" value=\"3.000000\" interpolation=\"0\" />\r\n"
                                       "    </track>\r\n"
                                       "  </tracks>\r\n"
                                       "  <bookmark row=\"32\" />\r\n"
                                       "  <loopmark row=\"0\" />\r\n"
                                       "  <loopmark row=\"64\" />\r\n"
                                       "</rootElement>\r\n";

// One file text for each dialect, with what must survive an edit of it. Both texts need a track
// called fade with its second key on row 64 and another key on row 200, since the edit test relies
// on these.
struct DialectCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    const char *text;
    SyncTracks::Dialect dialect;
    // What the program does not use and must find again in the file it writes.
    std::vector<std::string> kept;
};

const DialectCase dialectCases[] = {
    {"Sync", SyncDialect, SyncTracks::Dialect::Sync,
     {"<!-- keyed by hand -->", "<bookmark row=\"64\"", "note=\"drop\"", "value=\"0.000000\"", "value=\"0.1\"", "rows=\"3000\""}},
    {"RootElement", RootElementDialect, SyncTracks::Dialect::RootElement,
     {"<rootElement>", "startRow=\"0\"", "endRow=\"4095\"", "highlightRowStep=\"8\"", "beatsPerMin=\"137.5\"", "color=\"ffb27474\"",
      "folded=\"1\"", "muteKeyCount=\"0\"", "<bookmark row=\"32\"", "<loopmark row=\"64\"", "value=\"-1.250000\"", "value=\"60.000000\"", "<tracks rows=\"3000\""}},
};

// Takes the parameter through WithParamInterface because the base fixture is a testing::Test
// already. TestWithParam would bring in a second one.
class SyncTracksDialectTest : public SyncTracksTest, public testing::WithParamInterface<DialectCase>
{
};

} // namespace

TEST_F(SyncTracksTest, ReadsTheOtherEditorsDialectWithItsTempo)
{
    const SyncTracks tracks = SyncTracks::read(fileWith(RootElementDialect));
    EXPECT_EQ(tracks.dialect(), SyncTracks::Dialect::RootElement);
    EXPECT_EQ(tracks.rows(), 4096);
    // The tempo may be a fraction, as here, while the rows per beat are a whole number.
    EXPECT_EQ(tracks.beatsPerMinute(), 137.5);
    EXPECT_EQ(tracks.rowsPerBeat(), 4);
    ASSERT_EQ(tracks.tracks().size(), 2u);
    EXPECT_EQ(tracks.tracks()[0].name(), "Cam:fov");
    EXPECT_EQ(tracks.find("Cam:fov")->keys(),
              (std::vector<SyncTrack::Key>{{0, 60.0f, Interpolation::Smooth}, {32, 0.1f, Interpolation::Step}}));
    EXPECT_EQ(tracks.find("fade")->keys(), (std::vector<SyncTrack::Key>{{16, -1.25f, Interpolation::Ramp},
                                                                         {64, 0.5f, Interpolation::Linear},
                                                                         {200, 3.0f, Interpolation::Step}}));

    // Ours states no tempo; one made here writes ours.
    const SyncTracks ours = SyncTracks::read(fileWith(SyncDialect));
    EXPECT_EQ(ours.dialect(), SyncTracks::Dialect::Sync);
    // The absence of a tempo has to be visible to the caller, not replaced by some default number.
    EXPECT_FALSE(ours.beatsPerMinute());
    EXPECT_FALSE(ours.rowsPerBeat());
    awkwardTracks().write(path("made.rocket"));
    // A set built in memory has no file to take a dialect from, so this fixes which one it gets.
    EXPECT_EQ(SyncTracks::read(path("made.rocket")).dialect(), SyncTracks::Dialect::Sync);
}

// Unchanged, through copies as the store makes them, the file comes back byte for byte.
TEST_P(SyncTracksDialectTest, AnUnchangedSetWritesTheSameBytes)
{
    const auto file = fileWith(GetParam().text);
    const SyncTracks read = SyncTracks::read(file);
    // The copy is the one written, so whatever the set remembers of its file has to travel with a
    // copy. If it stayed behind with the original, comments, spacing and number spelling would be
    // lost here.
    SyncTracks copy = read;
    copy.track("fade");   // there already: no change
    copy.write(path("back.rocket"));
    EXPECT_EQ(contents(path("back.rocket")), GetParam().text);
}

// An edit writes every key exactly, keeps the file's dialect and what the program does
// not read, and the file written then comes back byte for byte in turn.
TEST_P(SyncTracksDialectTest, AnEditedSetKeepsItsDialectKeysAndEverythingElse)
{
    // The edits touch one track in several ways at once, so that each new key has to find its
    // place among lines that stay, lines that change and one that goes.
    SyncTracks tracks = SyncTracks::read(fileWith(GetParam().text));
    // Both fixtures' fade has keys on rows 64 and 200, after its first.
    SyncTrack &fade = *tracks.find("fade");
    // Taken before the edits, while index 1 still means row 64 in both files: their keys start 8,
    // 64 and 16, 64. Once row 2 is added, that index means another key.
    const SyncTrack::Interpolation kept = fade.keys()[1].interpolation;
    // setKey on a row that has a key replaces it, so the count of keys does not change here.
    fade.setKey({64, 1.0f / 3.0f, kept});                                         // a value changed
    fade.deleteKey(200);                                                          // the last gone
    fade.setKey({2, std::numeric_limits<float>::denorm_min(), Interpolation::Ramp});   // a new first
    // In the first file row 100 falls between 64 and 128. In the second, where 200 has just gone,
    // it comes after 64 and is the last until 300 is added.
    fade.setKey({100, -0.0f, Interpolation::Smooth});                             // between two
    fade.setKey({300, FLT_MIN, Interpolation::Linear});                           // a new last
    tracks.track("new:track").setKey({7, FLT_MAX, Interpolation::Step});
    // Differs from both files' own counts, 2048 and 4096, so the row attribute has to be rewritten
    // in either case.
    tracks.setRows(3000);
    tracks.write(path("edited.rocket"));

    const SyncTracks back = SyncTracks::read(path("edited.rocket"));
    // The values are compared through a new read, the untouched parts through the text below.
    // Either check alone would miss a fault in the other half.
    expectBitEqual(back, tracks);
    EXPECT_EQ(back.dialect(), GetParam().dialect);
    const std::string text = contents(path("edited.rocket"));
    for (const std::string &kept : GetParam().kept)
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;

    // The edited file must itself be a stable one: read and written with no change, it gives the
    // same bytes again.
    back.write(path("again.rocket"));
    EXPECT_EQ(contents(path("again.rocket")), text);
}

// The lambda turns the parameter into a readable suffix, so a test is listed as
// Dialects/SyncTracksDialectTest.AnUnchangedSetWritesTheSameBytes/Sync and can be picked by a
// filter.
INSTANTIATE_TEST_SUITE_P(Dialects, SyncTracksDialectTest, testing::ValuesIn(dialectCases),
                         [](const testing::TestParamInfo<DialectCase> &info) { return std::string(info.param.name); });

namespace {

// The path comes from a macro that has to be defined for this source to compile. It points at the
// resources in the source tree, from which one case takes a real starter file.
const std::filesystem::path SourceResources = MORVELIN_SOURCE_RESOURCES;

// A file as it is found, and one key of it to change: the line that key is on, before and
// after the change.
struct FoundFileCase
{
    const char *name;
    // A string of its own rather than a pointer, since one case is read from disk and another is
    // put together at run time.
    std::string text;
    // The track must be in the text, as the tests dereference the result of find unchecked. It
    // also needs at least two keys, because the second one gets deleted.
    const char *track;
    int row;
    // Must match the file's spelling exactly, spaces before the closing slash included. The first
    // place where it occurs is the one replaced, so it should not occur earlier in another track.
    const char *before;
    const char *after;
};

// The Rocket editor's own file: no declaration, a line for each element indented by tabs,
// empty elements closed tight ("/>"), values in their shortest text.
const char *const EditorFile = "<sync rows=\"10000\">\n"
                               "\t<tracks>\n"
                               "\t\t<track name=\"fade\">\n"
                               "\t\t\t<key row=\"0\" value=\"1\" interpolation=\"0\"/>\n"
                               "\t\t\t<key row=\"64\" value=\"0.5\" interpolation=\"1\"/>\n"
                               "\t\t\t<key row=\"128\" value=\"0\" interpolation=\"0\"/>\n"
                               "\t\t</track>\n"
                               "\t\t<track name=\"camera.zoom\"/>\n"
                               "\t</tracks>\n"
                               "\t<bookmarks/>\n"
                               "</sync>\n";

// The same editor's file as its Windows build saves it: a declaration, CRLF line ends,
// bookmarks set.
const char *const WindowsEditorFile = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                      "<sync rows=\"10000\">\r\n"
                                      "\t<tracks>\r\n"
                                      "\t\t<track name=\"fade\">\r\n"
                                      "\t\t\t<key row=\"0\" value=\"1\" interpolation=\"0\"/>\r\n"
                                      "\t\t\t<key row=\"64\" value=\"0.5\" interpolation=\"1\"/>\r\n"
                                      "\t\t\t<key row=\"128\" value=\"0\" interpolation=\"0\"/>\r\n"
                                      "\t\t</track>\r\n"
                                      "\t\t<track name=\"camera.zoom\"/>\r\n"
                                      "\t</tracks>\r\n"
                                      "\t<bookmarks>\r\n"
                                      "\t\t<bookmark row=\"64\"/>\r\n"
                                      "\t</bookmarks>\r\n"
                                      "</sync>\r\n";

// Builds the cases when called, because the first one has to read its text from the source tree.
// Each after string has the value 0.25, which is what the test sets. The last case shows that a
// changed value takes its shortest text, 0.25 and not 0.250000, while the closing " />" stays as
// the file has it.
std::vector<FoundFileCase> foundFileCases()
{
    return {
        {"NewProduction", readTextFile(SourceResources / "starter" / "sync.rocket"), "twist", 256,
         "<key row=\"256\" value=\"0\" interpolation=\"3\"/>", "<key row=\"256\" value=\"0.25\" interpolation=\"3\"/>"},
        {"Editor", EditorFile, "fade", 64, "<key row=\"64\" value=\"0.5\" interpolation=\"1\"/>",
         "<key row=\"64\" value=\"0.25\" interpolation=\"1\"/>"},
        {"WindowsEditor", WindowsEditorFile, "fade", 64, "<key row=\"64\" value=\"0.5\" interpolation=\"1\"/>",
         "<key row=\"64\" value=\"0.25\" interpolation=\"1\"/>"},
        {"WithByteOrderMark", "\xEF\xBB\xBF" + std::string(WindowsEditorFile), "fade", 64,
         "<key row=\"64\" value=\"0.5\" interpolation=\"1\"/>", "<key row=\"64\" value=\"0.25\" interpolation=\"1\"/>"},
        {"OtherEditor", RootElementDialect, "fade", 64, "<key row=\"64\" value=\"0.500000\" interpolation=\"1\" />",
         "<key row=\"64\" value=\"0.25\" interpolation=\"1\" />"},
    };
}

// gtest finds this overload by the type of its argument and uses it in messages. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const FoundFileCase &found, std::ostream *stream)
{
    *stream << found.name;
}

class SyncTracksFoundFileTest : public SyncTracksTest, public testing::WithParamInterface<FoundFileCase>
{
protected:
    // Writes the case's text to sync.rocket and reads it. The tests save under other names, so the
    // found file stays as it was.
    SyncTracks readFound() const { return SyncTracks::read(fileWith(GetParam().text)); }
};

// The lines of a text, each with its line end.
std::vector<std::string> linesOf(const std::string &text)
{
    // An empty text gives no lines, and a last line without a line end is kept as it is.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further line feed, find gives npos, and min brings that down to the last
        // character. For "a\nb" the first pass ends at 2 and gives "a\n"; the second finds
        // nothing, ends at 3 and gives "b". The loop condition rules out an empty text, so size()
        // - 1 cannot wrap around.
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string indentationOf(const std::string &line)
{
    // On a line of nothing but spaces and tabs the search gives npos, and substr then returns the
    // whole line.
    return line.substr(0, line.find_first_not_of(" \t"));
}

} // namespace

// One value changed: its line alone changes, and in that line its value alone.
TEST_P(SyncTracksFoundFileTest, AChangedValueChangesItsTextAlone)
{
    const FoundFileCase &found = GetParam();
    SyncTracks tracks = readFound();
    SyncTrack &track = *tracks.find(found.track);
    const auto key = std::ranges::find(track.keys(), found.row, &SyncTrack::Key::row);
    // A case with a wrong row stops here, before the iterator is dereferenced.
    ASSERT_NE(key, track.keys().end());
    // Passes the key's own interpolation back, so that the value is the only difference. 0.25 is
    // exact as a float, which leaves no doubt about its shortest text.
    track.setKey({found.row, 0.25f, key->interpolation});
    tracks.write(path("edited.rocket"));

    std::string expected = found.text;
    const std::size_t at = expected.find(found.before);
    ASSERT_NE(at, std::string::npos) << found.before;
    // The expected file is made from the found text by replacing that one piece, then compared as
    // a whole. A change anywhere else, be it a line end, the byte order mark or the spelling of
    // another value, fails the test.
    expected.replace(at, std::strlen(found.before), found.after);
    EXPECT_EQ(contents(path("edited.rocket")), expected);
}

// Keys removed and added and a track added: every line of the file that is not a removed
// key's comes back as it was and in its place, and each new line has the file's line end
// and its neighbours' indentation.
TEST_P(SyncTracksFoundFileTest, KeysAddedAndRemovedLeaveEveryOtherLineAsItWas)
{
    const FoundFileCase &found = GetParam();
    SyncTracks tracks = readFound();
    SyncTrack &track = *tracks.find(found.track);
    // Copies, not references: the calls below change the list of keys that these come from.
    const SyncTrack::Key first = track.keys().front();
    const SyncTrack::Key removed = track.keys().at(1);
    track.deleteKey(removed.row);
    track.setKey({first.row + 1, 2.5f, Interpolation::Linear});
    // The last row is looked up after the other changes. In the Editor case the keys 0, 64, 128
    // become 0, 1, 128 and then 0, 1, 128, 129.
    track.setKey({track.keys().back().row + 1, -1.5f, Interpolation::Smooth});
    tracks.track("added").setKey({3, 7.0f, Interpolation::Step});
    tracks.write(path("edited.rocket"));
    const std::string text = contents(path("edited.rocket"));
    const SyncTracks back = SyncTracks::read(path("edited.rocket"));
    expectBitEqual(back, tracks);

    const std::vector<std::string> foundLines = linesOf(found.text);
    // The first key line in the file sets the indentation expected of every added key, also of the
    // one in the new track. This holds only for files that indent all their keys alike.
    const auto keyLine = std::ranges::find_if(foundLines, [](const std::string &line) { return line.find("<key ") != std::string::npos; });
    ASSERT_NE(keyLine, foundLines.end());
    const std::string keyIndentation = indentationOf(*keyLine);
    // The closing quote keeps row 64 from matching row 640. The search goes by row alone, so no
    // other track in a case's file may have a key on the removed row.
    const std::string removedRow = "<key row=\"" + std::to_string(removed.row) + "\"";
    const std::vector<std::string> lines = linesOf(text);
    // Index of the first written line not yet matched. Each search starts there, so the found
    // lines must appear in their old order, and repeated ones such as the closing track tags are
    // matched one after another instead of all to the first. Added lines in between are skipped
    // over.
    std::size_t next = 0;
    for (const std::string &line : foundLines) {
        if (line.find(removedRow) != std::string::npos) {
            // Looks for the whole line in the new file, then moves on without touching next, since
            // a removed line has no place there.
            EXPECT_EQ(std::ranges::find(lines, line), lines.end()) << "the removed key's line is still there:\n" << text;
            continue;
        }
        const auto at = std::find(lines.begin() + std::ptrdiff_t(next), lines.end(), line);
        ASSERT_NE(at, lines.end()) << "the line " << line << " is not in its place in\n" << text;
        next = std::size_t(at - lines.begin()) + 1;
    }

    const std::string lineEnd = found.text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The three values set above in their shortest text. They were chosen by hand and must not
    // occur in a found file, or the search would stop at an old line.
    for (const char *added : {"value=\"2.5\"", "value=\"-1.5\"", "value=\"7\""}) {
        const auto line = std::ranges::find_if(lines, [&](const std::string &l) { return l.find(added) != std::string::npos; });
        ASSERT_NE(line, lines.end()) << added << " in\n" << text;
        EXPECT_EQ(line->substr(line->size() - lineEnd.size()), lineEnd) << *line;
        EXPECT_EQ(indentationOf(*line), keyIndentation) << *line;
    }
    // As after other edits, the new file has to come back unchanged from a read and a write.
    back.write(path("again.rocket"));
    EXPECT_EQ(contents(path("again.rocket")), text);
}

INSTANTIATE_TEST_SUITE_P(Files, SyncTracksFoundFileTest, testing::ValuesIn(foundFileCases()),
                         [](const testing::TestParamInfo<FoundFileCase> &info) { return std::string(info.param.name); });

// A file may hold its tracks in several lists: a track added to it goes after all of them,
// and the tracks read back in the order they had.
// A sync file past the largest text file is refused before it is read.
TEST_F(SyncTracksTest, AFileLargerThanATextFileMayBeIsRefused)
{
    const auto file = fileWith(SyncDialect);
    // Grows a valid file with zero bytes to one byte past the limit, the smallest size that must
    // be refused. The message then has to speak of the size, not of bad XML.
    std::filesystem::resize_file(file, LargestTextFile + 1);
    try {
        SyncTracks::read(file);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
        // The whole message is compared. It has the path but no line number, unlike errors in the
        // content, because the file is refused before parsing.
        EXPECT_EQ(error.what(), file.string() + ": cannot read the file: it holds more than 64 MiB, the most a text "
                                                "file may hold");
    }
}

// Both lists together form one sequence, a then b. Were c put into the first list, it would read
// back between them, and the set read would differ from the set written.
TEST_F(SyncTracksTest, ATrackAddedToAFileOfSeveralListsReadsBackLast)
{
    SyncTracks tracks = SyncTracks::read(
        fileWith(R"(<sync><tracks><track name="a"/></tracks><tracks><track name="b"/></tracks></sync>)"));
    tracks.track("c").setKey({1, 0.5f, Interpolation::Linear});
    tracks.write(path("added.rocket"));
    const SyncTracks back = SyncTracks::read(path("added.rocket"));
    ASSERT_EQ(back.tracks().size(), 3u);
    EXPECT_EQ(back.tracks()[0].name(), "a");
    EXPECT_EQ(back.tracks()[1].name(), "b");
    EXPECT_EQ(back.tracks()[2].name(), "c");
    EXPECT_TRUE(back == tracks);
}

// Rows stated twice are read from the last statement: a change of them is written there.
TEST_F(SyncTracksTest, ChangedRowsAreWrittenWhereTheyAreRead)
{
    // The file says 2 on the root and 8 on the track list, and 8 counts. Had the new number gone
    // to the root, the list would still say 8 and the last check would fail.
    SyncTracks tracks = SyncTracks::read(fileWith(R"(<sync rows="2"><tracks rows="8"></tracks></sync>)"));
    ASSERT_EQ(tracks.rows(), 8);
    tracks.setRows(16);
    tracks.write(path("rows.rocket"));
    EXPECT_EQ(SyncTracks::read(path("rows.rocket")).rows(), 16);
}

// The row and value of a key have no such default: the bad input table expects an error when
// either is missing.
TEST_F(SyncTracksTest, MissingRowsAndInterpolationTakeTheirDefaults)
{
    const SyncTracks tracks = SyncTracks::read(fileWith(R"(<sync><tracks><track name="t"><key row="3" value="2"/></track></tracks></sync>)"));
    EXPECT_EQ(tracks.rows(), SyncTracks::DefaultRows);
    EXPECT_EQ(tracks.find("t")->keys(), (std::vector<SyncTrack::Key>{{3, 2.0f, Interpolation::Step}}));
}

// The reference &#49; is the digit 1, so the value is 1.5 with a tab before it and a line end
// after it. White space around a number is let through, but other text after it is not, as the
// ValueWithTail case shows.
TEST_F(SyncTracksTest, NumbersMayStandBetweenSpacesAndBeCharacterReferences)
{
    const SyncTracks tracks = SyncTracks::read(fileWith(
        "<sync rows=\" 64\"><tracks><track name=\"t\"><key row=\" 5 \" value=\"\t&#49;.5\n\" interpolation=\"2 \"/></track></tracks></sync>"));
    EXPECT_EQ(tracks.rows(), 64);
    EXPECT_EQ(tracks.find("t")->keys(), (std::vector<SyncTrack::Key>{{5, 1.5f, Interpolation::Smooth}}));
}

namespace {

// A text that must be refused, with the place and part of the reason that the message must give.
struct BadInput
{
    // Serves as the test's suffix and also as the name of the file that the test writes.
    const char *name;
    const char *xml;
    int line;
    // Only a part of the message, so the words around it may change without touching the table.
    const char *cause;
};

// Each fixture goes wrong on the line given, after lines that are right.
const BadInput badInputs[] = {
    {"TagMismatch", "<sync>\n<tracks>\n<track name=\"a\">\n</tracks>\n</sync>\n", 4, "mismatch"},
    {"Truncated", "<sync rows=\"8\">\n<tracks>\n<track name=\"a\">\n<key row=\"1\" value=\"1\"", 4, "Premature end of document"},
    {"Empty", "", 1, "Premature end of document"},
    {"ContentAfterRoot", "<sync>\n</sync>\n<sync/>\n", 3, "Extra content"},
    {"TextAfterRoot", "<sync/>\n\n  x\n", 3, "Extra content"},
    {"TextBeforeRoot", "x\n<sync/>", 1, "Start tag expected"},
    {"Unclosed", "<sync>\n<tracks>\n", 3, "Premature end of document"},
    // The declaration is read as the file is written back: a broken one is refused.
    {"BadDeclaration", "<?xml version= e?>\n<sync/>\n", 1, "Error parsing element attribute"},
    {"TextAfterDeclaration", "<?xml oding=\"UTF-8\"/>?>\n<sync/>\n", 1, "Start tag expected"},
    {"RootNotSync", "<?xml version=\"1.0\"?>\n<rocket/>\n", 2, "root element is <rocket>"},
    {"RowsZero", "\n<sync rows=\"0\"/>", 2, "rows \"0\" is not a positive integer"},
    {"RowsText", "\n<sync rows=\"many\"/>", 2, "rows \"many\" is not a positive integer"},
    {"TrackWithoutName", "<sync><tracks>\n<track name=\"a\"/>\n<track>\n</track></tracks></sync>", 3, "track without a name"},
    {"TrackWithEmptyName", "<sync><tracks>\n\n<track name=\"\"/></tracks></sync>", 3, "track without a name"},
    {"TrackNamedTwice", "<sync><tracks>\n<track name=\"a\"/>\n<track name=\"a\"/></tracks></sync>", 3, "second track named \"a\""},
    // Line ends right after names and inside attributes still count.
    {"LinesInsideTags", "<sync\n>\n<tracks\n>\n<track name=\"a&amp;\n\n\"/>\n<track name=\"a&amp;  \"/></tracks></sync>", 8, "second track named \"a&  \""},
    {"KeyWithoutRow", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1\"/>\n<key value=\"1\"/>\n</track></tracks></sync>", 3, "key without a row"},
    {"KeyWithoutValue", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1\"/>\n<key row=\"1\"/>\n</track></tracks></sync>", 3, "key without a value"},
    {"RowNegative", "<sync><tracks><track name=\"a\">\n<key row=\"-1\" value=\"1\"/>\n</track></tracks></sync>", 2, "row \"-1\" is not a non-negative integer"},
    {"RowFraction", "<sync><tracks><track name=\"a\">\n\n<key row=\"1.5\" value=\"1\"/></track></tracks></sync>", 3, "row \"1.5\" is not a non-negative integer"},
    {"RowText", "<sync><tracks><track name=\"a\">\n<key row=\"ten\" value=\"1\"/></track></tracks></sync>", 2, "row \"ten\" is not a non-negative integer"},
    {"RowEmpty", "<sync><tracks><track name=\"a\">\n<key row=\"\" value=\"1\"/></track></tracks></sync>", 2, "row \"\" is not a non-negative integer"},
    {"RowBeyondInt", "<sync><tracks><track name=\"a\">\n<key row=\"2147483648\" value=\"1\"/></track></tracks></sync>", 2, "row \"2147483648\" is not a non-negative integer"},
    {"InterpolationTooHigh", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1\" interpolation=\"4\"/></track></tracks></sync>", 2, "interpolation \"4\" is not 0 to 3"},
    {"InterpolationNegative", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1\" interpolation=\"-1\"/></track></tracks></sync>", 2, "interpolation \"-1\" is not 0 to 3"},
    {"InterpolationText", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1\" interpolation=\"linear\"/></track></tracks></sync>", 2, "interpolation \"linear\" is not a number"},
    {"ValueText", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"high\"/></track></tracks></sync>", 2, "value \"high\" is not a finite float"},
    {"ValueNan", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"nan\"/></track></tracks></sync>", 2, "value \"nan\" is not a finite float"},
    {"ValueInfinite", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"-inf\"/></track></tracks></sync>", 2, "value \"-inf\" is not a finite float"},
    {"ValueBeyondFloat", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1e39\"/></track></tracks></sync>", 2, "value \"1e39\" is not a finite float"},
    {"ValueWithTail", "<sync><tracks><track name=\"a\">\n<key row=\"0\" value=\"1.5x\"/></track></tracks></sync>", 2, "value \"1.5x\" is not a finite float"},
    {"KeysOutOfOrder", "<sync><tracks><track name=\"a\">\n<key row=\"5\" value=\"1\"/>\n<key row=\"4\" value=\"1\"/></track></tracks></sync>", 3, "row 4 after row 5"},
    {"RootElementBadInterpolation", "<rootElement>\n<tracks rows=\"16\">\n<track name=\"a\" color=\"ff000000\">\n<key row=\"2\" value=\"1\" interpolation=\"7\"/></track></tracks></rootElement>", 4, "interpolation \"7\" is not 0 to 3"},
    {"RootElementBadXml", "<rootElement>\n<tracks rows=\"16\">\n<track name=\"a\">\n</tracks>\n</rootElement>", 4, "mismatch"},
    {"RootElementTempoZero", "<rootElement>\n<tracks rows=\"16\" beatsPerMin=\"0\"/></rootElement>", 2, "beatsPerMin \"0\" is not a positive number"},
    {"RootElementTempoText", "<rootElement>\n\n<tracks rowsPerBeat=\"eight\"/></rootElement>", 3, "rowsPerBeat \"eight\" is not a positive integer"},
    {"RootElementRowsZero", "<rootElement>\n<tracks rows=\"0\"/></rootElement>", 2, "rows \"0\" is not a positive integer"},
    // The tempo within production.ini's bounds: every time has a row.
    {"RootElementTempoHuge", "<rootElement>\n<tracks rows=\"16\" beatsPerMin=\"1e308\"/></rootElement>", 2,
     "beatsPerMin \"1e308\" is not a positive number up to 10000"},
    {"RootElementRowsPerBeatHuge", "<rootElement>\n<tracks rows=\"16\" rowsPerBeat=\"100000\"/></rootElement>", 2,
     "rowsPerBeat \"100000\" is not a positive integer up to 4096"},
    {"TwoKeysOnARow", "<sync><tracks><track name=\"a\">\n<key row=\"5\" value=\"1\"/>\n<key row=\"6\" value=\"1\"/>\n<key row=\"6\" value=\"2\"/></track></tracks></sync>", 4, "row 6 again"},
};

class SyncTracksBadInputTest : public SyncTracksTest, public testing::WithParamInterface<BadInput>
{
};

} // namespace

// The expected form is path, colon, line, colon, space and then the cause, so that a user can go
// straight to the place in the file.
TEST_P(SyncTracksBadInputTest, ThrowsNamingFileLineAndCause)
{
    const BadInput &input = GetParam();
    const auto file = fileWith(input.xml, std::string(input.name) + ".rocket");
    const std::string message = failureOf([&] { SyncTracks::read(file); });
    const std::string where = file.string() + ":" + std::to_string(input.line) + ": ";
    // Compares the beginning of the message as text, so a failure shows both the expected and the
    // actual place. A message shorter than that is no problem for substr.
    EXPECT_EQ(message.substr(0, where.size()), where) << message;
    EXPECT_NE(message.find(input.cause), std::string::npos) << message;
    // The report has to fit on one line, even though many of the inputs run over several.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SyncTracksBadInputTest, testing::ValuesIn(badInputs),
                         [](const testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

TEST_F(SyncTracksTest, AMissingFileIsNamed)
{
    const auto file = path("absent.rocket");
    const std::string message = failureOf([&] { SyncTracks::read(file); });
    // rfind with position 0 can only match at the start, so this tests for a prefix. There is no
    // line to name when nothing could be opened.
    EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
}

// The writer must report the missing folder and not create it, which the last check makes sure of.
TEST_F(SyncTracksTest, WriteIntoAMissingFolderThrowsNamingTheFile)
{
    const auto file = path("no such folder") / "sync.rocket";
    const std::string message = failureOf([&] { awkwardTracks().write(file); });
    EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// A write cut off half way (here by the file size limit, which binds root too) throws
// and leaves the file as it was, with no temporary file beside it.
TEST_F(SyncTracksTest, AFailedWriteLeavesTheOldFileWhole)
{
    const auto file = path("sync.rocket");
    awkwardTracks().write(file);
    const std::string before = contents(file);

    SyncTracks big;
    // Each key takes at least some 40 bytes of text, so 20000 of them come to over 800000 bytes,
    // far past the limit of 65536 set below. The write therefore fails in the middle and not at
    // the very end.
    for (int row = 0; row < 20000; ++row)
        big.track("long").setKey({row, float(row) / 7.0f, Interpolation::Smooth});

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowers only the soft limit. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    // Has to come before the limit is lowered. By default this signal ends the process on a write
    // past the limit; when it is ignored, the write fails with an error that the code under test
    // can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = failureOf([&] { big.write(file); });
    // The limit and the handler belong to the whole process, so both are put back before anything
    // else is checked. Later tests, and test output sent to a file, would otherwise run into the
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
    // Compared inside EXPECT_TRUE, so a failure prints the short note rather than both files.
    EXPECT_TRUE(contents(file) == before) << "the old file was changed";
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    EXPECT_EQ(QDir(_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sync.rocket"});
}

namespace {

// A file before and after one fixed set of edits, compared byte for byte.
struct OpenedCase
{
    const char *name;
    const char *before;
    // New lines follow the layout of the text before. In SpacedClose the list is indented by two
    // spaces and a track by four, so the key gets six, CRLF and " />". In OneLine there are no
    // line ends to copy, so none are added.
    const char *after;
};

// Empty elements that an edit fills: the list of a set saved with no tracks, a file all on
// one line, a track closed with " />" and a track whose one key goes.
const OpenedCase openedCases[] = {
    {"EmptyList",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"10000\">\n\t<tracks/>\n\t<bookmarks/>\n</sync>\n",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"10000\">\n\t<tracks>\n\t\t<track name=\"a\">\n"
     "\t\t\t<key row=\"5\" value=\"1.5\" interpolation=\"1\"/>\n\t\t</track>\n\t\t<track name=\"c\"/>\n\t</tracks>\n"
     "\t<bookmarks/>\n</sync>\n"},
    {"OneLine", "<sync><tracks><track name=\"a\"/></tracks></sync>",
     "<sync><tracks><track name=\"a\"><key row=\"5\" value=\"1.5\" interpolation=\"1\"/></track><track name=\"c\"/></tracks></sync>"},
    {"SpacedClose",
     "<sync>\r\n  <tracks>\r\n    <track name=\"a\" />\r\n    <track name=\"b\"><key row=\"1\" value=\"2\"/></track>\r\n  </tracks>\r\n</sync>",
     "<sync>\r\n  <tracks>\r\n    <track name=\"a\">\r\n      <key row=\"5\" value=\"1.5\" interpolation=\"1\" />\r\n    </track>\r\n"
     "    <track name=\"b\"></track>\r\n    <track name=\"c\" />\r\n  </tracks>\r\n</sync>"},
};

class SyncTracksOpenedTest : public SyncTracksTest, public testing::WithParamInterface<OpenedCase>
{
};

} // namespace

// A key put into an empty track, a key taken from another and an empty track added.
TEST_P(SyncTracksOpenedTest, AnEmptyElementOpensAsItsFileIsLaidOut)
{
    SyncTracks tracks = SyncTracks::read(fileWith(GetParam().before));
    // In the EmptyList case this creates the track, and in the others it finds the empty one, so
    // both a list and a track get opened.
    tracks.track("a").setKey({5, 1.5f, Interpolation::Linear});
    // Only SpacedClose has this track, and its single key is on row 1. Losing it leaves the
    // opening and closing tags in place: the element is not folded into the short form.
    if (SyncTrack *b = tracks.find("b"))
        b->deleteKey(1);
    // A new track without keys is written as a closed element, in the file's own way of closing:
    // "/>" or " />".
    tracks.track("c");
    tracks.write(path("out.rocket"));
    EXPECT_EQ(contents(path("out.rocket")), GetParam().after);
    // The layout check above compares text alone; this one makes sure that the text also means the
    // same tracks and keys.
    expectBitEqual(SyncTracks::read(path("out.rocket")), tracks);
}

INSTANTIATE_TEST_SUITE_P(Files, SyncTracksOpenedTest, testing::ValuesIn(openedCases),
                         [](const testing::TestParamInfo<OpenedCase> &info) { return std::string(info.param.name); });
