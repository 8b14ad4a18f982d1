#include "music/tempo.h"

#include "common/textfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

class TempoTest : public testing::Test
{
protected:
    // Each call replaces the same production.ini, so no keys carry over from an earlier case.
    // Binary mode keeps the line ends as given.
    std::filesystem::path iniWith(const std::string &text) const
    {
        const auto file = std::filesystem::path(_folder.path().toStdString()) / "production.ini";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    QTemporaryDir _folder;
};

} // namespace

TEST_F(TempoTest, AbsentFileOrKeysGiveTheDefaults)
{
    // Must run before the first iniWith call, while the folder holds no file yet.
    const Tempo defaults = Tempo::read(std::filesystem::path(_folder.path().toStdString()) / "production.ini");
    EXPECT_EQ(defaults, (Tempo{122.0, 4, 8}));
    EXPECT_EQ(Tempo::read(iniWith("title=Morvelin\n")), defaults);
    EXPECT_EQ(Tempo::read(iniWith("")), defaults);
}

TEST_F(TempoTest, ReadsBpmAndRowsPerBeat)
{
    struct Case
    {
        const char *ini;
        Tempo expected;
    };
    const Case cases[] = {
        {"bpm=140\nrows_per_beat=4\n", {140.0, 4, 4}},
        {"bpm = 128.5\n", {128.5, 4, 8}},
        {"rows_per_beat=16\n", {122.0, 4, 16}},
        {"[General]\nbpm=90\nrows_per_beat=6\n", {90.0, 4, 6}},
        {"bpm=10000\nrows_per_beat=4096\n", {10000.0, 4, 4096}},
        {"bpm=0.5\nrows_per_beat=1\n", {0.5, 4, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tempo::read(iniWith(c.ini)), c.expected) << c.ini;
}

TEST_F(TempoTest, BadValuesThrowNamingFileAndKey)
{
    struct Case
    {
        const char *ini;
        const char *key;
    };
    const Case cases[] = {
        {"bpm=0\n", "bpm"},
        {"bpm=-120\n", "bpm"},
        {"bpm=fast\n", "bpm"},
        {"bpm=nan\n", "bpm"},
        {"bpm=inf\n", "bpm"},
        {"bpm=\n", "bpm"},
        {"bpm=120,5\n", "bpm"},
        {"bpm=120\nrows_per_beat=0\n", "rows_per_beat"},
        {"rows_per_beat=-8\n", "rows_per_beat"},
        {"rows_per_beat=2.5\n", "rows_per_beat"},
        {"rows_per_beat=eight\n", "rows_per_beat"},
        {"rows_per_beat=99999999999\n", "rows_per_beat"},
        {"bpm=1e308\n", "bpm"},
        {"bpm=10000.5\n", "bpm"},
        {"rows_per_beat=4097\n", "rows_per_beat"},
    };
    for (const Case &c : cases) {
        const auto file = iniWith(c.ini);
        try {
            Tempo::read(file);
            ADD_FAILURE() << "no exception for " << c.ini;
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(file.string() + ": " + c.key + " ", 0), 0u) << message;
        }
    }
}

// Past its bound a value is refused with the bound, so that a person sees what the key takes.
TEST_F(TempoTest, TheFastestTempoAndTheFinestRowsAreBounded)
{
    const std::pair<const char *, std::string> cases[] = {
        {"bpm=1e308\n", "bpm \"1e308\" is not a positive number up to 10000"},
        {"rows_per_beat=100000\n", "rows_per_beat \"100000\" is not a positive integer up to 4096"},
        {"bpm=fast\n", "bpm \"fast\" is not a positive number up to 10000"},
    };
    for (const auto &[ini, message] : cases) {
        const auto file = iniWith(ini);
        try {
            Tempo::read(file);
            ADD_FAILURE() << "no exception for " << ini;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(error.what(), file.string() + ": " + message);
        }
    }
}

// A production.ini past the largest text file is refused before it is read.
TEST_F(TempoTest, AnIniLargerThanATextFileMayBeIsRefused)
{
    const auto file = iniWith("bpm=120\n");
    std::filesystem::resize_file(file, LargestTextFile + 1);
    try {
        Tempo::read(file);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(error.what(), file.string() + ": cannot read the file: it holds more than 64 MiB, the most a text "
                                                "file may hold");
    }
}

// The sync tracks' rows are counted in beats, not bars; seconds and rows convert both ways.
TEST_F(TempoTest, RowsCountBeatsNotBarsAndConvertBothWays)
{
    EXPECT_DOUBLE_EQ(Tempo{}.rowAt(0.0), 0.0);
    // 60 seconds at 120 bpm are 120 beats, times 8 rows gives 960; the 3 must not enter the
    // result.
    EXPECT_DOUBLE_EQ((Tempo{120.0, 3, 8}.rowAt(60.0)), 960.0);
    EXPECT_DOUBLE_EQ((Tempo{122.0, 4, 4}.rowAt(0.25)), 0.25 * 122.0 / 60.0 * 4.0);
    EXPECT_DOUBLE_EQ(Tempo{}.rowAt(1.0 / 60.0), 122.0 / 3600.0 * 8.0);
    for (const Tempo tempo : {Tempo{}, Tempo{97.5, 3, 6}})
        for (const double seconds : {0.0, 1.0 / 60.0, 12.345, 180.0})
            EXPECT_NEAR(tempo.secondsAt(tempo.rowAt(seconds)), seconds, 1e-12) << seconds;
}

// The current row is the one the position is in: a row that has begun, never the next one
// however near, and row 0 before the start or where no row can be counted.
TEST(TempoCurrentRowTest, IsTheRowThePositionIsIn)
{
    const Tempo tempo{60.0, 4, 4}; // four rows a second
    const std::pair<double, int> cases[] = {
        {0.0, 0},      {0.2499, 0},   {0.25, 1},     {0.4999, 1}, {0.9, 3},
        {173.44, 693}, {173.49, 693}, {173.5, 694},  {-3.0, 0},   {std::nan(""), 0},
        {1e300, std::numeric_limits<int>::max()},
    };
    for (const auto &[seconds, row] : cases)
        EXPECT_EQ(tempo.currentRow(seconds), row) << seconds;
    // A key set at the current row is where the picture's value comes from at once.
    for (const double seconds : {0.3, 12.345, 99.9})
        EXPECT_LE(tempo.secondsAt(tempo.currentRow(seconds)), seconds) << seconds;
}
