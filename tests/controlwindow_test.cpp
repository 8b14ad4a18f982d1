// The control window driven as a person would: mouse on the slider, keys, its actions.

#include "debug/controlwindow.h"
#include "debug/timeline.h"
#include "music/waveform.h"
#include "common/resourcedirectory.h"
#include "music/tempo.h"
#include "render/framecost.h"
#include "sync/syncstore.h"
#include "sync/synctracks.h"
#include "support/dialoganswer.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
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
#include <QToolBar>
#include <QToolTip>
#include <QHelpEvent>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A key as a failure names it.
static void PrintTo(const SyncTrack::Key &key, std::ostream *out)
{
    *out << "{row " << key.row << ", " << key.value << ", interpolation " << int(key.interpolation) << "}";
}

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

using Key = SyncTrack::Key;
using Interpolation = SyncTrack::Interpolation;

// Tracks in the order given, each with its keys.
std::shared_ptr<const SyncTracks> syncTracks(const std::vector<std::pair<std::string, std::vector<Key>>> &tracks)
{
    auto made = std::make_shared<SyncTracks>();
    for (const auto &[name, keys] : tracks) {
        SyncTrack &track = made->track(name);
        for (const Key &key : keys)
            track.setKey(key);
    }
    return made;
}

// The mouse wheel turned over widget at x by notches, away from the user when positive.
void turnWheel(QWidget *widget, double x, double notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(x, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, int(notches * 120)), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A frame whose passes all ran and were timed on the GPU, which took their sum.
FrameCost measured(double threeD, std::optional<double> post, double cpu, std::optional<double> precalc = {})
{
    FrameCost cost;
    cost.passNames = fixedPassNames();
    cost.passMs = {precalc, threeD, post};
    cost.gpuMs = precalc.value_or(0.0) + threeD + post.value_or(0.0);
    cost.cpuMs = cpu;
    return cost;
}

// A frame drawn without timer queries.
FrameCost unmeasured(double cpu)
{
    FrameCost cost;
    cost.passNames = fixedPassNames();
    cost.passMs.resize(3);
    cost.cpuMs = cpu;
    return cost;
}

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
    Timeline *timeline() { return _window->findChild<Timeline *>("timeline"); }
    QTreeWidget *syncList() { return _window->findChild<QTreeWidget *>("syncTracks"); }
    QLabel *frameCostLine() { return _window->findChild<QLabel *>("frameCosts"); }

    // The sync list's texts in column, top to bottom.
    std::vector<std::string> syncColumn(int column)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < syncList()->topLevelItemCount(); ++i)
            texts.push_back(syncList()->topLevelItem(i)->text(column).toStdString());
        return texts;
    }

    std::vector<std::string> selectedTracks()
    {
        std::vector<std::string> names;
        for (const QTreeWidgetItem *item : syncList()->selectedItems())
            names.push_back(item->text(0).toStdString());
        return names;
    }

    std::string drawnTrack()
    {
        const SyncTrack *track = timeline()->syncTrack();
        return track ? track->name() : "(none)";
    }

    void clickTrack(const std::string &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const auto found = syncList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QTest::mouseClick(syncList()->viewport(), Qt::LeftButton, modifiers,
                          syncList()->visualItemRect(found.first()).center());
    }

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
    // The music is not started: a press plays it.
    EXPECT_EQ(action("actionPause")->text(), "Play");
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

// The row is the current row: the one the position is in, where a key is set.
TEST_F(ControlWindowTest, StatusLineShowsPositionDurationBeatAndRow)
{
    _window->setDuration(180.5);
    const std::tuple<double, const char *, int> cases[] = {
        {0.49, "0.49 s / 180.50 s - Beat 0 - Row 7", 4900},
        {0.5, "0.50 s / 180.50 s - Beat 1 - Row 8", 5000},
        {30.0, "30.00 s / 180.50 s - Beat 61 - Row 488", 300000},
        {180.5, "180.50 s / 180.50 s - Beat 367 - Row 2936", 1805000},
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
        {Tempo{60.0, 4}, 0.999, "1.00 s / 100.00 s - Beat 0 - Row 7"},
        {Tempo{60.0, 4}, 1.0, "1.00 s / 100.00 s - Beat 1 - Row 8"},
        {Tempo{90.0, 3}, 30.0, "30.00 s / 100.00 s - Beat 45 - Row 360"},
        {Tempo{180.0, 7}, 99.99, "99.99 s / 100.00 s - Beat 299 - Row 2399"},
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
    EXPECT_EQ(status(), "42.00 s / 100.00 s - Beat 85 - Row 683");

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

// The action asks; the caption follows the music's state as it is told: Play until the
// music has been started, then Pause and Resume. Here a music that obeys at once answers
// each request.
TEST_F(ControlWindowTest, PlayThenPauseThenResume)
{
    showActive();
    QStringList requests;
    QObject::connect(_window.get(), &ControlWindow::playRequested, _window.get(), [&] {
        requests << "play";
        _window->setPaused(false);
    });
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

    EXPECT_EQ(action("actionPause")->text(), "Play");
    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(requests, QStringList{"play"});
    EXPECT_EQ(action("actionPause")->text(), "Pause");

    QTest::mouseClick(pauseButton, Qt::LeftButton);
    EXPECT_EQ(requests, (QStringList{"play", "pause"}));
    EXPECT_EQ(action("actionPause")->text(), "Resume");

    QTest::keyClick(_window.get(), Qt::Key_P);
    EXPECT_EQ(requests, (QStringList{"play", "pause", "resume"}));
    EXPECT_EQ(action("actionPause")->text(), "Pause");

    QTest::mouseClick(pauseButton, Qt::LeftButton);
    EXPECT_EQ(requests, (QStringList{"play", "pause", "resume", "pause"}));

    // Stopped again (a music that could not start), the caption offers to play once more.
    _window->setNotStarted();
    EXPECT_EQ(action("actionPause")->text(), "Play");
    QTest::mouseClick(pauseButton, Qt::LeftButton);
    EXPECT_EQ(requests, (QStringList{"play", "pause", "resume", "pause", "play"}));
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

// Each track's value at the play position, on the rows of the window's tempo; the list
// follows the position, the tempo and every new snapshot of the tracks.
TEST_F(ControlWindowTest, SyncListShowsEachTracksValueAtThePosition)
{
    EXPECT_FALSE(syncList()->isVisibleTo(_window.get())) << "no tracks yet";
    _window->setTempo(Tempo{60.0, 4, 4}); // 4 rows a second
    _window->setDuration(60.0);
    const auto tracks = [](float cameraFirst) {
        return syncTracks({
            {"fade", {{0, 0.0f, Interpolation::Linear}, {40, 1.0f, Interpolation::Step}}},
            {"camera.z", {{8, cameraFirst, Interpolation::Step}, {16, 7.25f, Interpolation::Step}}},
            {"unkeyed", {}},
            {"third", {{0, 2.0f / 3.0f, Interpolation::Step}}},
            {"justBelowZero", {{0, -0.0001f, Interpolation::Step}}},
        });
    };
    _window->setSyncTracks(tracks(-2.5f));
    EXPECT_TRUE(syncList()->isVisibleTo(_window.get()));
    const std::vector<std::string> names{"fade", "camera.z", "unkeyed", "third", "justBelowZero"};
    EXPECT_EQ(syncColumn(0), names);

    const std::pair<double, std::vector<std::string>> positions[] = {
        {0.0, {"0.000", "-2.500", "0.000", "0.667", "0.000"}},
        {2.5, {"0.250", "-2.500", "0.000", "0.667", "0.000"}},  // row 10
        {4.0, {"0.400", "7.250", "0.000", "0.667", "0.000"}},   // row 16, on camera.z's second key
        {12.5, {"1.000", "7.250", "0.000", "0.667", "0.000"}},  // past the last keys
        {1.0, {"0.100", "-2.500", "0.000", "0.667", "0.000"}},  // back before camera.z's first key
    };
    for (const auto &[position, values] : positions) {
        SCOPED_TRACE(position);
        _window->setTrackPosition(position);
        EXPECT_EQ(syncColumn(1), values);
    }

    // The editor moves camera.z's first key and names a new track.
    auto edited = std::make_shared<SyncTracks>(*tracks(-4.0f));
    edited->track("new").setKey({0, 3.0f, Interpolation::Step});
    _window->setSyncTracks(edited);
    std::vector<std::string> withNew = names;
    withNew.push_back("new");
    EXPECT_EQ(syncColumn(0), withNew);
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"0.100", "-4.000", "0.000", "0.667", "0.000", "3.000"}));

    // Twice the tempo: 1 s is row 8, camera.z's first key.
    _window->setTempo(Tempo{120.0, 4, 4});
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"0.200", "-4.000", "0.000", "0.667", "0.000", "3.000"}));

    for (const auto &none : {std::shared_ptr<const SyncTracks>(), std::make_shared<const SyncTracks>()}) {
        _window->setSyncTracks(edited);
        _window->setSyncTracks(none);
        EXPECT_EQ(syncList()->topLevelItemCount(), 0);
        EXPECT_FALSE(syncList()->isVisibleTo(_window.get()));
        EXPECT_EQ(drawnTrack(), "(none)");
        _window->setTrackPosition(2.0);
    }
}

// Tracks told one by one, as keys arrive: the window shows what the whole set would,
// without making its list again (an open list keeps its items, so its scrolling); a track
// it does not list is refused, for the whole set to follow.
TEST_F(ControlWindowTest, AnUpdateOfSomeTracksShowsWhatTheWholeSetWould)
{
    _window->setTempo(Tempo{60.0, 4, 4});
    _window->setDuration(60.0);
    _window->setSyncTracks(syncTracks({{"a", {{0, 1.0f}}}, {"b", {{0, 2.0f}}}, {"c", {}}}));
    _window->setTrackPosition(0.0);
    QTreeWidgetItem *const listed = syncList()->topLevelItem(0);
    ASSERT_EQ(drawnTrack(), "a");

    SyncTrack a("a");
    a.setKey({0, 5.0f, Interpolation::Linear});
    a.setKey({8, 6.0f, Interpolation::Step});
    SyncTrack c("c");
    c.setKey({0, -1.0f, Interpolation::Step});
    EXPECT_TRUE(_window->updateSyncTracks({a, c}));
    EXPECT_EQ(syncColumn(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"5.000", "2.000", "-1.000"}));
    EXPECT_EQ(syncList()->topLevelItem(0), listed);
    ASSERT_NE(timeline()->syncTrack(), nullptr);
    EXPECT_EQ(*timeline()->syncTrack(), a) << "the timeline draws the new keys";
    _window->setTrackPosition(1.0); // row 4, half way
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"5.500", "2.000", "-1.000"}));

    EXPECT_FALSE(_window->updateSyncTracks({SyncTrack("b"), SyncTrack("new")}));
    EXPECT_EQ(syncColumn(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"5.500", "2.000", "-1.000"})) << "nothing changed";

    _window->setSyncTracks(nullptr);
    EXPECT_FALSE(_window->updateSyncTracks({a}));
    EXPECT_TRUE(_window->updateSyncTracks({}));
}

// The timeline draws the track selected in the list, the first until the user picks
// another; a new snapshot keeps the choice by name, and an empty one in between does too.
TEST_F(ControlWindowTest, ChosenTrackIsKeptByNameThroughSnapshots)
{
    // Shown with the tracks already there, the list is laid out to be clicked.
    const auto first = syncTracks({{"a", {}}, {"b", {{0, 1.0f}}}, {"c", {}}});
    _window->setSyncTracks(first);
    showActive();
    EXPECT_EQ(selectedTracks(), std::vector<std::string>{"a"});
    EXPECT_EQ(drawnTrack(), "a");

    clickTrack("b");
    EXPECT_EQ(drawnTrack(), "b");

    const auto second = syncTracks({{"a", {}}, {"b", {{0, 2.0f}}}, {"c", {}}, {"d", {}}});
    _window->setSyncTracks(second);
    EXPECT_EQ(selectedTracks(), std::vector<std::string>{"b"});
    ASSERT_NE(timeline()->syncTrack(), nullptr);
    EXPECT_EQ(*timeline()->syncTrack(), *second->find("b")) << "drawn from the new snapshot";

    // Ctrl+click would clear a single selection: the chosen track stays chosen.
    clickTrack("b", Qt::ControlModifier);
    EXPECT_EQ(selectedTracks(), std::vector<std::string>{"b"});
    EXPECT_EQ(drawnTrack(), "b");

    syncList()->setFocus();
    QTest::keyClick(syncList(), Qt::Key_Down);
    EXPECT_EQ(drawnTrack(), "c");

    // Tracks without the chosen one: the first.
    _window->setSyncTracks(syncTracks({{"d", {}}, {"a", {}}}));
    EXPECT_EQ(selectedTracks(), std::vector<std::string>{"d"});
    EXPECT_EQ(drawnTrack(), "d");

    _window->setSyncTracks(nullptr);
    _window->setSyncTracks(second);
    EXPECT_EQ(selectedTracks(), std::vector<std::string>{"d"});
    ASSERT_NE(timeline()->syncTrack(), nullptr);
    EXPECT_EQ(*timeline()->syncTrack(), *second->find("d"));
}

// The chosen track over the waveform: its values scaled to the height but for a margin,
// the lowest key near the bottom and the highest near the top, a flat track through the
// middle, and a square at each key.
TEST_F(ControlWindowTest, TimelineDrawsTheChosenTracksCurveAndKeys)
{
    showActive();
    timeline()->setFixedSize(600, 80);
    _window->setTempo(Tempo{60.0, 4, 4}); // 30 s, column 300, is row 120
    _window->setDuration(60.0);
    std::vector<float> levels(6000, 0.9f);
    _window->setWaveform(std::make_shared<const Waveform>(levels, 60.0));
    _window->setTrackPosition(0.0);

    enum class Band { Low, Middle, High };
    const std::tuple<const char *, std::vector<Key>, Band, Band> cases[] = {
        {"low then high", {{0, -1.0f, Interpolation::Step}, {120, 4.0f, Interpolation::Step}}, Band::Low, Band::High},
        {"high then low", {{0, 4.0f, Interpolation::Step}, {120, -1.0f, Interpolation::Step}}, Band::High, Band::Low},
        {"flat", {{0, 2.0f, Interpolation::Linear}, {120, 2.0f, Interpolation::Step}}, Band::Middle, Band::Middle},
        {"unkeyed", {}, Band::Middle, Band::Middle},
    };
    for (const auto &[name, keys, left, right] : cases) {
        SCOPED_TRACE(name);
        _window->setSyncTracks(syncTracks({{name, keys}}));
        const QImage picture = timeline()->grab().toImage();
        const auto curveRows = [&](int x) {
            std::vector<int> rows;
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixelColor(x, y) == Timeline::SyncColour)
                    rows.push_back(y);
            return rows;
        };
        const auto inBand = [](int y, Band band) {
            switch (band) {
            case Band::Low:
                return y >= 60;
            case Band::High:
                return y < 20;
            case Band::Middle:
                return y >= 38 && y <= 41;
            }
            return false;
        };
        std::vector<int> misdrawn; // columns without the curve or with it out of its band
        for (int x = 10; x < 590; ++x) {
            if (std::abs(x - 300) <= 4)
                continue; // the step and the key's square
            const std::vector<int> rows = curveRows(x);
            const Band band = x < 300 ? left : right;
            if (rows.empty() || !std::all_of(rows.begin(), rows.end(), [&](int y) { return inBand(y, band); }))
                misdrawn.push_back(x);
        }
        EXPECT_EQ(misdrawn, std::vector<int>{});
        // A key's square stands out of the line beside it.
        for (const Key &key : keys) {
            const int x = timeline()->columnOf(key.row / 4.0);
            EXPECT_GE(curveRows(x + 2).size(), curveRows(x + 40).size() + 4) << "key at row " << key.row;
        }
    }
}

// The wheel zooms around the pointer: the time under it stays there and the view within
// the music, no shorter than the shortest view. Shift and the wheel move the view along;
// zoomed out as far as it goes, or double clicked, the timeline shows the whole music.
TEST_F(ControlWindowTest, WheelZoomsAroundThePointerWithinTheMusic)
{
    showActive();
    Timeline *line = timeline();
    line->setFixedSize(600, 80);
    _window->setDuration(60.0);

    struct Turn
    {
        const char *what;
        double x;
        double notches;
        bool anchored; // false where the view meets an end of the music
    };
    const Turn turns[] = {
        {"in at a quarter", 150, 3, true},    {"in near the right", 450, 2, true},
        {"out in the middle", 300, -1, true}, {"in at the left edge", 0, 4, true},
        {"half a notch in", 200, 0.5, true},  {"out at the right edge, up to the start", 600, -6, false},
        {"in as far as it goes", 300, 40, true},
    };
    for (const Turn &turn : turns) {
        SCOPED_TRACE(turn.what);
        const double before = line->timeAt(turn.x);
        const double length = line->viewLength();
        turnWheel(line, turn.x, turn.notches);
        ASSERT_TRUE(line->isZoomed());
        const double zoomed = length * std::pow(Timeline::ZoomStep, -turn.notches);
        EXPECT_NEAR(line->viewLength(), std::max(zoomed, Timeline::ShortestView), 1e-9);
        EXPECT_GE(line->viewStart(), 0.0);
        EXPECT_LE(line->viewStart() + line->viewLength(), 60.0 + 1e-9);
        if (turn.anchored)
            EXPECT_NEAR(line->timeAt(turn.x), before, 1e-9);
        else
            EXPECT_EQ(line->viewStart(), 0.0);
    }
    EXPECT_DOUBLE_EQ(line->viewLength(), Timeline::ShortestView);

    turnWheel(line, 300, -100);
    EXPECT_FALSE(line->isZoomed());
    EXPECT_EQ(line->viewStart(), 0.0);
    EXPECT_EQ(line->viewLength(), 60.0);

    turnWheel(line, 300, 5);
    const double start = line->viewStart();
    const double length = line->viewLength();
    turnWheel(line, 300, -2, Qt::ShiftModifier);
    EXPECT_NEAR(line->viewStart(), start + length / 5, 1e-9) << "two tenths of the view later";
    EXPECT_EQ(line->viewLength(), length);
    turnWheel(line, 300, -100, Qt::ShiftModifier);
    EXPECT_NEAR(line->viewStart() + length, 60.0, 1e-9) << "up to the end";

    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(300, 40));
    EXPECT_FALSE(line->isZoomed());
    EXPECT_EQ(line->viewLength(), 60.0);
}

// The rows' grid shows only once rows are RowGridSpacing pixels apart, a beat's line
// stronger than a row's; the bars keep their own lines.
TEST_F(ControlWindowTest, RowGridShowsOnlyOnceZoomedIn)
{
    showActive();
    Timeline *line = timeline();
    line->setFixedSize(600, 80);
    _window->setTempo(Tempo{60.0, 4, 4}); // 4 rows a second, 16 to the bar: 2.5 pixels apart over 60 s
    _window->setDuration(60.0);
    _window->setTrackPosition(0.0);
    const QColor background(28, 30, 34);

    double notches = 0;
    for (const auto &[turn, grid] : {std::pair{0.0, false}, {2.0, false}, {1.0, true}, {3.0, true}}) {
        turnWheel(line, 300, turn);
        notches += turn;
        SCOPED_TRACE(testing::Message() << notches << " notches in");
        ASSERT_EQ(line->width() / (line->viewLength() * 4) >= Timeline::RowGridSpacing, grid);
        const QImage picture = line->grab().toImage();
        std::set<QRgb> beats;
        std::set<QRgb> rows;
        for (int row = int(std::ceil(line->viewStart() * 4)); row <= (line->viewStart() + line->viewLength()) * 4;
             ++row) {
            const int x = line->columnOf(row / 4.0);
            if (row % 16 == 0 || x <= 2)
                continue; // a bar's line, or the play position's at 0 s
            const QColor pixel = picture.pixelColor(x, 79);
            EXPECT_EQ(pixel != background, grid) << "row " << row;
            (row % 4 == 0 ? beats : rows).insert(pixel.rgb());
            if (grid) {
                EXPECT_EQ(picture.pixelColor(x + 2, 79), background) << "between row " << row << " and the next";
            }
        }
        if (grid) {
            ASSERT_EQ(beats.size(), 1u);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_GT(qGray(*beats.begin()), qGray(*rows.begin()));
        }
    }
}

// Zoomed in, a click seeks to the time of the column under it within the view. The view
// turns to a play position that leaves it, and stays away from one the user moved it from.
TEST_F(ControlWindowTest, ZoomedTimelineSeeksInItsViewAndFollowsThePosition)
{
    showActive();
    Timeline *line = timeline();
    line->setFixedSize(600, 80);
    _window->setDuration(120.0);
    _window->setTrackPosition(50.0);
    turnWheel(line, 300, 6);
    const double start = line->viewStart();
    const double length = line->viewLength();
    ASSERT_LT(start, 50.0);
    ASSERT_GT(start + length, 50.0);
    QList<double> seeks;
    QObject::connect(_window.get(), &ControlWindow::seekRequested, _window.get(), [&](double s) { seeks << s; });

    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(150, 40));
    ASSERT_EQ(seeks.size(), 2);
    EXPECT_DOUBLE_EQ(seeks.last(), start + length / 4);
    EXPECT_EQ(line->columnOf(seeks.last()), 150);
    QTest::mousePress(line, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(700, 40));
    EXPECT_DOUBLE_EQ(seeks.last(), start + length) << "beyond the right edge: the view's end";
    EXPECT_EQ(line->viewStart(), start) << "seeks within the view leave it";

    // Playing on past the view's end: the view turns to the position, and stops at the
    // music's end.
    const std::tuple<double, double> plays[] = {{start + length + 0.01, start + length + 0.01},
                                                {start + 2 * length + 0.02, 120.0 - length}};
    for (const auto &[position, viewStart] : plays) {
        _window->setTrackPosition(position);
        EXPECT_DOUBLE_EQ(line->viewStart(), viewStart) << position;
        EXPECT_DOUBLE_EQ(line->viewLength(), length);
    }
    _window->setTrackPosition(0.0);
    EXPECT_EQ(line->viewStart(), 0.0) << "a reset";

    // Moved away from the position, the view stays where the user put it.
    turnWheel(line, 300, -5, Qt::ShiftModifier);
    const double away = line->viewStart();
    ASSERT_GT(away, 0.0);
    for (const double position : {0.5, 1.0, 1.5}) {
        _window->setTrackPosition(position);
        EXPECT_EQ(line->viewStart(), away) << position;
    }
}

// The line of costs: each pass's median over the costs that came within the last second,
// written at most every 100 ms. Costs a second old or older drop out, the precalculation
// with them; without timer queries only the CPU's time counts, and a frame over budget
// turns the line red.
TEST_F(ControlWindowTest, FrameCostLineShowsEachPassMedianOverTheLastSecond)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now;
    _window->setClock([&] { return now; });
    const QColor text = frameCostLine()->palette().color(QPalette::WindowText);
    ASSERT_NE(text, Timeline::OverBudget);

    struct Step
    {
        int atMs;
        FrameCost cost;
        const char *line;
        bool over;
    };
    const Step steps[] = {
        {0, measured(4.0, 0.3, 0.8, 12.0),
         "precalc 12.00 ms · 3D 4.00 ms · post 0.30 ms · GPU 16.30 ms · CPU 0.80 ms · headroom 0.4 ms", false},
        // Too soon after the last writing: taken in, not shown.
        {50, measured(5.0, 0.5, 1.0),
         "precalc 12.00 ms · 3D 4.00 ms · post 0.30 ms · GPU 16.30 ms · CPU 0.80 ms · headroom 0.4 ms", false},
        {150, measured(6.0, 0.7, 1.2),
         "precalc 12.00 ms · 3D 5.00 ms · post 0.50 ms · GPU 6.70 ms · CPU 1.00 ms · headroom 10.0 ms", false},
        // Four costs: the means of the middle two.
        {900, measured(4.1, 0.2, 0.9),
         "precalc 12.00 ms · 3D 4.55 ms · post 0.40 ms · GPU 6.10 ms · CPU 0.95 ms · headroom 10.6 ms", false},
        // The first, a second old, is gone with its precalculation; a frame without post
        // processing leaves it out of the post's median.
        {1000, measured(5.2, std::nullopt, 1.1),
         "3D 5.10 ms · post 0.50 ms · GPU 5.35 ms · CPU 1.05 ms · headroom 11.3 ms", false},
        {2100, unmeasured(3.0), "CPU 3.00 ms · headroom 13.7 ms (no timer queries)", false},
        {2200, unmeasured(25.0), "CPU 14.00 ms · headroom 2.7 ms (no timer queries)", false},
        {2300, unmeasured(30.0), "CPU 25.00 ms · over by 8.3 ms (no timer queries)", true},
        {3400, measured(18.0, 1.5, 2.0), "3D 18.00 ms · post 1.50 ms · GPU 19.50 ms · CPU 2.00 ms · over by 2.8 ms",
         true},
        {4500, measured(2.0, std::nullopt, 0.5), "3D 2.00 ms · GPU 2.00 ms · CPU 0.50 ms · headroom 14.7 ms", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.atMs);
        now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(step.atMs));
        _window->showFrameCost(step.cost);
        EXPECT_EQ(frameCostLine()->text().toStdString(), step.line);
        EXPECT_EQ(frameCostLine()->palette().color(QPalette::WindowText), step.over ? Timeline::OverBudget : text);
    }

    // Cleared, the line is empty, and the next cost shows alone at once.
    now += 50ms;
    _window->showFrameCost(unmeasured(40.0));
    _window->clearFrameCosts();
    EXPECT_EQ(frameCostLine()->text(), "");
    EXPECT_EQ(frameCostLine()->palette().color(QPalette::WindowText), text);
    now += 10ms;
    _window->showFrameCost(unmeasured(1.0));
    EXPECT_EQ(frameCostLine()->text().toStdString(), "CPU 1.00 ms · headroom 15.7 ms (no timer queries)");
}

// The strip along the bottom of the timeline: each column the colour of its worst frame
// against the budget (the GPU's time when measured), the background where no frame was
// measured. The costs are kept finer than the columns, so a resized or zoomed timeline
// draws each where its time is; cleared, the strip is gone.
TEST_F(ControlWindowTest, FrameCostStripShowsTheWorstFrameOfEachColumn)
{
    showActive();
    Timeline *line = timeline();
    line->setFixedSize(600, 80);
    _window->setTempo(Tempo{0.0, 4}); // no bars to step over
    _window->setDuration(60.0);
    _window->setTrackPosition(45.0);
    const QColor background(28, 30, 34);
    const auto slot = [](int index) { return (index + 0.5) / 60.0; }; // a frame in the middle of its slot

    struct Slot
    {
        double seconds;
        std::vector<FrameCost> frames;
        QColor colour;
    };
    const std::vector<Slot> costs = {
        {slot(600), {unmeasured(4.0)}, Timeline::WithinBudget},
        {slot(605), {unmeasured(12.0)}, Timeline::WithinBudget},
        {slot(1206), {measured(13.0, 1.0, 30.0)}, Timeline::NearBudget},
        {slot(1800), {unmeasured(16.5), unmeasured(3.0)}, Timeline::NearBudget},
        {slot(1801), {unmeasured(20.0)}, Timeline::OverBudget},
        {slot(2400), {unmeasured(33.0), unmeasured(5.0)}, Timeline::OverBudget},
        {60.0, {unmeasured(5.0)}, Timeline::WithinBudget},
    };
    for (const Slot &frames : costs)
        for (FrameCost cost : frames.frames) {
            cost.time = frames.seconds;
            _window->showFrameCost(cost);
        }
    // Outside the music: would be red in the first and the last column.
    for (const double outside : {-0.5, 60.5}) {
        FrameCost cost = unmeasured(40.0);
        cost.time = outside;
        _window->showFrameCost(cost);
    }

    const auto rank = [](const QColor &colour) {
        return colour == Timeline::OverBudget ? 3 : colour == Timeline::NearBudget ? 2 : colour == Timeline::WithinBudget;
    };
    // Columns whose strip is not as expected, for the slots a column shows.
    const auto misdrawn = [&](const std::vector<Slot> &shown, const std::function<bool(int, double)> &shows) {
        const QImage picture = line->grab().toImage();
        const int h = picture.height();
        std::vector<int> columns;
        for (int x = 0; x < picture.width(); ++x) {
            if (!line->isZoomed() && std::abs(x - line->columnOf(45.0)) <= 2)
                continue; // the play position
            QColor expected = background;
            for (const Slot &frames : shown)
                if (shows(x, frames.seconds) && rank(frames.colour) > rank(expected))
                    expected = frames.colour;
            if (picture.pixelColor(x, h - 1) != expected ||
                picture.pixelColor(x, h - Timeline::CostStripHeight) != expected ||
                picture.pixelColor(x, h - Timeline::CostStripHeight - 1) != background)
                columns.push_back(x);
        }
        return columns;
    };
    const auto inColumn = [&](int x, double seconds) { return line->columnOf(seconds) == x; };
    // Zoomed in, a slot is wider than a column and fills those whose middle it holds.
    const auto underMiddle = [&](int x, double seconds) {
        return std::floor(line->timeAt(x + 0.5) * 60.0) == std::floor(seconds * 60.0);
    };

    EXPECT_EQ(misdrawn(costs, inColumn), std::vector<int>{}) << "600 wide";

    turnWheel(line, 300, 40); // a quarter of a second around 30 s
    ASSERT_EQ(line->viewLength(), Timeline::ShortestView);
    ASSERT_NEAR(line->timeAt(300), 30.0, 1e-9);
    EXPECT_EQ(misdrawn(costs, underMiddle), std::vector<int>{}) << "zoomed in";
    // Slot 1800, 30 s to 30 s and a 60th, takes its 40 columns of the 600.
    EXPECT_EQ(line->grab().toImage().pixelColor(300 + 39, 79), Timeline::NearBudget);
    EXPECT_EQ(line->grab().toImage().pixelColor(300 + 40, 79), Timeline::OverBudget);

    turnWheel(line, 300, -7); // a little over a second
    ASSERT_GT(line->width() / line->viewLength() / 60.0, 1.0) << "still a slot to several columns";
    EXPECT_EQ(misdrawn(costs, underMiddle), std::vector<int>{}) << "zoomed out halfway";

    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(300, 40));
    line->setFixedSize(300, 80);
    EXPECT_EQ(misdrawn(costs, inColumn), std::vector<int>{}) << "300 wide";

    _window->clearFrameCosts();
    EXPECT_EQ(misdrawn({}, inColumn), std::vector<int>{}) << "cleared";
}

// A frame of a passes.ini production, its passes timed on the GPU.
FrameCost namedFrame(const PassNames &names, const std::vector<std::optional<double>> &times, double seconds = 0.0)
{
    FrameCost cost;
    cost.time = seconds;
    cost.passNames = names;
    cost.passMs = times;
    double sum = 0.0;
    for (const std::optional<double> &ms : times)
        sum += ms.value_or(0.0);
    cost.gpuMs = sum;
    cost.cpuMs = 0.5;
    return cost;
}

PassNames passNames(std::vector<std::string> names)
{
    return std::make_shared<const std::vector<std::string>>(std::move(names));
}

// A passes.ini production's passes are named on the line, in the order they run. A load
// with other passes (names or count) starts the costs afresh, on the line and the strip;
// one with the same names in a new list goes on.
TEST_F(ControlWindowTest, FrameCostLineNamesThePassesOfTheirOwn)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now;
    _window->setClock([&] { return now; });
    showActive();
    _window->setDuration(10.0);
    const PassNames three = passNames({"seed", "scene", "image"});
    struct Step
    {
        PassNames names;
        std::vector<std::optional<double>> times;
        const char *line;
    };
    const Step steps[] = {
        {three, {3.0, 4.0, 1.0}, "seed 3.00 ms · scene 4.00 ms · image 1.00 ms · GPU 8.00 ms · CPU 0.50 ms · headroom 8.7 ms"},
        {three, {std::nullopt, 6.0, 2.0},
         "seed 3.00 ms · scene 4.00 ms · image 1.00 ms · GPU 8.00 ms · CPU 0.50 ms · headroom 8.7 ms"},
        // The same names in another list: the same passes, the medians go on.
        {passNames({"seed", "scene", "image"}), {std::nullopt, 8.0, 3.0},
         "seed 3.00 ms · scene 6.00 ms · image 2.00 ms · GPU 8.00 ms · CPU 0.50 ms · headroom 8.7 ms"},
        // A pass renamed: afresh.
        {passNames({"seed", "world", "image"}), {std::nullopt, 1.0, 0.5},
         "world 1.00 ms · image 0.50 ms · GPU 1.50 ms · CPU 0.50 ms · headroom 15.2 ms"},
        // A pass fewer: afresh.
        {passNames({"world", "image"}), {2.0, 0.25}, "world 2.00 ms · image 0.25 ms · GPU 2.25 ms · CPU 0.50 ms · headroom 14.4 ms"},
        // Back to graphics.frag: the fixed passes as they have always read.
        {fixedPassNames(), {std::nullopt, 3.0, 1.0}, "3D 3.00 ms · post 1.00 ms · GPU 4.00 ms · CPU 0.50 ms · headroom 12.7 ms"},
    };
    int at = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.line);
        // Far enough apart to be shown, near enough to stay in the medians; the second too
        // soon to be shown.
        now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(at == 1 ? 50 : 150 * at));
        _window->showFrameCost(namedFrame(step.names, step.times));
        if (at != 1) {
            EXPECT_EQ(frameCostLine()->text().toStdString(), step.line);
        }
        ++at;
    }
    // The strip was cleared with the costs: what the frame at 0 s cost is the last load's.
    EXPECT_EQ(timeline()->costToolTip(0).toStdString(), "Worst frame 4.00 ms, costliest pass 3D 3.00 ms");
}

// The cost strip's tooltip names the costliest pass of the worst frame under the pointer,
// as a person sees it when the pointer rests on the strip; above the strip, the timeline's
// own tooltip.
TEST_F(ControlWindowTest, FrameCostStripToolTipNamesTheCostliestPass)
{
    showActive();
    Timeline *line = timeline();
    line->setFixedSize(600, 80);
    _window->setTempo(Tempo{0.0, 4});
    _window->setDuration(60.0);
    _window->setTrackPosition(0.0);
    const PassNames names = passNames({"seed", "scene", "blur", "image"});
    // At 30 s the worse of two frames counts, and its costliest pass; at 45 s no GPU times.
    _window->showFrameCost(namedFrame(names, {std::nullopt, 6.0, 2.5, 1.0}, 30.0));
    _window->showFrameCost(namedFrame(names, {std::nullopt, 3.0, 9.25, 1.0}, 30.001));
    _window->showFrameCost(namedFrame(names, {std::nullopt, 1.0, 1.0, 1.0}, 30.002));
    FrameCost cpuOnly = namedFrame(names, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 45.0);
    cpuOnly.gpuMs.reset();
    cpuOnly.cpuMs = 20.0;
    _window->showFrameCost(cpuOnly);

    const int x30 = line->columnOf(30.0);
    const int x45 = line->columnOf(45.0);
    struct Case
    {
        int x;
        const char *text;
    };
    const Case cases[] = {
        {x30, "Worst frame 13.25 ms, costliest pass blur 9.25 ms"},
        {x45, "Worst frame 20.00 ms (no pass timed)"},
        {line->columnOf(15.0), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line->costToolTip(c.x).toStdString(), c.text) << c.x;

    // A person resting the pointer: each in turn shows another text than the one before.
    const auto toolTipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, line->mapToGlobal(at));
        QApplication::sendEvent(line, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    ASSERT_FALSE(line->toolTip().isEmpty());
    EXPECT_EQ(toolTipAt({line->columnOf(15.0), line->height() - 2}), line->toolTip()) << "no frame there";
    EXPECT_EQ(toolTipAt({x30, line->height() - 2}).toStdString(), "Worst frame 13.25 ms, costliest pass blur 9.25 ms");
    EXPECT_EQ(toolTipAt({x30, line->height() / 2}), line->toolTip()) << "above the strip";
    QToolTip::hideText();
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
    _window->setPaused(false);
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

// Opens a box through the action, reads it and closes it.
struct BoxSeen
{
    QString title;
    QString text;
    QWidget *parent = nullptr;
};

BoxSeen openBox(QAction *action)
{
    BoxSeen seen;
    const DialogAnswer answer("the message box of " + action->objectName().toStdString(), [&](QMessageBox *box) {
        seen = {box->windowTitle(), box->text(), box->parentWidget()};
        box->close();
    });
    action->trigger();
    EXPECT_TRUE(answer.answered());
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

// Keys asked for by the window, each emission one edit.
using KeyEdit = std::vector<std::pair<std::string, Key>>;

// The window's edits of the sync tracks, asked for with the list, the value slider, the
// Key button and K, the colour chooser and the actions, as a person uses them. The
// window is at 4 rows a second.
class ControlWindowEditTest : public ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        QObject::connect(_window.get(), &ControlWindow::keysRequested, [this](const KeyEdit &keys) { _keyed.push_back(keys); });
        QObject::connect(_window.get(), &ControlWindow::valueTried, [this](const std::string &track, std::optional<float> value) {
            _tries.emplace_back(track, value);
        });
        _window->setTempo(Tempo{60.0, 4, 4});
        _window->setDuration(60.0);
    }

    // The window shown and active with tracks, at seconds of the music.
    void showTracks(std::shared_ptr<const SyncTracks> tracks, double seconds = 0.0)
    {
        _window->setSyncTracks(std::move(tracks));
        _window->setTrackPosition(seconds);
        showActive();
    }

    // The list's item that shows text (a group, or a track by its name within its group).
    QTreeWidgetItem *item(const QString &text)
    {
        const auto found = syncList()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.value(0);
    }
    void clickItem(const QString &text)
    {
        QTreeWidgetItem *shown = item(text);
        if (!shown)
            return;
        syncList()->scrollToItem(shown);
        QTest::mouseClick(syncList()->viewport(), Qt::LeftButton, {}, syncList()->visualItemRect(shown).center());
    }
    bool italic(const QString &text) { return item(text) && item(text)->font(1).italic(); }

    // Keys pressed where the keyboard's focus is, one by one, as typed. Each is followed
    // by what it queued (an item editor commits Enter's value from the event loop).
    static void type(const QString &text)
    {
        for (const QChar c : text)
            hit(Qt::Key_unknown, {}, c.toLatin1());
    }
    static void hit(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, char c = 0)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard's focus";
        if (c)
            QTest::keyClick(focus, c, modifiers);
        else
            QTest::keyClick(focus, key, modifiers);
        QCoreApplication::processEvents();
    }

    QSlider *valueSlider() { return _window->findChild<QSlider *>("valueSlider"); }
    QLabel *valueRange() { return _window->findChild<QLabel *>("valueRange"); }
    QLabel *editorNote() { return _window->findChild<QLabel *>("editorNote"); }
    QPushButton *keyButton() { return _window->findChild<QPushButton *>("keyButton"); }
    QPushButton *colourButton() { return _window->findChild<QPushButton *>("colourButton"); }
    QColorDialog *colourDialog() { return _window->findChild<QColorDialog *>("colourDialog"); }

    // Clicks the colour button of the selected track; the chooser it opens.
    QColorDialog *openColourDialog()
    {
        QTest::mouseClick(colourButton(), Qt::LeftButton);
        QColorDialog *dialog = colourDialog();
        EXPECT_TRUE(dialog && dialog->isVisible()) << "no colour chooser";
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    std::vector<KeyEdit> _keyed;
    std::vector<std::pair<std::string, std::optional<float>>> _tries;
};

// Tracks named GROUP:NAME are listed by their name under their group, which shows no
// value; choosing one draws it by its full name.
TEST_F(ControlWindowEditTest, GroupedTracksAreListedUnderTheirGroup)
{
    showTracks(syncTracks({{"Cam:pos.x", {{0, 1.5f}}}, {"Cam:fov", {{0, 60.0f}}}, {"fog", {{0, 0.25f}}}}));
    EXPECT_EQ(syncColumn(0), (std::vector<std::string>{"Cam", "fog"}));
    EXPECT_EQ(syncColumn(1), (std::vector<std::string>{"", "0.250"}));
    QTreeWidgetItem *group = syncList()->topLevelItem(0);
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(group->child(0)->text(0), "pos.x");
    EXPECT_EQ(group->child(0)->text(1), "1.500");
    EXPECT_EQ(group->child(1)->text(0), "fov");
    EXPECT_EQ(group->child(1)->text(1), "60.000");
    EXPECT_EQ(drawnTrack(), "Cam:pos.x");

    clickItem("fov");
    EXPECT_EQ(drawnTrack(), "Cam:fov");
    clickItem("fog");
    EXPECT_EQ(drawnTrack(), "fog");
    // The group is no track: the one chosen stays.
    clickItem("Cam");
    EXPECT_EQ(drawnTrack(), "fog");
}

// A value typed into a track's row and Enter key it at the row the play position is in:
// a key already there keeps its interpolation, a new one takes the one of the key before
// it, Step without one. The cell goes on showing the track's value.
TEST_F(ControlWindowEditTest, TypedValueIsKeyedAtTheCurrentRow)
{
    const auto tracks = syncTracks({
        {"fade", {{0, 0.0f, Interpolation::Linear}, {40, 1.0f, Interpolation::Ramp}}},
        {"Cam:pos.z", {{8, -2.5f, Interpolation::Smooth}}},
        {"unkeyed", {}},
    });
    struct Case
    {
        const char *what;
        QString shown;
        double seconds;
        QString typed;
        KeyEdit keys;
    };
    const Case cases[] = {
        {"between keys", "fade", 2.6, "1.5", {{"fade", {10, 1.5f, Interpolation::Linear}}}},
        {"on a key", "fade", 10.0, "2", {{"fade", {40, 2.0f, Interpolation::Ramp}}}},
        {"past the last key, in a group", "pos.z", 30.0, "-3e2", {{"Cam:pos.z", {120, -300.0f, Interpolation::Smooth}}}},
        {"before the first key", "pos.z", 1.0, ".25", {{"Cam:pos.z", {4, 0.25f, Interpolation::Step}}}},
        {"a track without keys", "unkeyed", 0.3, "7", {{"unkeyed", {1, 7.0f, Interpolation::Step}}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        showTracks(tracks, test.seconds);
        const QString before = item(test.shown)->text(1);
        _keyed.clear();
        clickItem(test.shown);
        type(test.typed);
        hit(Qt::Key_Return);
        ASSERT_EQ(_keyed.size(), 1u);
        EXPECT_EQ(_keyed[0], test.keys);
        EXPECT_EQ(item(test.shown)->text(1), before);
    }
}

// One current row for every edit: a double click on the curve seeks into a row and keys
// that row (the one the time is in, though the next is nearer), and a value typed into
// the Value cell then keys the same row, not its neighbour; the status line names it.
TEST_F(ControlWindowEditTest, DoubleClickAndTypedValueKeyTheSameRow)
{
    showTracks(syncTracks({{"fade", {{0, 0.0f}}}}));
    // The music follows the seeks at once, as the session's frames bring it back.
    QObject::connect(_window.get(), &ControlWindow::seekRequested, _window.get(),
                     [this](double seconds) { _window->setTrackPosition(seconds); });
    auto *timeline = _window->findChild<Timeline *>("timeline");
    ASSERT_NE(timeline, nullptr);
    // A size of its own, which the window's layout does not change while the test looks.
    timeline->setFixedSize(600, 80);
    QCoreApplication::processEvents();
    const Tempo tempo = _window->tempo();
    // A column whose time lies late in its row, nearer the next.
    int x = timeline->width() / 3;
    const auto rowAt = [&](int column) { return tempo.rowAt(timeline->timeAt(column)); };
    while (x < timeline->width() && !(rowAt(x) - std::floor(rowAt(x)) > 0.6))
        ++x;
    ASSERT_LT(x, timeline->width()) << "no column late in its row";
    const int row = int(std::floor(rowAt(x)));

    // As a person's double click comes: a click, which seeks, then the double click.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, timeline->height() / 3));
    QTest::mouseDClick(timeline, Qt::LeftButton, {}, QPoint(x, timeline->height() / 3));
    ASSERT_EQ(_keyed.size(), 1u);
    ASSERT_EQ(_keyed[0].size(), 1u);
    EXPECT_EQ(_keyed[0][0].second.row, row);
    EXPECT_EQ(_window->currentRow(), row);
    EXPECT_TRUE(status().endsWith(QString(" - Row %1").arg(row))) << status().toStdString();

    clickItem("fade");
    type("2");
    hit(Qt::Key_Return);
    ASSERT_EQ(_keyed.size(), 2u);
    ASSERT_EQ(_keyed[1].size(), 1u);
    EXPECT_EQ(_keyed[1][0].second.row, row) << "the Value cell keyed another row than the double click";
}

// What is typed and not entered keys nothing: Escape drops it, and so does clicking
// elsewhere. A group's row takes no value.
TEST_F(ControlWindowEditTest, TypingThatIsNotEnteredKeysNothing)
{
    showTracks(syncTracks({{"Cam:pos.x", {}}, {"Cam:fov", {}}, {"fog", {}}}));
    clickItem("fov");
    type("7");
    hit(Qt::Key_Escape);
    hit(Qt::Key_Return);
    EXPECT_TRUE(_keyed.empty());

    clickItem("fov");
    type("8");
    clickItem("fog");
    hit(Qt::Key_Return);
    EXPECT_TRUE(_keyed.empty());
    EXPECT_EQ(drawnTrack(), "fog");

    // The group's own cell opens no editor, and what is typed after a click on it goes
    // to no group.
    QTreeWidgetItem *group = item("Cam");
    syncList()->editItem(group, 1);
    EXPECT_FALSE(qobject_cast<QLineEdit *>(QApplication::focusWidget())) << "an editor opened on the group";
    clickItem("Cam");
    type("9");
    hit(Qt::Key_Return);
    for (const KeyEdit &keys : _keyed)
        for (const auto &[track, key] : keys)
            EXPECT_TRUE(track == "Cam:pos.x" || track == "Cam:fov" || track == "fog") << track;
}

// What is being typed stays while the list's values change under it: the music moves on,
// new tracks arrive.
TEST_F(ControlWindowEditTest, TypingSurvivesTheValuesChanging)
{
    const auto tracks = syncTracks({{"fade", {{0, 0.0f, Interpolation::Linear}, {40, 1.0f}}}});
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"the position", [&] { _window->setTrackPosition(5.0); }},
        {"the tracks", [&] { _window->setSyncTracks(syncTracks({{"fade", {{0, 4.0f}}}})); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        showTracks(tracks, 2.5);
        _keyed.clear();
        clickItem("fade");
        type("1.");
        change();
        type("5");
        hit(Qt::Key_Return);
        ASSERT_EQ(_keyed.size(), 1u);
        EXPECT_FLOAT_EQ(_keyed[0][0].second.value, 1.5f);
    }
}

// The value slider tries a value on the selected track across its range: the shader's
// range for the track (or its vector), else the span of its keys. The list shows the
// value tried in italics until it is keyed (K, the Key button) or dropped (Escape).
TEST_F(ControlWindowEditTest, SliderTriesAValueUntilKeyedOrDropped)
{
    showTracks(syncTracks({{"fog", {{0, 2.0f, Interpolation::Linear}, {40, 4.0f}}}}), 2.5); // row 10
    _window->setRanges({{"fog", {0.0f, 10.0f}}});
    EXPECT_EQ(valueRange()->text(), "0 \u2013 10");
    EXPECT_EQ(valueSlider()->value(), 250) << "2.5 of 0 to 10";
    EXPECT_EQ(item("fog")->text(1), "2.500");
    EXPECT_FALSE(italic("fog"));

    valueSlider()->setFocus();
    hit(Qt::Key_PageUp);
    ASSERT_EQ(_tries.size(), 1u);
    EXPECT_EQ(_tries[0].first, "fog");
    EXPECT_FLOAT_EQ(_tries[0].second.value_or(-1.0f), 3.5f);
    EXPECT_EQ(item("fog")->text(1), "3.500");
    EXPECT_TRUE(italic("fog"));
    EXPECT_TRUE(_keyed.empty());

    hit(Qt::Key_K);
    EXPECT_EQ(_keyed, (std::vector<KeyEdit>{{{"fog", {10, 3.5f, Interpolation::Linear}}}}));
    ASSERT_EQ(_tries.size(), 2u);
    EXPECT_EQ(_tries[1], std::make_pair(std::string("fog"), std::optional<float>()));
    EXPECT_EQ(item("fog")->text(1), "2.500") << "the track's own value until the key comes";
    EXPECT_FALSE(italic("fog"));

    hit(Qt::Key_End);
    QTest::mouseClick(keyButton(), Qt::LeftButton);
    ASSERT_EQ(_keyed.size(), 2u);
    EXPECT_EQ(_keyed[1], (KeyEdit{{"fog", {10, 10.0f, Interpolation::Linear}}}));

    // Escape in the list drops it; K then keys the track's own value.
    _tries.clear();
    valueSlider()->setFocus();
    hit(Qt::Key_Home);
    EXPECT_EQ(item("fog")->text(1), "0.000");
    clickItem("fog");
    hit(Qt::Key_Escape);
    ASSERT_EQ(_tries.size(), 2u);
    EXPECT_EQ(_tries[1], std::make_pair(std::string("fog"), std::optional<float>()));
    EXPECT_EQ(item("fog")->text(1), "2.500");
    EXPECT_FALSE(italic("fog"));
    EXPECT_EQ(valueSlider()->value(), 250);
    hit(Qt::Key_K);
    ASSERT_EQ(_keyed.size(), 3u);
    EXPECT_EQ(_keyed[2], (KeyEdit{{"fog", {10, 2.5f, Interpolation::Linear}}}));
}

// The slider's range, as its label shows it: the shader's range by the track's name, or
// by its vector's for a component; else its keys' span, a unit around a flat track, 0 to 1
// without keys.
TEST_F(ControlWindowEditTest, SliderRangeComesFromTheShaderElseTheKeys)
{
    const auto tracks = syncTracks({
        {"fog", {{0, 2.0f}, {4, 6.0f}, {8, 3.0f}}},
        {"Cam:pos.y", {{0, 5.0f}}},
        {"glow.w", {{0, 0.5f}, {8, 0.75f}}},
        {"flat", {{0, 3.0f}, {8, 3.0f}}},
        {"unkeyed", {}},
    });
    struct Case
    {
        const char *track;
        SyncStore::Ranges ranges;
        QString label;
    };
    const Case cases[] = {
        {"fog", {}, "2 \u2013 6"},
        {"fog", {{"fog", {-1.0f, 0.5f}}, {"fo", {5.0f, 9.0f}}}, "-1 \u2013 0.5"},
        {"pos.y", {{"Cam:pos", {-20.0f, 20.0f}}}, "-20 \u2013 20"},
        {"pos.y", {{"Cam:pos.y", {1.0f, 2.0f}}, {"pos", {1.0f, 3.0f}}}, "4 \u2013 6"},
        {"glow.w", {{"glow", {0.0f, 2.0f}}}, "0 \u2013 2"},
        {"glow.w", {}, "0.5 \u2013 0.75"},
        {"flat", {}, "2 \u2013 4"},
        {"unkeyed", {}, "0 \u2013 1"},
    };
    showTracks(tracks);
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.track) + " " + test.label.toStdString());
        _window->setRanges(test.ranges);
        clickItem(test.track);
        EXPECT_EQ(valueRange()->text(), test.label);
    }
}

// The colour chooser edits the x, y, z (and w) tracks of a vector named ...Color or
// ...Colour: the colour shows as it is chosen, OK keys every component as one edit, Cancel
// drops them. Any other track has no chooser.
TEST_F(ControlWindowEditTest, ColourChooserKeysEveryComponentAsOneEdit)
{
    showTracks(syncTracks({
                   {"skyColor.x", {{0, 0.2f, Interpolation::Smooth}}},
                   {"skyColor.y", {{0, 0.4f}}},
                   {"skyColor.z", {{0, 0.6f}}},
                   {"Cam:tintColour.x", {}},
                   {"Cam:tintColour.y", {}},
                   {"Cam:tintColour.z", {}},
                   {"Cam:tintColour.w", {}},
                   {"halfColor.x", {}},
                   {"halfColor.y", {}},
                   {"pos.x", {}},
                   {"pos.y", {}},
                   {"pos.z", {}},
                   {"Color", {}},
               }),
               2.5); // row 10
    for (const auto &[shown, chooser] : {std::pair{"skyColor.y", true}, {"tintColour.w", true}, {"halfColor.x", false},
                                         {"pos.z", false}, {"Color", false}, {"skyColor.x", true}}) {
        SCOPED_TRACE(shown);
        clickItem(shown);
        EXPECT_EQ(colourButton()->isVisible(), chooser);
    }

    QColorDialog *dialog = openColourDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentColor(), QColor::fromRgbF(0.2f, 0.4f, 0.6f)) << "starts from the track's values";
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor(255, 0, 51));
    EXPECT_EQ(item("skyColor.x")->text(1), "1.000");
    EXPECT_EQ(item("skyColor.z")->text(1), "0.200");
    EXPECT_TRUE(italic("skyColor.y"));
    EXPECT_TRUE(_keyed.empty());
    dialog->accept();
    ASSERT_EQ(_keyed.size(), 1u);
    EXPECT_EQ(_keyed[0], (KeyEdit{{"skyColor.x", {10, 1.0f, Interpolation::Smooth}},
                                  {"skyColor.y", {10, 0.0f, Interpolation::Step}},
                                  {"skyColor.z", {10, 0.2f, Interpolation::Step}}}));
    EXPECT_FALSE(italic("skyColor.x"));
    EXPECT_EQ(item("skyColor.x")->text(1), "0.200");

    // With four components, alpha is the fourth.
    clickItem("tintColour.y");
    dialog = openColourDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor(0, 51, 255, 102));
    dialog->accept();
    ASSERT_EQ(_keyed.size(), 2u);
    EXPECT_EQ(_keyed[1], (KeyEdit{{"Cam:tintColour.x", {10, 0.0f}},
                                  {"Cam:tintColour.y", {10, 0.2f}},
                                  {"Cam:tintColour.z", {10, 1.0f}},
                                  {"Cam:tintColour.w", {10, 0.4f}}}));

    // Cancel drops every component tried.
    clickItem("skyColor.z");
    dialog = openColourDialog();
    ASSERT_NE(dialog, nullptr);
    _tries.clear();
    dialog->setCurrentColor(QColor(0, 255, 0));
    EXPECT_EQ(item("skyColor.y")->text(1), "1.000");
    dialog->reject();
    EXPECT_EQ(_keyed.size(), 2u);
    EXPECT_EQ(item("skyColor.y")->text(1), "0.400");
    EXPECT_FALSE(italic("skyColor.y"));
    std::set<std::string> dropped;
    for (const auto &[track, value] : _tries)
        if (!value)
            dropped.insert(track);
    EXPECT_EQ(dropped, (std::set<std::string>{"skyColor.x", "skyColor.y", "skyColor.z"}));
}

// Undo and Redo reach their signals only while the edit state allows them; Save always.
// The title marks edits not saved.
TEST_F(ControlWindowEditTest, UndoRedoAndSaveFollowTheEditState)
{
    showTracks(syncTracks({{"fog", {}}}));
    QSignalSpy undos(_window.get(), &ControlWindow::undoRequested);
    QSignalSpy redos(_window.get(), &ControlWindow::redoRequested);
    QSignalSpy saves(_window.get(), &ControlWindow::saveRequested);
    EXPECT_TRUE(_window->windowTitle().contains("[*]"));
    struct Case
    {
        bool canUndo, canRedo, modified;
    };
    for (const Case test : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                            Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << test.canUndo << test.canRedo << test.modified);
        undos.clear();
        redos.clear();
        saves.clear();
        _window->setEditState(test.canUndo, test.canRedo, test.modified);
        EXPECT_EQ(_window->isWindowModified(), test.modified);
        hit(Qt::Key_Z, Qt::ControlModifier);
        hit(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        hit(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(undos.count(), test.canUndo ? 1 : 0);
        EXPECT_EQ(redos.count(), test.canRedo ? 1 : 0);
        EXPECT_EQ(saves.count(), 1);
    }
}

// With editing off, nothing edits: typing, the slider, K and the Key button, the colour
// chooser, Undo and Redo, the timeline; the note says why, and a value tried or a chooser
// open is dropped. On again, all of it works.
TEST_F(ControlWindowEditTest, EditingOffEditsNothingAndShowsWhy)
{
    showTracks(syncTracks({{"skyColor.x", {{0, 0.5f}}}, {"skyColor.y", {}}, {"skyColor.z", {}}}), 2.5);
    _window->setEditState(true, true, true);
    EXPECT_FALSE(editorNote()->isVisible());
    QSignalSpy undos(_window.get(), &ControlWindow::undoRequested);
    QSignalSpy redos(_window.get(), &ControlWindow::redoRequested);
    clickItem("skyColor.x");
    valueSlider()->setFocus();
    hit(Qt::Key_PageUp);
    ASSERT_NE(openColourDialog(), nullptr);

    _tries.clear();
    _window->setEditing(false, "The sync editor is connected.");
    EXPECT_FALSE(_window->isEditing());
    EXPECT_TRUE(editorNote()->isVisible());
    EXPECT_EQ(editorNote()->text(), "The sync editor is connected.");
    EXPECT_FALSE(colourDialog() && colourDialog()->isVisible()) << "the chooser stays open";
    EXPECT_EQ(_tries, (std::vector<std::pair<std::string, std::optional<float>>>{{"skyColor.x", std::nullopt}}));
    EXPECT_FALSE(italic("skyColor.x"));

    // The chooser, window-modal, comes last.
    const auto tryEverything = [&] {
        clickItem("skyColor.x");
        type("3");
        hit(Qt::Key_Return);
        valueSlider()->setFocus();
        hit(Qt::Key_PageUp);
        hit(Qt::Key_K);
        QTest::mouseClick(keyButton(), Qt::LeftButton);
        hit(Qt::Key_Z, Qt::ControlModifier);
        hit(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseDClick(timeline(), Qt::LeftButton, {}, QPoint(timeline()->width() / 3, timeline()->height() / 3));
        QTest::mouseClick(colourButton(), Qt::LeftButton);
    };
    _tries.clear();
    tryEverything();
    EXPECT_TRUE(_keyed.empty());
    EXPECT_TRUE(_tries.empty());
    EXPECT_FALSE(colourDialog() && colourDialog()->isVisible());
    EXPECT_EQ(undos.count() + redos.count(), 0);
    EXPECT_FALSE(valueSlider()->isEnabled());

    _window->setEditing(true);
    EXPECT_TRUE(_window->isEditing());
    EXPECT_FALSE(editorNote()->isVisible());
    tryEverything();
    // Typed, the slider's value with K and again with the button, the timeline's key.
    EXPECT_EQ(_keyed.size(), 4u);
    EXPECT_FALSE(_tries.empty());
    EXPECT_TRUE(colourDialog() && colourDialog()->isVisible());
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(redos.count(), 1);
}

// The timeline's edits come with the chosen track's name: a double click on its curve
// asks for a key there, with the interpolation of the key before it.
TEST_F(ControlWindowEditTest, TimelineKeysComeWithTheChosenTrack)
{
    showTracks(syncTracks({{"fog", {}}, {"Cam:fade", {{0, 0.0f, Interpolation::Linear}, {200, 1.0f}}}}));
    clickItem("fade");
    QSignalSpy asked(timeline(), &Timeline::keyAddRequested);
    QTest::mouseDClick(timeline(), Qt::LeftButton, {}, QPoint(timeline()->width() / 3, timeline()->height() / 3));
    ASSERT_EQ(asked.count(), 1);
    const int row = asked.first()[0].toInt();
    EXPECT_GT(row, 0);
    EXPECT_LT(row, 200);
    EXPECT_EQ(_keyed, (std::vector<KeyEdit>{{{"Cam:fade", {row, asked.first()[1].toFloat(), Interpolation::Linear}}}}));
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
                                         "actionAbout_Qt", "statusbar", "syncTracks", "frameCosts"),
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
