// Debug mode's wiring without a render thread: the player's news is emitted by hand, the
// music is a two-second tone played through SDL's silent driver, and what reaches the
// control window is read back from it.

#include "debug/debugsession.h"

#include "common/resourcedirectory.h"
#include "debug/controlwindow.h"
#include "debug/debugplayer.h"
#include "debug/timeline.h"
#include "music/track.h"
#include "sync/syncstore.h"

#include "support/testenvironment.h"
#include "support/tone.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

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
    // leaves the file out), used until the folder's end.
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
    EXPECT_EQ(status(session), "1.00 s / 2.00 s - Beat 2");

    // From another thread, as the render thread sends it: queued, and still on its way
    // when the player goes.
    _player->track()->seek(0.5);
    std::thread([player = _player.get()] { emit player->frameRendered(); }).join();
    _player.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status(session), "1.00 s / 2.00 s - Beat 2");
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

        action(session, "actionReset")->trigger();
        EXPECT_EQ(track->state(), Track::State::Playing);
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

} // namespace
