// The store the render thread reads each frame while the sync editor's keys arrive on the
// main thread.

#include "sync/syncstore.h"

#include "common/production.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

namespace {

TEST(SyncStoreTest, UsedTracksAreMadeToldOnceAndKeptThroughANewSet)
{
    SyncStore store;
    QSignalSpy used(&store, &SyncStore::tracksUsed);
    store.use({"camera.x", "fade"});
    store.use({"camera.x", "fade"});
    ASSERT_EQ(used.count(), 1);
    EXPECT_EQ(used.at(0).at(0).toStringList(), (QStringList{"camera.x", "fade"}));
    EXPECT_NE(store.tracks().find("fade"), nullptr);

    // A file read anew lacks fade: the shader still uses it, so it stays, empty.
    SyncTracks file;
    file.track("camera.x").setKey({4, 2.0f, SyncTrack::Interpolation::Step});
    store.setTracks(file);
    ASSERT_NE(store.tracks().find("fade"), nullptr);
    EXPECT_TRUE(store.tracks().find("fade")->keys().empty());
    std::vector<float> values;
    store.valuesAt(store.handles({"camera.x", "fade", "absent"}), 0.0, values);
    EXPECT_EQ(values, (std::vector<float>{2.0f, 0.0f, 0.0f}));
}

// Rows follow the store's tempo: 120 beats a minute of 4 rows is 8 rows a second.
TEST(SyncStoreTest, ValuesFollowTheTempo)
{
    SyncTracks tracks;
    tracks.track("x").setKey({0, 0.0f, SyncTrack::Interpolation::Linear});
    tracks.track("x").setKey({16, 1.0f, SyncTrack::Interpolation::Step});
    SyncStore store(tracks, Tempo{120.0, 4, 4});
    std::vector<float> values;
    store.valuesAt(store.handles({"x"}), 1.0, values);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    store.setTempo(Tempo{240.0, 4, 4});
    store.valuesAt(store.handles({"x"}), 1.0, values);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
}

// A frame's values read while keys are set and deleted: every value read is one the
// track held, never a torn or made-up one.
TEST(SyncStoreTest, ValuesReadWhileKeysChange)
{
    SyncStore store;
    const std::vector<SyncStore::Handle> handles = store.use({"x"});
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        std::vector<float> values;
        while (!done) {
            store.valuesAt(handles, 0.5, values);
            if (values[0] != 0.0f && values[0] != 1.0f && values[0] != 2.0f)
                ++wrong;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        store.setKey("x", {i % 3, float(i % 3), SyncTrack::Interpolation::Step});
        if (i % 7 == 0)
            store.deleteKey("x", (i + 1) % 3);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

// A handle is taken once and read ever after: it keeps meaning the track of its name
// through everything that makes, replaces, moves or empties that track.
TEST(SyncStoreTest, AHandleReadsTheTrackOfItsNameWhateverTheTracksBecome)
{
    SyncStore store;
    const SyncStore::Handle late = store.handle("late");
    const SyncStore::Handle other = store.handle("other");
    EXPECT_EQ(store.handle("late"), late);
    EXPECT_NE(other, late);
    EXPECT_EQ(store.tracks().find("late"), nullptr) << "asking for a handle makes no track";
    std::vector<float> values;
    const auto valueOfLate = [&] {
        store.valuesAt({late}, 0.0, values);
        return values.at(0);
    };
    EXPECT_EQ(valueOfLate(), 0.0f);

    store.setKey("late", {0, 3.0f, SyncTrack::Interpolation::Step});
    EXPECT_EQ(valueOfLate(), 3.0f) << "a track made after its handle";

    SyncTracks file;
    file.track("first").setKey({0, 1.0f, SyncTrack::Interpolation::Step});
    file.track("late").setKey({0, 5.0f, SyncTrack::Interpolation::Step});
    store.setTracks(file);
    EXPECT_EQ(valueOfLate(), 5.0f) << "a new set, where the track sits elsewhere";

    store.setOverride("late", 9.0f);
    EXPECT_EQ(valueOfLate(), 9.0f);
    store.setOverride("late", std::nullopt);
    EXPECT_EQ(valueOfLate(), 5.0f);

    store.setTracks(SyncTracks{});
    EXPECT_EQ(valueOfLate(), 0.0f) << "a set without it, which no shader keeps";

    store.setKey(late, {2, 7.0f, SyncTrack::Interpolation::Step});
    ASSERT_NE(store.tracks().find("late"), nullptr) << "a key by handle makes its track";
    EXPECT_EQ(store.tracks().find("late")->keys(), (std::vector<SyncTrack::Key>{{2, 7.0f}}));
    EXPECT_EQ(valueOfLate(), 7.0f);
    store.deleteKey(late, 2);
    EXPECT_TRUE(store.tracks().find("late")->keys().empty());
    store.deleteKey(other, 2);
    EXPECT_EQ(store.tracks().find("other"), nullptr);

    // The shader's handles are the same ones, in its order.
    EXPECT_EQ(store.use({"other", "late"}), (std::vector<SyncStore::Handle>{other, late}));
}

// Every edit tells which tracks it changed, each once; what changes the whole set, or how
// every track reads, tells all.
TEST(SyncStoreTest, TheChangeSignalNamesTheTracksChanged)
{
    using Changed = SyncStore::ChangedTracks;
    const auto named = [](std::vector<std::string> names) { return Changed{false, std::move(names)}; };
    const Changed all{true, {}};
    struct Case
    {
        const char *name;
        std::function<void(SyncStore &)> edit;
        Changed expected;
    };
    const SyncTrack::Key key{1, 2.0f, SyncTrack::Interpolation::Linear};
    const Case cases[] = {
        {"a key by name", [&](SyncStore &s) { s.setKey("b", key); }, named({"b"})},
        {"a key by handle", [&](SyncStore &s) { s.setKey(s.handle("new"), key); }, named({"new"})},
        {"a deletion", [](SyncStore &s) { s.deleteKey(s.handle("a"), 0); }, named({"a"})},
        {"an edit of several keys",
         [&](SyncStore &s) {
             s.apply({{"b", 1, std::nullopt, key}, {"a", 0, std::nullopt, key}, {"b", 2, std::nullopt, key}});
         },
         named({"b", "a"})},
        {"a value tried", [](SyncStore &s) { s.setOverride("a", 1.0f); }, named({"a"})},
        {"emptied for the editor", [](SyncStore &s) { s.clearKeys({"a", "b"}); }, named({"a", "b"})},
        {"a new set", [](SyncStore &s) { s.setTracks({}); }, all},
        {"the tempo", [](SyncStore &s) { s.setTempo(Tempo{100.0, 4, 4}); }, all},
        {"the tracks used", [](SyncStore &s) { s.use({"c"}); }, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncStore store;
        store.setKey("a", {0, 1.0f, SyncTrack::Interpolation::Step});
        std::vector<Changed> told;
        QObject::connect(&store, &SyncStore::changed, [&](const Changed &changed) { told.push_back(changed); });
        c.edit(store);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].all, c.expected.all);
        EXPECT_EQ(told[0].names, c.expected.names);
    }
}

// The render thread says which tracks a shader uses; the main thread hears of it in its
// own event loop.
TEST(SyncStoreTest, AChangeOnTheRenderThreadReachesTheMainThread)
{
    SyncStore store;
    QObject receiver;
    std::optional<SyncStore::ChangedTracks> told;
    QObject::connect(&store, &SyncStore::changed, &receiver, [&](const SyncStore::ChangedTracks &changed) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        told = changed;
    });
    std::thread([&] { store.use({"fog"}); }).join();
    QDeadlineTimer deadline(5000);
    while (!told && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(told) << "no change signal within 5 s";
    EXPECT_TRUE(told->all);
}

} // namespace

// production.ini's tempo wins key by key; what it leaves out, the tracks' file states if
// its dialect can; what neither gives is the default.
TEST(SyncStoreTest, TheTempoFallsBackOnTheTracksFile)
{
    const char *const rootElement = R"(<rootElement><tracks rows="64" rowsPerBeat="4" beatsPerMin="140"/></rootElement>)";
    const char *const statesBpm = R"(<rootElement><tracks beatsPerMin="99.5"/></rootElement>)";
    const char *const sync = R"(<sync rows="64"><tracks/></sync>)";
    struct Case
    {
        const char *name;
        std::optional<const char *> ini;
        const char *tracks;
        Tempo expected;
    };
    const Case cases[] = {
        {"no ini", std::nullopt, rootElement, {140.0, 4, 4}},
        {"ini without tempo", "title=T\n", rootElement, {140.0, 4, 4}},
        {"ini with bpm", "bpm=120\n", rootElement, {120.0, 4, 4}},
        {"ini with rows", "rows_per_beat=6\n", rootElement, {140.0, 4, 6}},
        {"ini with both", "bpm=90\nrows_per_beat=2\n", rootElement, {90.0, 4, 2}},
        {"file states bpm only", std::nullopt, statesBpm, {99.5, 4, 8}},
        {"our dialect", std::nullopt, sync, {122.0, 4, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::filesystem::path root = folder.path().toStdString();
        std::ofstream(root / Production::TracksFile) << c.tracks;
        if (c.ini)
            std::ofstream(root / Production::SettingsFile) << *c.ini;
        const Production production(root);
        EXPECT_EQ(SyncStore::readTempo(production, SyncStore::readTracks(production)), c.expected);
    }
}

// What debug mode saves for the editor: the tracks read, the shader's new ones and the
// editor's keys, written in the dialect the file came in with what the program ignores.
TEST(SyncStoreTest, SavingKeepsTheFilesDialect)
{
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "sync.rocket";
    std::ofstream(file) << R"(<rootElement><tracks rows="64" beatsPerMin="140"><track name="a" color="ff00ff00">)"
                           R"(<key row="0" value="1.000000" interpolation="0"/></track></tracks><loopmark row="8"/></rootElement>)";
    SyncStore store(SyncTracks::read(file));
    store.use({"a", "Cam:fov"});
    store.setKey("Cam:fov", {4, 0.5f, SyncTrack::Interpolation::Linear});
    store.write(file);

    const SyncTracks back = SyncTracks::read(file);
    EXPECT_EQ(back.dialect(), SyncTracks::Dialect::RootElement);
    EXPECT_EQ(back.beatsPerMinute(), 140.0);
    EXPECT_EQ(back, store.tracks());
    std::ifstream stream(file);
    const std::string text{std::istreambuf_iterator<char>(stream), {}};
    for (const char *kept : {"color=\"ff00ff00\"", "value=\"1.000000\"", "<loopmark row=\"8\""})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
}
