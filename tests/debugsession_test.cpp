// Debug mode's wiring without a render thread: the player's news is emitted by hand, the
// music is a two-second tone played through SDL's silent driver, and what reaches the
// control window is read back from it.

#include "debug/debugsession.h"

#include "common/resourcedirectory.h"
#include "debug/controlwindow.h"
#include "debug/debugplayer.h"
#include "debug/timeline.h"
#include "music/track.h"
#include "sync/syncedits.h"
#include "sync/syncstore.h"
#include "sync/synctracks.h"

#include "support/dialoganswer.h"
#include "support/testeditor.h"
#include "support/testenvironment.h"
#include "support/tone.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A key as a failure names it.
static void PrintTo(const SyncTrack::Key &key, std::ostream *out)
{
    *out << "{row " << key.row << ", " << key.value << ", interpolation " << int(key.interpolation) << "}";
}

namespace {

class DebugSessionTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (_tone.empty())
            _tone = Tone::make(TestEnvironment::scratch() / "debugsession" / "two.mp3", 2.0);
    }

    void SetUp() override
    {
        ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);
        _player = std::make_unique<DebugPlayer>();
    }

    void TearDown() override
    {
        _player.reset();
        ResourceDirectory::setPath({});
    }

    // A resource folder of the control window's form and these files (an empty text
    // leaves the file out), used until the folder's end, with a player of its production.
    std::unique_ptr<QTemporaryDir> resourcesWith(const std::map<std::string, std::string> &files)
    {
        auto folder = std::make_unique<QTemporaryDir>();
        const std::filesystem::path path = folder->path().toStdString();
        std::filesystem::copy_file(std::filesystem::path(MORVELIN_SOURCE_RESOURCES) / "controlwindow.ui",
                                   path / "controlwindow.ui");
        for (const auto &[name, text] : files)
            if (!text.empty())
                std::ofstream(path / name) << text;
        ResourceDirectory::setPath(path);
        _player = std::make_unique<DebugPlayer>();
        return folder;
    }

    static QString status(const DebugSession &session)
    {
        return session.controlWindow()->statusBar()->currentMessage();
    }
    static QAction *action(const DebugSession &session, const char *name)
    {
        return session.controlWindow()->findChild<QAction *>(name);
    }

    static std::filesystem::path _tone;
    std::unique_ptr<DebugPlayer> _player;
};

std::filesystem::path DebugSessionTest::_tone;

// The player steps by the same beats and bars the window counts, at the tempo of the
// production's production.ini, or the default without one.
TEST_F(DebugSessionTest, PlayerAndWindowShareTheProductionsTempo)
{
    const std::pair<std::string, double> cases[] = {{"", 122.0}, {"bpm=90\n", 90.0}};
    for (const auto &[ini, beatsPerMinute] : cases) {
        SCOPED_TRACE(beatsPerMinute);
        const auto folder = resourcesWith({{"production.ini", ini}});
        DebugSession session(*_player);
        EXPECT_EQ(session.tempo().beatsPerMinute, beatsPerMinute);
        EXPECT_EQ(session.controlWindow()->tempo(), session.tempo());
        EXPECT_EQ(_player->tempo(), session.tempo());
        auto *timeline = session.controlWindow()->findChild<Timeline *>("timeline");
        ASSERT_NE(timeline, nullptr);
        EXPECT_EQ(timeline->tempo(), session.tempo());
    }
}

// Without a tempo in production.ini, the one the other editor's sync file states is the
// player's and the window's, and follows the file as it is saved; the ini's still wins.
TEST_F(DebugSessionTest, TheSyncFilesTempoStandsInForAMissingOne)
{
    const auto rootElement = [](int bpm) {
        return "<rootElement><tracks rows=\"64\" rowsPerBeat=\"4\" beatsPerMin=\"" + std::to_string(bpm) +
               "\"/></rootElement>";
    };
    const auto folder = resourcesWith({{"sync.rocket", rootElement(140)}});
    DebugSession session(*_player);
    EXPECT_EQ(session.tempo().beatsPerMinute, 140.0);
    EXPECT_EQ(session.tempo().rowsPerBeat, 4);
    EXPECT_EQ(_player->tempo(), session.tempo());
    EXPECT_EQ(session.controlWindow()->tempo(), session.tempo());

    std::ofstream(ResourceDirectory::file("sync.rocket")) << rootElement(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.controlWindow()->tempo().beatsPerMinute == 150.0; }, 5000));
    EXPECT_EQ(_player->tempo(), session.tempo());

    std::ofstream(ResourceDirectory::file("production.ini")) << "bpm=61\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.controlWindow()->tempo().beatsPerMinute == 61.0; }, 5000));
    EXPECT_EQ(session.tempo().rowsPerBeat, 4);
}

// The production's tracks reach the player and the window's list; a file that cannot be
// used is the player's error until it is saved fixed.
TEST_F(DebugSessionTest, TracksComeFromTheProductionAndABrokenFileIsShownUntilFixed)
{
    const std::string good = "<sync rows=\"64\"><tracks><track name=\"camera.x\">"
                             "<key row=\"0\" value=\"2.5\" interpolation=\"0\"/></track></tracks></sync>";
    const auto folder = resourcesWith(
        {{"sync.rocket", "<sync rows=\"64\"><tracks><track name=\"a\"><key row=\"x\" value=\"1\"/></track></tracks></sync>"}});
    DebugSession session(*_player);
    ASSERT_TRUE(_player->syncError());
    EXPECT_NE(_player->syncError()->find("sync.rocket:1:"), std::string::npos) << *_player->syncError();
    EXPECT_EQ(_player->sync(), session.sync().get());

    std::ofstream(ResourceDirectory::file("sync.rocket")) << good;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_player->syncError(); }, 5000));
    ASSERT_NE(session.sync()->tracks().find("camera.x"), nullptr);
    auto *list = session.controlWindow()->findChild<QTreeWidget *>("syncTracks");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, 5000));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "camera.x");

    std::ofstream(ResourceDirectory::file("production.ini")) << "bpm=0\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return _player->syncError().has_value(); }, 5000));
    EXPECT_NE(_player->syncError()->find("production.ini: bpm \"0\""), std::string::npos) << *_player->syncError();
    std::ofstream(ResourceDirectory::file("production.ini")) << "bpm=61\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !_player->syncError(); }, 5000));
    EXPECT_EQ(session.controlWindow()->tempo().beatsPerMinute, 61.0);
    EXPECT_DOUBLE_EQ(_player->tempo().secondsPerBeat(), 60.0 / 61.0);
}

// The session reads, watches and saves the files of the production its player plays,
// not the installed one in the resource directory.
TEST_F(DebugSessionTest, TheFilesAreThoseOfThePlayersProduction)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::ofstream(root / "production.ini") << "bpm=90\n";
    std::ofstream(root / "sync.rocket") << "<sync rows=\"64\"><tracks><track name=\"mine\">"
                                           "<key row=\"0\" value=\"1\" interpolation=\"0\"/></track></tracks></sync>";
    const std::filesystem::path installedTracks = ResourceDirectory::file("sync.rocket");
    const auto installedBefore = std::filesystem::last_write_time(installedTracks);
    Showing showing;
    showing.production = Production(root);
    _player = std::make_unique<DebugPlayer>(showing);

    DebugSession session(*_player);
    EXPECT_EQ(session.tempo().beatsPerMinute, 90.0);
    EXPECT_NE(session.sync()->tracks().find("mine"), nullptr);

    std::ofstream(root / "production.ini") << "bpm=61\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.controlWindow()->tempo().beatsPerMinute == 61.0; }, 5000));

    testing::internal::CaptureStdout();
    emit session.controlWindow()->saveRequested();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Saved the sync tracks to " + (root / "sync.rocket").string() + "\n");
    EXPECT_NE(SyncTracks::read(root / "sync.rocket").find("mine"), nullptr);
    EXPECT_EQ(std::filesystem::last_write_time(installedTracks), installedBefore);
}

TEST_F(DebugSessionTest, WindowStaysOnTopAndIsLockedWhileTheShaderLoads)
{
    DebugSession session(*_player);
    ControlWindow *window = session.controlWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    emit _player->loadStarted();
    EXPECT_FALSE(window->isEnabled());
    emit _player->loaded();
    EXPECT_TRUE(window->isEnabled());
    // A shader that did not build leaves the window answering on the error screen.
    emit _player->loadStarted();
    emit _player->loadFailed();
    EXPECT_TRUE(window->isEnabled());

    session.hide();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DebugSessionTest, ClosingTheWindowAsksToQuit)
{
    DebugSession session(*_player);
    QSignalSpy quits(&session, &DebugSession::quitRequested);
    EXPECT_TRUE(session.controlWindow()->close());
    EXPECT_EQ(quits.count(), 1);
}

// Each rendered frame's news brings the music's position to the status line, read when
// the news arrives; news that arrives after the player has gone is dropped.
TEST_F(DebugSessionTest, FramesBringTheMusicsPositionAndOutliveNoPlayer)
{
    DebugSession session(*_player);
    const QString before = status(session);
    emit _player->frameRendered();
    EXPECT_EQ(status(session), before) << "no music yet";

    _player->setTrack(std::make_unique<Track>(_tone, false));
    session.followTrack(*_player->track());
    _player->track()->seek(1.0);
    emit _player->frameRendered();
    EXPECT_EQ(status(session), "1.00 s / 2.00 s - Beat 2 - Row 16");

    // From another thread, as the render thread sends it: queued, and still on its way
    // when the player goes.
    _player->track()->seek(0.5);
    std::thread([player = _player.get()] { emit player->frameRendered(); }).join();
    _player.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status(session), "1.00 s / 2.00 s - Beat 2 - Row 16");
}

// The render thread's measurements reach the window's cost line, queued, until the shader's
// text changes.
TEST_F(DebugSessionTest, MeasuredFramesReachTheWindowUntilTheShaderChanges)
{
    DebugSession session(*_player);
    auto *line = session.controlWindow()->findChild<QLabel *>("frameCosts");
    ASSERT_NE(line, nullptr);
    FrameCost cost;
    cost.passNames = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"scene", "image"});
    cost.passMs = {4.0, 1.0};
    cost.gpuMs = 5.0;
    cost.cpuMs = 0.5;
    std::thread([player = _player.get(), cost] { emit player->frameMeasured(cost); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(line->text().startsWith("scene 4.00 ms · image 1.00 ms")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains("headroom 11.7 ms")) << line->text().toStdString();

    std::thread([player = _player.get()] { emit player->shaderChanged(); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(line->text().isEmpty()) << line->text().toStdString();
}

// The window's requests move the music, and its caption follows the music's state
// whoever changed it; a production without music runs the same on its own clock.
TEST_F(DebugSessionTest, RequestsReachTheMusicAndTheCaptionFollowsIt)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silence" : "music");
        _player = std::make_unique<DebugPlayer>();
        DebugSession session(*_player);
        _player->setTrack(silent ? std::make_unique<Track>(Track::Silence{2.0}, false)
                                 : std::make_unique<Track>(_tone, false));
        Track *track = _player->track();
        session.followTrack(*track);
        ControlWindow *window = session.controlWindow();
        QAction *pause = action(session, "actionPause");
        EXPECT_EQ(window->findChild<QSlider *>("timeSlider")->maximum(), 20000);

        // Not started: the caption offers to play, and a press plays from where a seek
        // before it left the position.
        EXPECT_EQ(pause->text(), "Play");
        emit window->seekRequested(0.75);
        EXPECT_EQ(track->state(), Track::State::Stopped);
        pause->trigger();
        EXPECT_EQ(track->state(), Track::State::Playing);
        EXPECT_NEAR(track->position(), 0.75, 0.05);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Pause"; }));

        action(session, "actionReset")->trigger();
        EXPECT_EQ(track->state(), Track::State::Playing);
        EXPECT_LT(track->position(), 0.1);
        pause->trigger();
        EXPECT_EQ(track->state(), Track::State::Paused);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Resume"; }));

        emit window->seekRequested(1.25);
        EXPECT_NEAR(track->position(), 1.25, 0.01);

        track->resume();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Pause"; }));
        pause->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Resume"; }));
        pause->trigger();
        EXPECT_EQ(track->state(), Track::State::Playing);

        // The end pauses the music where it stopped: the caption offers to resume.
        emit window->seekRequested(1.9);
        EXPECT_TRUE(QTest::qWaitFor([&] { return track->state() == Track::State::Ended; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause->text() == "Resume"; }));
    }
}

// The waveform is made off the GUI thread and reaches the timeline: the tone draws across
// its middle row, between the bar lines, where nothing else is drawn.
TEST_F(DebugSessionTest, TimelineGetsTheWaveform)
{
    _player->setTrack(std::make_unique<Track>(_tone, false));
    DebugSession session(*_player);
    auto *timeline = session.controlWindow()->findChild<Timeline *>("timeline");
    ASSERT_NE(timeline, nullptr);
    timeline->setFixedSize(400, 80);
    const auto wave = [&] {
        const QImage picture = timeline->grab().toImage();
        return picture.pixelColor(200, 39) != picture.pixelColor(200, 79);
    };
    ASSERT_FALSE(wave());
    session.followTrack(*_player->track());
    EXPECT_TRUE(QTest::qWaitFor(wave, 20000));
}

// A session that ends before its waveform is ready: the waveform finds no window, and
// nothing else is touched (a fault here is a use after free, which the sanitizers see).
TEST_F(DebugSessionTest, WaveformReadyAfterTheSessionIsDropped)
{
    _player->setTrack(std::make_unique<Track>(_tone, false));
    auto session = std::make_unique<DebugSession>(*_player);
    session->followTrack(*_player->track());
    session.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}


// Standard error, while this lives, goes to a file that the test reads as it grows.
class StderrFile
{
public:
    StderrFile()
    {
        std::cerr.flush();
        _saved = dup(STDERR_FILENO);
        const int file = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrFile()
    {
        std::cerr.flush();
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        std::cerr << text();
    }
    StderrFile(const StderrFile &) = delete;
    StderrFile &operator=(const StderrFile &) = delete;

    std::string text() const
    {
        std::ifstream in(_path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Whether words were written within a few seconds.
    bool waitFor(const std::string &words) const
    {
        return QTest::qWaitFor([&] { return text().find(words) != std::string::npos; }, 5000);
    }

private:
    QTemporaryDir _folder;
    const std::string _path = _folder.filePath("stderr").toStdString();
    int _saved = -1;
};

// A TestEditor on a thread of its own: its calls block, and the session's client needs
// this thread's event loop to answer them. Each step runs there in turn while this thread
// goes on with its events.
class EditorThread
{
public:
    using Step = std::function<bool(TestEditor &)>;

    EditorThread()
    {
        std::promise<QString> address;
        std::future<QString> made = address.get_future();
        _thread = std::thread([this, address = std::move(address)]() mutable {
            TestEditor editor;
            address.set_value(editor.address());
            for (;;) {
                std::packaged_task<bool(TestEditor &)> step;
                {
                    std::unique_lock lock(_mutex);
                    _wake.wait(lock, [this] { return !_steps.empty(); });
                    step = std::move(_steps.front());
                    _steps.pop_front();
                }
                if (!step.valid())
                    return;
                step(editor);
            }
        });
        _address = made.get();
    }

    ~EditorThread()
    {
        _post({});
        _thread.join();
    }

    QString host() const { return _address.section(':', 0, 0); }
    quint16 port() const { return quint16(_address.section(':', 1).toUInt()); }
    QString address() const { return _address; }

    // Whether step ran and returned true (each of its blocking calls is bounded).
    bool run(Step step)
    {
        std::packaged_task<bool(TestEditor &)> task(std::move(step));
        std::future<bool> done = task.get_future();
        _post(std::move(task));
        const bool ended = QTest::qWaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, TestEditor::WaitMs + 2000);
        return ended && done.get();
    }

private:
    void _post(std::packaged_task<bool(TestEditor &)> step)
    {
        {
            std::lock_guard lock(_mutex);
            _steps.push_back(std::move(step));
        }
        _wake.notify_one();
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::packaged_task<bool(TestEditor &)>> _steps;
    QString _address;
    std::thread _thread;
};

// The control window's edits through the session: the production holds one track, fog,
// keyed 1 on row 0, and the window is active at the music's start.
class DebugSessionEditTest : public DebugSessionTest
{
protected:
    static constexpr char FogFile[] =
        "<sync rows=\"64\"><tracks><track name=\"fog\"><key row=\"0\" value=\"1\" interpolation=\"0\"/></track></tracks></sync>";

    void TearDown() override
    {
        _session.reset();
        _folder.reset();
        DebugSessionTest::TearDown();
    }

    void start()
    {
        _session.reset();
        _folder = resourcesWith({{"sync.rocket", FogFile}});
        _session = std::make_unique<DebugSession>(*_player);
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }

    ControlWindow *window() const { return _session->controlWindow(); }
    static std::filesystem::path tracksFile() { return ResourceDirectory::file("sync.rocket"); }

    // Types value into fog's row and enters it, as a person would.
    void keyFog(const QString &value)
    {
        auto *list = window()->findChild<QTreeWidget *>("syncTracks");
        const auto found = list->findItems("fog", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        for (const QChar c : value + '\r')
            hit(Qt::Key_unknown, {}, c.toLatin1());
    }
    static void hit(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, char c = 0)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard's focus";
        if (c == '\r')
            QTest::keyClick(focus, Qt::Key_Return, modifiers);
        else if (c)
            QTest::keyClick(focus, c, modifiers);
        else
            QTest::keyClick(focus, key, modifiers);
        // An item editor commits Enter's value from the event loop.
        QCoreApplication::processEvents();
    }

    // Fog's keys in the store, and in the file.
    std::vector<SyncTrack::Key> fog() const
    {
        const SyncTracks tracks = _session->sync()->tracks();
        const SyncTrack *track = tracks.find("fog");
        return track ? track->keys() : std::vector<SyncTrack::Key>{};
    }
    static std::vector<SyncTrack::Key> savedFog()
    {
        const SyncTracks tracks = SyncTracks::read(tracksFile());
        const SyncTrack *track = tracks.find("fog");
        return track ? track->keys() : std::vector<SyncTrack::Key>{};
    }
    static std::string fileText()
    {
        std::ifstream in(tracksFile());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Waits for the store to change, as the tracks' file is read again.
    static bool reread(QSignalSpy &changes) { return changes.count() > 0 || changes.wait(5000); }

    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<DebugSession> _session;
};

using Keys = std::vector<SyncTrack::Key>;

// A value keyed in the window reaches the store; Ctrl+Z takes it back and Ctrl+Shift+Z
// puts it again; Ctrl+S writes it to sync.rocket and clears the title's mark. The save
// coming back through the file's watcher leaves the history as it was.
TEST_F(DebugSessionEditTest, EditsAreUndoneRedoneAndSaved)
{
    start();
    keyFog("2.5");
    EXPECT_EQ(fog(), (Keys{{0, 2.5f}}));
    EXPECT_TRUE(window()->isWindowModified());

    hit(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fog(), (Keys{{0, 1.0f}}));
    EXPECT_FALSE(window()->isWindowModified());
    hit(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fog(), (Keys{{0, 2.5f}}));
    EXPECT_TRUE(window()->isWindowModified());

    QSignalSpy changes(_session->sync().get(), &SyncStore::changed);
    testing::internal::CaptureStdout();
    hit(Qt::Key_S, Qt::ControlModifier);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Saved the sync tracks to " + tracksFile().string()), std::string::npos) << out;
    EXPECT_EQ(savedFog(), (Keys{{0, 2.5f}}));
    EXPECT_FALSE(window()->isWindowModified());

    ASSERT_TRUE(reread(changes)) << "the save was not read back";
    EXPECT_EQ(_session->edits()->history().size(), 1);
    hit(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fog(), (Keys{{0, 1.0f}}));
    EXPECT_TRUE(window()->isWindowModified()) << "undone past the save";
}

// Every kind of change to the store reaches the window, a key's by its track alone: the
// list and its values, and the timeline's curve, are those of the store's tracks.
TEST_F(DebugSessionEditTest, TheWindowShowsTheStoresTracksThroughEveryKindOfChange)
{
    start();
    SyncStore &store = *_session->sync();
    auto *list = window()->findChild<QTreeWidget *>("syncTracks");
    auto *timeline = window()->findChild<Timeline *>("timeline");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(timeline, nullptr);
    // Every key here is on row 0, where the music stands: a track shows its first key.
    const auto shown = [&] {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
        return rows;
    };
    const auto stored = [&] {
        std::vector<std::pair<std::string, std::string>> rows;
        const SyncTracks tracks = store.tracks();
        for (const SyncTrack &track : tracks.tracks())
            rows.emplace_back(track.name(), QString::number(track.valueAt(0.0), 'f', ControlWindow::SyncDecimals).toStdString());
        return rows;
    };
    const auto at0 = [](float value) { return SyncTrack::Key{0, value, SyncTrack::Interpolation::Step}; };
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"a key on the listed track", [&] { store.setKey("fog", at0(2.0f)); }},
        {"a key by handle that makes a track", [&] { store.setKey(store.handle("sky"), at0(3.0f)); }},
        {"keys on both in one edit",
         [&] { store.apply({{"fog", 0, std::nullopt, at0(4.0f)}, {"sky", 0, std::nullopt, at0(-1.5f)}}); }},
        {"a deletion by handle", [&] { store.deleteKey(store.handle("fog"), 0); }},
        {"two keys in one pass of the event loop",
         [&] {
             store.setKey("fog", at0(6.0f));
             store.setKey("sky", at0(7.0f));
         }},
        {"emptied for an editor", [&] { store.clearKeys({"sky"}); }},
        {"the tracks used, told from another thread", [&] { std::thread([&] { store.use({"fog", "mist"}); }).join(); }},
        {"a new set", [&] {
             SyncTracks file;
             file.track("haze").setKey(at0(8.0f));
             store.setTracks(file);
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        const bool same = QTest::qWaitFor([&] { return shown() == stored(); }, 5000);
        ASSERT_TRUE(same) << "the window's list never showed the store's tracks";
        const SyncTracks tracks = store.tracks();
        ASSERT_NE(timeline->syncTrack(), nullptr);
        const SyncTrack *drawn = tracks.find(timeline->syncTrack()->name());
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(*timeline->syncTrack(), *drawn);
    }
}

// sync.rocket saved by another program is read when the window has no edits unsaved,
// and the history is forgotten; with edits unsaved it is not read, and standard error
// says why.
TEST_F(DebugSessionEditTest, FileChangedOnDiskIsReadUnlessEditsAreUnsaved)
{
    start();
    QSignalSpy changes(_session->sync().get(), &SyncStore::changed);
    keyFog("2.5");
    hit(Qt::Key_S, Qt::ControlModifier);
    changes.clear();
    ASSERT_TRUE(reread(changes)) << "the save was not read back";
    ASSERT_TRUE(_session->edits()->canUndo());

    std::ofstream(tracksFile()) << "<sync rows=\"64\"><tracks><track name=\"fog\"><key row=\"4\" value=\"7\" "
                                   "interpolation=\"1\"/></track></tracks></sync>";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fog() == Keys{{4, 7.0f, SyncTrack::Interpolation::Linear}}; }, 5000));
    EXPECT_FALSE(_session->edits()->canUndo());
    EXPECT_FALSE(window()->isWindowModified());

    keyFog("3");
    const StderrFile errors;
    std::ofstream(tracksFile()) << FogFile;
    EXPECT_TRUE(errors.waitFor(tracksFile().string() +
                               " changed on disk and was not read: the control window has edits not saved"))
        << errors.text();
    EXPECT_EQ(fog(), (Keys{{0, 3.0f}, {4, 7.0f, SyncTrack::Interpolation::Linear}}));
    EXPECT_TRUE(_session->edits()->canUndo());
    EXPECT_TRUE(window()->isWindowModified());
}

// Quitting with edits unsaved asks whether to save them: Save writes them and quits,
// Discard quits and leaves the file, Cancel goes on with the edits. The window's closing
// and the player's quit keys ask alike.
TEST_F(DebugSessionEditTest, QuittingWithUnsavedEditsAsksWhatToDo)
{
    struct Case
    {
        const char *what;
        QMessageBox::StandardButton answer;
        bool quits;
        bool saved;
    };
    const Case cases[] = {
        {"save", QMessageBox::Save, true, true},
        {"discard", QMessageBox::Discard, true, false},
        {"cancel", QMessageBox::Cancel, false, false},
    };
    for (const bool byWindow : {true, false}) {
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(test.what) + (byWindow ? ", the window closed" : ", the player's quit keys"));
            start();
            keyFog("2.5");
            QSignalSpy quits(_session.get(), &DebugSession::quitRequested);
            QString asked;
            {
                const DialogAnswer answer("the question about unsaved edits", [&](QMessageBox *box) {
                    asked = box->text() + " " + box->informativeText();
                    box->button(test.answer)->click();
                });
                if (byWindow)
                    window()->close();
                else
                    emit _player->quitAsked();
                EXPECT_TRUE(answer.answered());
            }
            EXPECT_TRUE(asked.contains("sync.rocket")) << asked.toStdString();
            EXPECT_EQ(quits.count(), test.quits ? 1 : 0);
            if (test.saved) {
                EXPECT_EQ(savedFog(), (Keys{{0, 2.5f}}));
            } else {
                EXPECT_EQ(fileText(), FogFile);
            }
            EXPECT_EQ(fog(), (Keys{{0, 2.5f}}));
            EXPECT_EQ(_session->edits()->isModified(), !test.saved);
            if (!test.quits) {
                EXPECT_TRUE(window()->isVisible()) << "the run goes on without its window";
            }
        }
    }
}

// A save that fails when quitting is shown, and the run goes on with its edits.
TEST_F(DebugSessionEditTest, QuittingStopsWhenTheSaveFails)
{
    start();
    keyFog("2.5");
    std::filesystem::remove(tracksFile());
    std::filesystem::create_directories(tracksFile() / "in the way");
    QSignalSpy quits(_session.get(), &DebugSession::quitRequested);
    QString warning;
    {
        // The question, then the warning: each answer takes whichever comes to it.
        const auto answer = [&](QMessageBox *box) {
            if (box->button(QMessageBox::Save)) {
                box->button(QMessageBox::Save)->click();
            } else {
                warning = box->text();
                box->accept();
            }
        };
        const DialogAnswer question("the question about unsaved edits", answer);
        const DialogAnswer failed("the warning that the save failed", answer);
        const StderrFile errors;
        emit _player->quitAsked();
        EXPECT_TRUE(question.answered());
        EXPECT_TRUE(failed.answered());
    }
    EXPECT_TRUE(warning.startsWith("The sync tracks were not saved: ")) << warning.toStdString();
    EXPECT_TRUE(warning.contains("sync.rocket")) << warning.toStdString();
    EXPECT_EQ(quits.count(), 0);
    EXPECT_TRUE(_session->edits()->isModified());
}

// Ctrl+S that cannot write says so in the window's status line, not only on standard
// error, and the edits stay, not saved; once the file can be written, Ctrl+S saves them and
// the note goes. (The tests run as root, whom a read-only folder does not stop: a folder
// in the file's place does.)
TEST_F(DebugSessionEditTest, SaveThatCannotWriteSaysSoInTheWindowAndKeepsTheEdits)
{
    start();
    keyFog("2.5");
    std::filesystem::remove(tracksFile());
    std::filesystem::create_directories(tracksFile() / "in the way");
    auto *note = window()->findChild<QLabel *>("saveFailure");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(window()));
    {
        const StderrFile errors;
        hit(Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_TRUE(note->isVisibleTo(window()));
    EXPECT_TRUE(note->text().startsWith("Not saved: ")) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains("sync.rocket")) << note->text().toStdString();
    // Every frame writes the status line's message again; the note stays beside it.
    window()->setTrackPosition(0.5);
    EXPECT_TRUE(note->isVisibleTo(window()));
    EXPECT_TRUE(window()->isWindowModified());
    EXPECT_TRUE(_session->edits()->isModified());
    EXPECT_EQ(fog(), (Keys{{0, 2.5f}}));

    std::filesystem::remove_all(tracksFile());
    hit(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(savedFog(), (Keys{{0, 2.5f}}));
    EXPECT_FALSE(window()->isWindowModified());
    EXPECT_FALSE(note->isVisibleTo(window()));
}

// Without edits unsaved, quitting asks nothing.
TEST_F(DebugSessionEditTest, QuittingWithoutUnsavedEditsAsksNothing)
{
    start();
    keyFog("2.5");
    hit(Qt::Key_S, Qt::ControlModifier);
    // A question would hold the call in its own loop: it is noted and closed.
    int questions = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++questions;
            box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)->click() : box->reject();
        }
    });
    guard.start(10);
    QSignalSpy quits(_session.get(), &DebugSession::quitRequested);
    emit _player->quitAsked();
    window()->close();
    EXPECT_EQ(quits.count(), 2);
    EXPECT_EQ(questions, 0);
}

// A sync editor that connects while the window has edits unsaved gets them saved first;
// then it owns the keys: the window edits nothing and says why, the history is gone, and
// a track it is asked for holds its keys alone. When it goes, the window edits again.
TEST_F(DebugSessionEditTest, ConnectingEditorGetsUnsavedEditsSavedAndOwnsTheKeys)
{
    start();
    _session->sync()->use({"fog"});
    keyFog("2.5");
    EditorThread editor;
    _session->connectEditor(editor.host(), editor.port());
    ASSERT_TRUE(editor.run([](TestEditor &e) { return e.accept() && e.tracks(1) == std::vector<std::string>{"fog"}; }))
        << "the editor was not greeted and asked for fog";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isEditing(); }, 5000));
    EXPECT_EQ(savedFog(), (Keys{{0, 2.5f}})) << "saved before the editor took the tracks";
    EXPECT_FALSE(_session->edits()->canUndo());
    EXPECT_FALSE(window()->isWindowModified());
    auto *note = window()->findChild<QLabel *>("editorNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "The sync editor at " + editor.address() + " is connected: keys are edited there.");

    ASSERT_TRUE(editor.run([](TestEditor &e) {
        e.setKey("fog", 8, 9.0f, 1);
        return true;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fog().empty(); }, 5000));
    EXPECT_EQ(fog(), (Keys{{8, 9.0f, SyncTrack::Interpolation::Linear}}));
    keyFog("4");
    EXPECT_EQ(fog(), (Keys{{8, 9.0f, SyncTrack::Interpolation::Linear}})) << "edited while the editor owns the keys";

    // The editor saves its keys before it goes: the file, when it is read again, holds
    // what the store holds, whenever its watcher tells.
    ASSERT_TRUE(editor.run([](TestEditor &e) {
        e.save();
        return true;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedFog() == Keys{{8, 9.0f, SyncTrack::Interpolation::Linear}}; }, 5000));
    ASSERT_TRUE(editor.run([](TestEditor &e) {
        e.close();
        return true;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->isEditing(); }, 5000));
    EXPECT_FALSE(note->isVisible());
    keyFog("4");
    EXPECT_EQ(fog(), (Keys{{0, 4.0f}, {8, 9.0f, SyncTrack::Interpolation::Linear}}));
}

// An editor that connects while the edits cannot be saved is dropped with the cause, and
// the window keeps its edits.
TEST_F(DebugSessionEditTest, EditorIsDroppedWhileUnsavedEditsCannotBeSaved)
{
    start();
    _session->sync()->use({"fog"});
    keyFog("2.5");
    const StderrFile errors;
    std::filesystem::remove(tracksFile());
    std::filesystem::create_directories(tracksFile() / "in the way");
    EditorThread editor;
    _session->connectEditor(editor.host(), editor.port());
    ASSERT_TRUE(editor.run([](TestEditor &e) { return e.accept() && e.waitForClose(); }))
        << "the editor was not greeted and dropped";
    EXPECT_TRUE(errors.waitFor("the control window's edits could not be saved before it took the tracks: "))
        << errors.text();
    EXPECT_NE(errors.text().find(tracksFile().string()), std::string::npos) << errors.text();
    EXPECT_TRUE(window()->isEditing());
    EXPECT_TRUE(_session->edits()->isModified());
    EXPECT_EQ(fog(), (Keys{{0, 2.5f}}));
}

} // namespace
