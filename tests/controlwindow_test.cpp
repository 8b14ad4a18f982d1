// The control window driven as a person would: mouse on the slider, keys, its actions.

#include "debug/controlwindow.h"
#include "debug/timeline.h"
#include "music/waveform.h"
#include "common/resourcedirectory.h"
#include "music/tempo.h"

#include <QAbstractButton>
#include <QImage>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

QPoint handleCenter(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft);
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint position, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void press(QSlider *slider, QPoint position) { sendMouse(slider, QEvent::MouseButtonPress, position, Qt::LeftButton); }
void drag(QSlider *slider, QPoint position) { sendMouse(slider, QEvent::MouseMove, position, Qt::LeftButton); }
void release(QSlider *slider, QPoint position) { sendMouse(slider, QEvent::MouseButtonRelease, position, Qt::NoButton); }

class ControlWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);
        _window = std::make_unique<ControlWindow>();
        _slider = _window->findChild<QSlider *>("timeSlider");
        ASSERT_NE(_slider, nullptr);
    }

    void TearDown() override
    {
        _window.reset();
        ResourceDirectory::setPath({});
    }

    void showActive()
    {
        _window->show();
        _window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    }

    QAction *action(const char *name) { return _window->findChild<QAction *>(name); }
    QString status() { return _window->statusBar()->currentMessage(); }

    std::unique_ptr<ControlWindow> _window;
    QSlider *_slider = nullptr;
};

TEST_F(ControlWindowTest, TheFormBecomesTheWindowItself)
{
    EXPECT_TRUE(_window->centralWidget()->isAncestorOf(_slider));
    EXPECT_EQ(_slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(_window->statusBar(), _window->findChild<QStatusBar *>("statusbar"));

    const QList<QAction *> menus = _window->menuBar()->actions();
    QList<QAction *> inMenus;
    for (QAction *menu : menus)
        if (menu->menu())
            inMenus += menu->menu()->actions();
    for (const char *name : {"actionQuit", "actionPause", "actionReset", "actionAbout", "actionAbout_Qt"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(action(name), nullptr);
        EXPECT_TRUE(inMenus.contains(action(name)));
        EXPECT_NE(action(name)->shortcut(), QKeySequence(Qt::Key_Space));
    }
    auto *toolBar = _window->findChild<QToolBar *>();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->actions(), (QList<QAction *>{action("actionPause"), action("actionReset")}));
    EXPECT_EQ(action("actionPause")->text(), "Pause");
    EXPECT_EQ(action("actionQuit")->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(ControlWindowTest, KeepsTheWindowFlagsItIsGiven)
{
    ControlWindow onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(onTop.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(onTop.isWindow());
}

TEST_F(ControlWindowTest, SliderCountsTenThousandthsOfASecondDroppingTheRemainder)
{
    const std::pair<double, int> cases[] = {
        {180.5, 1805000}, {180.12345, 1801234}, {2.71828, 27182}, {0.00009, 0}, {0.0, 0}, {3600.0, 36000000},
    };
    for (const auto &[duration, maximum] : cases) {
        SCOPED_TRACE(duration);
        _window->setDuration(duration);
        EXPECT_EQ(_slider->minimum(), 0);
        EXPECT_EQ(_slider->maximum(), maximum);
    }
}

TEST_F(ControlWindowTest, StatusLineShowsPositionDurationAndBeat)
{
    _window->setDuration(180.5);
    const std::tuple<double, const char *, int> cases[] = {
        {0.49, "0.49 s / 180.50 s - Beat 0", 4900},
        {0.5, "0.50 s / 180.50 s - Beat 1", 5000},
        {30.0, "30.00 s / 180.50 s - Beat 61", 300000},
        {180.5, "180.50 s / 180.50 s - Beat 367", 1805000},
    };
    for (const auto &[position, text, value] : cases) {
        SCOPED_TRACE(position);
        _window->setTrackPosition(position);
        EXPECT_EQ(status(), text);
        EXPECT_EQ(_slider->value(), value);
    }
}

// The beat number counts at the tempo the window is given, the beat that has begun.
TEST_F(ControlWindowTest, StatusLineCountsBeatsAtTheGivenTempo)
{
    _window->setDuration(100.0);
    const std::tuple<Tempo, double, const char *> cases[] = {
        {Tempo{60.0, 4}, 0.999, "1.00 s / 100.00 s - Beat 0"},
        {Tempo{60.0, 4}, 1.0, "1.00 s / 100.00 s - Beat 1"},
        {Tempo{90.0, 3}, 30.0, "30.00 s / 100.00 s - Beat 45"},
        {Tempo{180.0, 7}, 99.99, "99.99 s / 100.00 s - Beat 299"},
    };
    for (const auto &[tempo, position, text] : cases) {
        SCOPED_TRACE(position);
        _window->setTempo(tempo);
        _window->setTrackPosition(position);
        EXPECT_EQ(status(), text);
    }
}

TEST_F(ControlWindowTest, HeldSliderIsLeftAloneByFrameUpdates)
{
    showActive();
    _window->setDuration(100.0);
    _window->setTrackPosition(10.0);
    const QPoint handle = handleCenter(_slider);
    press(_slider, handle);
    ASSERT_TRUE(_slider->isSliderDown());

    _window->setTrackPosition(42.0);
    EXPECT_EQ(_slider->value(), 100000);
    EXPECT_EQ(status(), "42.00 s / 100.00 s - Beat 85");

    release(_slider, handle);
    _window->setTrackPosition(42.0);
    EXPECT_EQ(_slider->value(), 420000);
}

TEST_F(ControlWindowTest, DraggingSeeksToTheSlidersValueAndReleaseSeeksOnceMore)
{
    showActive();
    _window->setDuration(100.0);
    _window->setTrackPosition(0.0);
    QList<std::pair<double, int>> seeks; // the request and the slider's value when it came
    QObject::connect(_window.get(), &ControlWindow::seekRequested, _window.get(),
            [&](double seconds) { seeks.append({seconds, _slider->value()}); });

    const QPoint start = handleCenter(_slider);
    press(_slider, start);
    const int width = _slider->width();
    for (const double fraction : {0.25, 0.5, 0.75})
        drag(_slider, QPoint(static_cast<int>(width * fraction), start.y()));
    const int movedTo = _slider->value();
    release(_slider, QPoint(static_cast<int>(width * 0.75), start.y()));

    ASSERT_EQ(seeks.size(), 4);
    for (const auto &[seconds, value] : seeks)
        EXPECT_DOUBLE_EQ(seconds, value / 10000.0);
    EXPECT_GT(movedTo, 600000);
    EXPECT_LT(movedTo, 900000);
    EXPECT_DOUBLE_EQ(seeks.last().first, movedTo / 10000.0);
    EXPECT_EQ(_slider->value(), movedTo);
}

TEST_F(ControlWindowTest, PageStepsAndKeysMoveTheSliderWithoutSeeking)
{
    showActive();
    _window->setDuration(100.0);
    _window->setTrackPosition(20.0);
    QSignalSpy seeks(_window.get(), &ControlWindow::seekRequested);

    // A click in the groove, away from the handle, pages.
    const QPoint groove(_slider->width() * 9 / 10, handleCenter(_slider).y());
    press(_slider, groove);
    release(_slider, groove);
    EXPECT_EQ(_slider->value(), 200000 + _slider->pageStep());

    _slider->setFocus();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Left, Qt::Key_End, Qt::Key_Home}) {
        const int before = _slider->value();
        QTest::keyClick(_slider, key);
        EXPECT_NE(_slider->value(), before) << key;
    }
    EXPECT_EQ(seeks.count(), 0);

    // The next frame puts the slider back at the music's position.
    _window->setTrackPosition(20.0);
    EXPECT_EQ(_slider->value(), 200000);
}

// The action asks; the caption follows the music's state as it is told. Here a music that
// obeys at once answers each request.
TEST_F(ControlWindowTest, PauseThenResume)
{
    showActive();
    QStringList requests;
    QObject::connect(_window.get(), &ControlWindow::pauseRequested, _window.get(), [&] {
        requests << "pause";
        _window->setPaused(true);
    });
    QObject::connect(_window.get(), &ControlWindow::resumeRequested, _window.get(), [&] {
        requests << "resume";
        _window->setPaused(false);
    });
    auto *toolBar = _window->findChild<QToolBar *>();
    QWidget *pauseButton = toolBar->widgetForAction(action("actionPause"));
    ASSERT_NE(pauseButton, nullptr);

    QTest::mouseClick(pauseButton, Qt::LeftButton);
    EXPECT_EQ(requests, QStringList{"pause"});
    EXPECT_EQ(action("actionPause")->text(), "Resume");

    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(requests, (QStringList{"pause", "resume"}));
    EXPECT_EQ(action("actionPause")->text(), "Pause");

    QTest::mouseClick(pauseButton, Qt::LeftButton);
    EXPECT_EQ(requests, (QStringList{"pause", "resume", "pause"}));
}

// Paused elsewhere (Space in the render window, the end of the music), the window says
// Resume and P resumes; a request the music does not follow leaves the caption as it is.
TEST_F(ControlWindowTest, CaptionFollowsTheMusicWhoeverChangedIt)
{
    showActive();
    QSignalSpy pauses(_window.get(), &ControlWindow::pauseRequested);
    QSignalSpy resumes(_window.get(), &ControlWindow::resumeRequested);

    _window->setPaused(true);
    EXPECT_EQ(action("actionPause")->text(), "Resume");
    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(resumes.count(), 1);
    EXPECT_EQ(pauses.count(), 0);
    EXPECT_EQ(action("actionPause")->text(), "Resume");

    _window->setPaused(false);
    EXPECT_EQ(action("actionPause")->text(), "Pause");
    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(pauses.count(), 1);
    EXPECT_EQ(resumes.count(), 1);
}

// The timeline above the slider: clicks and drags seek as the slider does, to the time of
// the column under the mouse.
TEST_F(ControlWindowTest, TimelineClickAndDragSeek)
{
    showActive();
    auto *timeline = _window->findChild<Timeline *>("timeline");
    ASSERT_NE(timeline, nullptr);
    EXPECT_LT(timeline->mapTo(_window.get(), QPoint()).y(), _slider->mapTo(_window.get(), QPoint()).y());
    _window->setDuration(120.0);
    QList<double> seeks;
    QObject::connect(_window.get(), &ControlWindow::seekRequested, _window.get(), [&](double s) { seeks << s; });

    const int w = timeline->width();
    const int y = timeline->height() / 2;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(w / 4, y));
    ASSERT_EQ(seeks.size(), 2); // press and release
    EXPECT_DOUBLE_EQ(seeks.last(), 120.0 * (w / 4) / w);

    seeks.clear();
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(10, y));
    for (const int x : {w / 3, w / 2, w - 1}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), timeline->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timeline, &move);
    }
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(w + 50, y));
    ASSERT_EQ(seeks.size(), 5);
    EXPECT_DOUBLE_EQ(seeks[1], 120.0 * (w / 3) / w);
    EXPECT_DOUBLE_EQ(seeks[3], 120.0 * (w - 1) / w);
    EXPECT_DOUBLE_EQ(seeks.last(), 120.0) << "beyond the right edge: the end";

    // A mouse moving without a press seeks nothing.
    seeks.clear();
    QTest::mouseMove(timeline, QPoint(w / 2, y));
    EXPECT_TRUE(seeks.isEmpty());
}

// The picture: the waveform's loud parts reach far from the middle in their own columns
// only, a line marks every bar of the window's tempo (122 beats a minute, four to the bar,
// until it is told another), and the play position shows as its own line.
TEST_F(ControlWindowTest, TimelineShowsTheWaveformBarsAndPosition)
{
    showActive();
    auto *timeline = _window->findChild<Timeline *>("timeline");
    ASSERT_NE(timeline, nullptr);
    timeline->setFixedSize(600, 80);
    const double duration = 60.0;
    _window->setDuration(duration);
    // Loud from 15 to 30 s, quiet elsewhere, in 6000 levels.
    std::vector<float> levels(6000, 0.05f);
    std::fill(levels.begin() + 1500, levels.begin() + 3000, 0.9f);
    _window->setWaveform(std::make_shared<const Waveform>(levels, duration));
    _window->setTrackPosition(45.0);

    const std::pair<std::optional<Tempo>, double> tempos[] = {
        {std::nullopt, 4 * 60.0 / 122}, // the window's own tempo, and the seconds of its bar
        {Tempo{90.0, 3}, 2.0},
    };
    for (const auto &[tempo, bar] : tempos) {
        SCOPED_TRACE(bar);
        if (tempo)
            _window->setTempo(*tempo);
        const QImage picture = timeline->grab().toImage();
        ASSERT_EQ(picture.width(), 600);
        const QColor background = picture.pixelColor(2, 70);

        // Over the bar lines the level shows in each column; the rows a quarter from the
        // top are reached only by loud parts.
        const auto onBar = [&](int x) {
            for (int b = 0; b * bar < duration; ++b)
                if (std::abs(timeline->columnOf(b * bar) - x) <= 1)
                    return true;
            return false;
        };
        for (int x = 0; x < 600; ++x) {
            if (onBar(x) || std::abs(x - 450) <= 2)
                continue;
            const bool loud = x >= 150 && x < 300;
            EXPECT_EQ(picture.pixelColor(x, 20) != background, loud) << "column " << x;
        }
        // Every bar's line, down to the bottom row, where no waveform reaches.
        for (int b = 1; b * bar < duration; ++b)
            EXPECT_NE(picture.pixelColor(timeline->columnOf(b * bar), 79), background) << "bar " << b;
        EXPECT_EQ(picture.pixelColor(timeline->columnOf(1.5 * bar), 79), background);
        // The position, 45 s of 60: column 450, in a colour of its own.
        const QColor position = picture.pixelColor(450, 79);
        EXPECT_NE(position, background);
        EXPECT_NE(position, picture.pixelColor(timeline->columnOf(bar), 79));
    }
}

// A tempo without beats (as a broken production file could give) draws no bar at all;
// the rest of the timeline still shows.
TEST_F(ControlWindowTest, TimelineDrawsNoBarsForATempoWithoutBeats)
{
    showActive();
    auto *timeline = _window->findChild<Timeline *>("timeline");
    ASSERT_NE(timeline, nullptr);
    timeline->setFixedSize(600, 80);
    _window->setDuration(60.0);
    _window->setTrackPosition(45.0);
    for (const Tempo &tempo : {Tempo{122.0, 0}, Tempo{0.0, 4}, Tempo{-122.0, 4}}) {
        SCOPED_TRACE(testing::Message() << tempo.beatsPerMinute << " a minute, " << tempo.beatsPerBar << " a bar");
        _window->setTempo(tempo);
        const QImage picture = timeline->grab().toImage();
        const QColor background = picture.pixelColor(2, 70);
        for (int x = 0; x < 600; ++x) {
            if (std::abs(x - 450) <= 2)
                continue;
            EXPECT_EQ(picture.pixelColor(x, 79), background) << "column " << x;
        }
        EXPECT_NE(picture.pixelColor(450, 79), background);
    }
}

TEST_F(ControlWindowTest, ShortcutsAskForResetAndQuit)
{
    showActive();
    QSignalSpy resets(_window.get(), &ControlWindow::resetRequested);
    QSignalSpy quits(_window.get(), &ControlWindow::quitRequested);
    QTest::keyClick(_window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(quits.count(), 0);
    QTest::keyClick(_window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);
}

TEST_F(ControlWindowTest, NothingCanBeUsedWhileLoadingButClosingStillQuits)
{
    showActive();
    _window->setDuration(100.0);
    QSignalSpy pauses(_window.get(), &ControlWindow::pauseRequested);
    QSignalSpy resets(_window.get(), &ControlWindow::resetRequested);
    QSignalSpy quits(_window.get(), &ControlWindow::quitRequested);
    QSignalSpy seeks(_window.get(), &ControlWindow::seekRequested);

    _window->beginLoading();
    EXPECT_FALSE(_window->isEnabled());
    QTest::keyClick(_window.get(), Qt::Key_P);
    QTest::keyClick(_window.get(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(_window.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::mouseClick(_window->findChild<QToolBar *>()->widgetForAction(action("actionPause")), Qt::LeftButton);
    const QPoint handle = handleCenter(_slider);
    press(_slider, handle);
    drag(_slider, QPoint(_slider->width() / 2, handle.y()));
    release(_slider, QPoint(_slider->width() / 2, handle.y()));
    EXPECT_EQ(pauses.count() + resets.count() + quits.count() + seeks.count(), 0);
    EXPECT_EQ(action("actionPause")->text(), "Pause");

    _window->finishLoading();
    EXPECT_TRUE(_window->isEnabled());
    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(pauses.count(), 1);

    _window->beginLoading();
    EXPECT_TRUE(_window->close());
    EXPECT_EQ(quits.count(), 1);
}

TEST_F(ControlWindowTest, ClosingAsksToQuit)
{
    showActive();
    QSignalSpy quits(_window.get(), &ControlWindow::quitRequested);
    EXPECT_TRUE(_window->close());
    EXPECT_EQ(quits.count(), 1);
    EXPECT_FALSE(_window->isVisible());
}

// Opens a box through the action, reads it and closes it from a timer, since the
// box runs its own event loop until closed.
struct BoxSeen
{
    QString title;
    QString text;
    QWidget *parent = nullptr;
};

BoxSeen openBox(QAction *action)
{
    BoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {box->windowTitle(), box->text(), box->parentWidget()};
        box->close();
    });
    poll.start();
    QTimer::singleShot(10000, [] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->close();
    });
    action->trigger();
    return seen;
}

// The version is the application's, found once at start-up, not worked out again here.
TEST_F(ControlWindowTest, AboutBoxesNameTheProgramAndItsVersion)
{
    showActive();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("v9.8.7-65-gabcdef0-about");
    const BoxSeen about = openBox(action("actionAbout"));
    QCoreApplication::setApplicationVersion(version);
    EXPECT_EQ(about.title, "About Morvelin...");
    const QString expectedStart = "Morvelin v9.8.7-65-gabcdef0-about ";
    EXPECT_TRUE(about.text.startsWith(expectedStart)) << about.text.toStdString();
    EXPECT_GT(about.text.size(), expectedStart.size());
    EXPECT_EQ(about.parent, _window.get());

    const BoxSeen aboutQt = openBox(action("actionAbout_Qt"));
    EXPECT_EQ(aboutQt.title, "About Qt...");
    EXPECT_EQ(aboutQt.parent, _window.get());
}

// A form that cannot serve the window must stop it with a message naming the form
// and what is wrong, before anything is wired.
class BrokenFormTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { ASSERT_TRUE(_folder.isValid()); }
    void TearDown() override { ResourceDirectory::setPath({}); }

    std::string expectFailure()
    {
        ResourceDirectory::setPath(_folder.path().toStdString());
        try {
            ControlWindow window;
        } catch (const std::runtime_error &error) {
            return error.what();
        }
        ADD_FAILURE() << "the window was made";
        return {};
    }

    fs::path form() const { return fs::path(_folder.path().toStdString()) / ControlWindow::UIFile; }

    QTemporaryDir _folder;
};

TEST_P(BrokenFormTest, NamesTheFormAndTheMissingWidget)
{
    std::ifstream source(fs::path(MORVELIN_SOURCE_RESOURCES) / ControlWindow::UIFile);
    std::stringstream content;
    content << source.rdbuf();
    std::string text = content.str();
    const std::string quoted = std::string("\"") + GetParam() + "\"";
    std::size_t at = text.find(quoted);
    ASSERT_NE(at, std::string::npos);
    for (; at != std::string::npos; at = text.find(quoted, at))
        text.replace(at, quoted.size(), std::string("\"") + GetParam() + "Renamed\"");
    std::ofstream(form()) << text;

    const std::string message = expectFailure();
    EXPECT_NE(message.find(form().string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("\"") + GetParam() + "\""), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Widgets, BrokenFormTest,
                         testing::Values("timeSlider", "actionQuit", "actionPause", "actionReset", "actionAbout",
                                         "actionAbout_Qt", "statusbar"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_F(BrokenFormTest, MissingOrUnreadableFormIsNamed)
{
    std::string message = expectFailure();
    EXPECT_NE(message.find(form().string()), std::string::npos) << message;

    std::ofstream(form()) << "<ui version=\"4.0\"><widget class=\"QMainWindow\"";
    message = expectFailure();
    EXPECT_NE(message.find(form().string()), std::string::npos) << message;
}

} // namespace
