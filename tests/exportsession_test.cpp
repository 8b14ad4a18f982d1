// The progress window beside an export's player, without a render thread: the player's
// news is emitted by hand and read back from the window.

#include "video/exportsession.h"

#include "common/resourcedirectory.h"
#include "video/exportprogress.h"
#include "video/videoplayer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class ExportSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);
        _player = std::make_unique<VideoPlayer>();
        _player->setOutput("/home/someone/renders/final cut.mp4");
        _session = std::make_unique<ExportSession>(*_player);
        _window = _session->progressWindow();
        _bar = _window->findChild<QProgressBar *>("progressBar");
        _framesPerSecond = _window->findChild<QLabel *>("framesPerSecondLabel");
        ASSERT_TRUE(_bar && _framesPerSecond);
    }

    void TearDown() override
    {
        _session.reset();
        _player.reset();
        ResourceDirectory::setPath({});
    }

    std::unique_ptr<VideoPlayer> _player;
    std::unique_ptr<ExportSession> _session;
    ExportProgress *_window = nullptr;
    QProgressBar *_bar = nullptr;
    QLabel *_framesPerSecond = nullptr;
};

TEST_F(ExportSessionTest, ShowsTheWindowOfThePlayersFile)
{
    EXPECT_TRUE(_window->isVisible());
    EXPECT_EQ(_window->windowTitle(), "Exporting final cut.mp4");
    _session->hide();
    EXPECT_FALSE(_window->isVisible());
}

// The frames written reach the window at once; the rate waits for the clock, which
// starts with the first frame, not with the session.
TEST_F(ExportSessionTest, CountsFramesFromTheFirstFramesClock)
{
    // Time enough that a clock started with the session would give a rate.
    QElapsedTimer sinceSession;
    sinceSession.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceSession.elapsed() >= 20; }));
    emit _player->frameWritten(3, 120);
    EXPECT_EQ(_bar->value(), 3);
    EXPECT_EQ(_bar->maximum(), 120);
    EXPECT_EQ(_framesPerSecond->text(), "–") << "no clock before the first frame";

    emit _player->loaded();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        emit _player->frameWritten(4, 120);
        return _framesPerSecond->text() != "–";
    }));
    EXPECT_EQ(_bar->value(), 4);
}

// Cancel once the player has gone (the export ended while the window was up) asks
// nothing of it.
TEST_F(ExportSessionTest, CancelAfterThePlayerHasGone)
{
    _player.reset();
    QTest::mouseClick(_window->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(_window->isVisible()) << "the window stays until the run ends";
}

} // namespace
