// The timeline's key editing driven as a person would: clicks, drags and keys on a shown
// Timeline, each request it sends caught by a spy, and the track it asked for sent back.

#include "debug/timeline.h"
#include "music/tempo.h"
#include "sync/synctracks.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Key = SyncTrack::Key;
using Interpolation = SyncTrack::Interpolation;
using Rows = std::vector<int>;

// 4 rows a second over 60 s across 600 pixels: a row every 2.5 pixels, row r at column
// r * 2.5. The values 0 to 2 fill the 80 pixels' height but for 8 at the top and bottom:
// value 2 on y 8, value 0 on y 71.
constexpr int Width = 600;
constexpr int Height = 80;
constexpr double Top = 8.0;
constexpr double Bottom = 71.0;
const Tempo FourRowsASecond{60.0, 4, 4};

// Rows 80 and 82 lie 5 pixels apart, their squares overlapping.
const std::vector<Key> Keys{{40, 0.0f, Interpolation::Linear},
                            {80, 1.0f, Interpolation::Step},
                            {82, 1.0f, Interpolation::Ramp},
                            {120, 2.0f, Interpolation::Step},
                            {200, 1.0f, Interpolation::Smooth}};

std::shared_ptr<const SyncTracks> track(const std::string &name, const std::vector<Key> &keys)
{
    auto made = std::make_shared<SyncTracks>();
    SyncTrack &added = made->track(name);
    for (const Key &key : keys)
        added.setKey(key);
    return made;
}

Rows rowsOf(const QVariant &argument) { return argument.value<Rows>(); }

class TimelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        _line.setFixedSize(Width, Height);
        _line.setTempo(FourRowsASecond);
        _line.setDuration(60.0);
        _line.setEditable(true);
        show("fade", Keys);
        _line.show();
        _line.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_line));
    }

    void show(const std::string &name, const std::vector<Key> &keys) { _line.setSyncTrack(track(name, keys), name); }

    // The middle of the square of the key at row with value, as the timeline places it.
    QPoint at(int row, double value) const
    {
        return {_line.columnOf(FourRowsASecond.secondsAt(row)), int(std::lround(_line.yOfValue(value)))};
    }
    QPoint at(int row) const
    {
        for (const Key &key : _line.syncTrack()->keys())
            if (key.row == row)
                return at(row, key.value);
        ADD_FAILURE() << "no key on row " << row;
        return {};
    }

    void click(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(&_line, Qt::LeftButton, modifiers, point);
    }
    void press(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(&_line, Qt::LeftButton, modifiers, point);
    }
    void move(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseEvent(QTest::MouseMove, &_line, Qt::NoButton, modifiers, point);
    }
    void release(QPoint point) { QTest::mouseRelease(&_line, Qt::LeftButton, {}, point); }

    void zoomIn()
    {
        const QPointF middle(Width / 2.0, Height / 2.0);
        QWheelEvent wheel(middle, _line.mapToGlobal(middle), {}, {0, 360}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&_line, &wheel);
        ASSERT_TRUE(_line.isZoomed());
    }

    Timeline _line;
    QSignalSpy _seeks{&_line, &Timeline::seekRequested};
    QSignalSpy _drags{&_line, &Timeline::keysDragged};
    QSignalSpy _dragEnds{&_line, &Timeline::dragFinished};
    QSignalSpy _adds{&_line, &Timeline::keyAddRequested};
    QSignalSpy _deletes{&_line, &Timeline::keysDeleteRequested};
    QSignalSpy _interpolations{&_line, &Timeline::interpolationRequested};
};

// A press on a square selects its key and does not seek, Ctrl toggles it in the selection,
// a press elsewhere clears the selection and seeks. A square is taken up to two pixels
// around it; of two overlapping ones, the nearer.
TEST_F(TimelineTest, ClicksSelectKeysOrSeek)
{
    const QPoint reach(Timeline::KeyReach, -Timeline::KeyReach);
    struct Step
    {
        const char *what;
        QPoint point;
        Qt::KeyboardModifiers modifiers;
        Rows selected;
        bool seeks;
    };
    const Step steps[] = {
        {"on a key", at(120), {}, {120}, false},
        {"Ctrl on another", at(40), Qt::ControlModifier, {40, 120}, false},
        {"Ctrl at the edge of the reach", at(200) + reach, Qt::ControlModifier, {40, 120, 200}, false},
        {"Ctrl on a selected one", at(120), Qt::ControlModifier, {40, 200}, false},
        {"on a key alone", at(40) - reach, {}, {40}, false},
        {"nearer the right of two", at(82) + QPoint(-1, 0), {}, {82}, false},
        {"nearer the left of two", at(80) + QPoint(1, 0), {}, {80}, false},
        {"just out of reach", at(120) + QPoint(0, Timeline::KeyReach + 1), {}, {}, true},
        {"on a key again", at(200), {}, {200}, false},
        {"Ctrl off any key", QPoint(450, 40), Qt::ControlModifier, {}, true},
        {"on a key once more", at(200), {}, {200}, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        _seeks.clear();
        click(step.point, step.modifiers);
        EXPECT_EQ(_line.selectedRows(), step.selected);
        EXPECT_EQ(_seeks.count(), step.seeks ? 2 : 0) << "a click seeks at its press and its release";
    }
    EXPECT_TRUE(_line.hasFocus()) << "a click gives the timeline the keys";

    // A selected key wears a white frame a pixel out of its square; the others do not.
    const QImage picture = _line.grab().toImage();
    const int frame = Timeline::KeyMark + 1;
    EXPECT_EQ(picture.pixelColor(at(200) + QPoint(-frame, 0)), Timeline::SelectedColour);
    EXPECT_EQ(picture.pixelColor(at(200) + QPoint(frame, frame)), Timeline::SelectedColour);
    EXPECT_NE(picture.pixelColor(at(40) + QPoint(-frame, 0)), Timeline::SelectedColour);
    EXPECT_EQ(_drags.count() + _adds.count() + _deletes.count() + _interpolations.count(), 0);
}

// Off, the timeline only seeks and zooms, as it always did: nothing is selected, asked for
// or focused, and a double click on the curve shows the whole music.
TEST_F(TimelineTest, EditingOffSelectsAndAsksNothing)
{
    click(at(40));
    ASSERT_EQ(_line.selectedRows(), Rows{40});
    _line.setEditable(false);
    EXPECT_FALSE(_line.isEditable());
    EXPECT_EQ(_line.selectedRows(), Rows{}) << "turning editing off clears the selection";
    EXPECT_EQ(_line.focusPolicy(), Qt::NoFocus);

    _seeks.clear();
    click(at(120));
    EXPECT_EQ(_seeks.count(), 2);
    press(at(200));
    move(at(200) + QPoint(10, 20), Qt::ShiftModifier);
    release(at(200) + QPoint(10, 20));
    QTest::keyClick(&_line, Qt::Key_Delete);
    QTest::keyClick(&_line, Qt::Key_I);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at(200), _line.mapToGlobal(at(200)));
    QApplication::sendEvent(&_line, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(_line.keyMenu(200), nullptr);
    zoomIn();
    QTest::mouseDClick(&_line, Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_FALSE(_line.isZoomed());
    EXPECT_EQ(_line.selectedRows(), Rows{});
    EXPECT_EQ(_drags.count() + _dragEnds.count() + _adds.count() + _deletes.count() + _interpolations.count(), 0);
}

// A plain drag asks for the values alone to move by the pointer's travel, always with the
// rows the keys had at the press and the travel since the press. The scale holds still
// while the keys it was fitted to move, so the key stays under the pointer; after the
// release it fits the keys again.
TEST_F(TimelineTest, PlainDragMovesValuesOnAFrozenScale)
{
    const QPoint start = at(120); // value 2, at the top
    ASSERT_EQ(start.y(), Top);
    press(start);
    move(start + QPoint(1, 0));
    EXPECT_EQ(_drags.count(), 0) << "a pixel's shake is no drag";

    std::vector<Key> keys = Keys;
    for (const int down : {20, 40}) {
        SCOPED_TRACE(down);
        const QPoint pointer = start + QPoint(30, down); // sideways too: the row stays
        move(pointer);
        ASSERT_EQ(_drags.count(), 1);
        const QList<QVariant> drag = _drags.takeFirst();
        EXPECT_EQ(rowsOf(drag[0]), Rows{120});
        EXPECT_EQ(drag[1].toInt(), 0);
        const double valueDelta = drag[2].toDouble();
        EXPECT_NEAR(valueDelta, -down * 2.0 / (Bottom - Top), 1e-9);

        // The edit comes back: the highest key is lower now, yet the scale keeps 2 at the top.
        keys[3].value = float(2.0 + valueDelta);
        show("fade", keys);
        EXPECT_EQ(at(120), QPoint(start.x(), pointer.y())) << "the key is under the pointer";
        EXPECT_EQ(_line.selectedRows(), Rows{120});
    }
    EXPECT_EQ(_dragEnds.count(), 0);
    release(start + QPoint(30, 40));
    EXPECT_EQ(_dragEnds.count(), 1);
    EXPECT_EQ(_seeks.count(), 0);
    EXPECT_EQ(_line.yOfValue(1.0), Top) << "the scale fits the keys again: the highest, 1, is at the top";

    // A press within a selection of several drags them all; a click without a drag then
    // selects the pressed key alone.
    click(at(40), Qt::ControlModifier);
    ASSERT_EQ(_line.selectedRows(), (Rows{40, 120}));
    press(at(40));
    EXPECT_EQ(_line.selectedRows(), (Rows{40, 120}));
    move(at(40) + QPoint(0, -10));
    release(at(40) + QPoint(0, -10));
    ASSERT_EQ(_drags.count(), 1);
    EXPECT_EQ(rowsOf(_drags.first()[0]), (Rows{40, 120}));
    click(at(40));
    EXPECT_EQ(_line.selectedRows(), Rows{40});
    EXPECT_EQ(_dragEnds.count(), 2) << "a click that dragged nothing finishes no drag";
}

// With Shift the rows move too, by whole rows: the row nearest the pointer's time less the
// pressed key's, never taking the lowest selected row below 0. The selection follows the
// keys to their new rows.
TEST_F(TimelineTest, ShiftDragSnapsRowsAndStopsAtZero)
{
    struct Case
    {
        const char *what;
        Rows selected; // before the press on row 120
        int x;         // where the pointer goes
        int rowDelta;
    };
    const Case cases[] = {
        {"on a row's column", {120}, 325, 10},           // 32.5 s is row 130
        {"nearer the row before", {120}, 326, 10},       // 32.6 s, row 130.4
        {"nearer the row after", {120}, 327, 11},        // 32.7 s, row 130.8
        {"back", {120}, 250, -20},                       //
        {"to the start", {120}, 0, -120},                //
        {"past the start", {120}, -40, -120},            //
        {"with a lower key, to the start", {40, 120}, 0, -40},
        {"with a lower key, forward", {40, 120}, 400, 40},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        show("fade", Keys);
        click(at(120));
        for (const int row : test.selected)
            if (row != 120)
                click(at(row), Qt::ControlModifier);
        ASSERT_EQ(_line.selectedRows(), test.selected);
        _drags.clear();
        const QPoint start = at(120);
        press(start);
        move(QPoint(test.x, start.y() + 10), Qt::ShiftModifier);
        ASSERT_EQ(_drags.count(), 1);
        const QList<QVariant> drag = _drags.takeFirst();
        EXPECT_EQ(rowsOf(drag[0]), test.selected);
        EXPECT_EQ(drag[1].toInt(), test.rowDelta);
        EXPECT_NEAR(drag[2].toDouble(), -10 * 2.0 / (Bottom - Top), 1e-9) << "the value moves as well";

        // A snapshot sent before the edit was made, then the moved keys on their new rows,
        // all while the button is still down: the selection waits for them.
        show("fade", Keys);
        std::vector<Key> moved;
        for (Key key : Keys) {
            if (std::count(test.selected.begin(), test.selected.end(), key.row))
                key.row += test.rowDelta;
            moved.push_back(key);
        }
        show("fade", moved);
        Rows expected = test.selected;
        for (int &row : expected)
            row += test.rowDelta;
        EXPECT_EQ(_line.selectedRows(), expected);
        release(QPoint(test.x, start.y() + 10));
        EXPECT_EQ(_line.selectedRows(), expected);
    }
    EXPECT_EQ(_dragEnds.count(), int(std::size(cases)));
}

// A double click on the curve's area off any key asks for a key on the current row of the
// time under the pointer (the row that time is in, as the Value cell and K key) with the
// value under the pointer, and selects it once it comes. A flat track runs through the
// middle, a pixel worth a 63rd of a unit; a track without keys is 0 there.
TEST_F(TimelineTest, DoubleClickAsksForAKeyUnderThePointer)
{
    struct Case
    {
        const char *what;
        std::vector<Key> keys;
        QPoint point;
        int row;
        double value;
    };
    const Case cases[] = {
        {"between rows, nearer the first", Keys, {326, 40}, 130, (Bottom - 40) / (Bottom - Top) * 2.0},
        {"nearer the next: still the row the time is in", Keys, {327, 12}, 130, (Bottom - 12) / (Bottom - Top) * 2.0},
        {"at the very start", Keys, {0, 71}, 0, 0.0},
        {"above the highest key", Keys, {100, 2}, 40, (Bottom - 2) / (Bottom - Top) * 2.0},
        {"a flat track", {{0, 3.0f}, {40, 3.0f}}, {500, 29}, 200, 3.0 + (39.5 - 29) / (Bottom - Top)},
        {"a track without keys", {}, {500, 71}, 200, -0.5},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        show("fade", test.keys);
        _adds.clear();
        QTest::mouseDClick(&_line, Qt::LeftButton, {}, test.point);
        ASSERT_EQ(_adds.count(), 1);
        EXPECT_EQ(_adds.first()[0].toInt(), test.row);
        EXPECT_NEAR(_adds.first()[1].toFloat(), test.value, 1e-5);

        std::vector<Key> added = test.keys;
        added.push_back({test.row, _adds.first()[1].toFloat(), Interpolation::Step});
        show("fade", added);
        EXPECT_EQ(_line.selectedRows(), Rows{test.row});
    }

    // On a key: no key asked for, and the view stays.
    show("fade", Keys);
    zoomIn();
    _adds.clear();
    QTest::mouseDClick(&_line, Qt::LeftButton, {}, at(Keys[3].row));
    EXPECT_EQ(_adds.count(), 0);
    EXPECT_TRUE(_line.isZoomed());
}

// On the cost strip, or without a track to add to, a double click shows the whole music.
TEST_F(TimelineTest, DoubleClickElsewhereShowsTheWholeMusic)
{
    const auto onTheStrip = [&] { QTest::mouseDClick(&_line, Qt::LeftButton, {}, {300, Height - 2}); };
    const auto withoutTrack = [&] {
        _line.setSyncTrack(nullptr, "fade");
        QTest::mouseDClick(&_line, Qt::LeftButton, {}, {300, 40});
    };
    const auto withoutRows = [&] {
        _line.setTempo(Tempo{60.0, 4, 0});
        QTest::mouseDClick(&_line, Qt::LeftButton, {}, {300, 40});
    };
    const std::pair<const char *, std::function<void()>> doubleClicks[] = {
        {"on the cost strip", onTheStrip}, {"without a track", withoutTrack}, {"without rows", withoutRows}};
    for (const auto &[what, doubleClick] : doubleClicks) {
        SCOPED_TRACE(what);
        zoomIn();
        doubleClick();
        EXPECT_FALSE(_line.isZoomed());
    }
    EXPECT_EQ(_adds.count(), 0);
}

// With the timeline focused, Delete and Backspace ask to delete the selected keys, I to
// give them the interpolation after the first one's, and Escape clears the selection;
// while nothing is selected, those keys are the window's.
TEST_F(TimelineTest, KeysEditTheSelection)
{
    QAction windowDelete(QStringLiteral("Delete something else"));
    windowDelete.setShortcut(Qt::Key_Delete);
    _line.addAction(&windowDelete);
    QSignalSpy windowDeletes(&windowDelete, &QAction::triggered);

    struct Case
    {
        Rows selected;
        Interpolation next;
    };
    const Case cases[] = {
        {{120, 200}, Interpolation::Linear}, // Step
        {{40, 120}, Interpolation::Smooth},  // Linear
        {{200}, Interpolation::Ramp},        // Smooth
        {{82, 120}, Interpolation::Step},    // Ramp
    };
    for (const Case &test : cases) {
        click(at(test.selected.front()));
        for (std::size_t i = 1; i < test.selected.size(); ++i)
            click(at(test.selected[i]), Qt::ControlModifier);
        ASSERT_TRUE(_line.hasFocus());
        _interpolations.clear();
        _deletes.clear();

        QTest::keyClick(&_line, Qt::Key_I);
        ASSERT_EQ(_interpolations.count(), 1);
        EXPECT_EQ(rowsOf(_interpolations.first()[0]), test.selected);
        EXPECT_EQ(_interpolations.first()[1].value<Interpolation>(), test.next);
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace})
            QTest::keyClick(&_line, key);
        ASSERT_EQ(_deletes.count(), 2);
        EXPECT_EQ(windowDeletes.count(), 0);
        EXPECT_EQ(rowsOf(_deletes[0][0]), test.selected);
        EXPECT_EQ(rowsOf(_deletes[1][0]), test.selected);
        EXPECT_EQ(_line.selectedRows(), test.selected) << "the selection waits for the track to come back";
    }

    QTest::keyClick(&_line, Qt::Key_Escape);
    EXPECT_EQ(_line.selectedRows(), Rows{});
    _deletes.clear();
    _interpolations.clear();
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_I})
        QTest::keyClick(&_line, key);
    EXPECT_EQ(_deletes.count() + _interpolations.count(), 0) << "nothing selected, nothing asked";
    EXPECT_EQ(windowDeletes.count(), 1);
}

// A right click on a key pops up its interpolations, its own checked, and Delete, for the
// whole selection; an unselected key is selected first.
TEST_F(TimelineTest, KeyMenuActsOnTheSelection)
{
    const auto rightClick = [&](QPoint point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, _line.mapToGlobal(point));
        QApplication::sendEvent(&_line, &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    const auto action = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    };

    EXPECT_EQ(rightClick({450, 40}), nullptr) << "off any key";

    click(at(40));
    QMenu *menu = rightClick(at(200));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(_line.selectedRows(), Rows{200});
    QStringList texts;
    for (const QAction *item : menu->actions())
        if (!item->isSeparator())
            texts << item->text() + (item->isChecked() ? "*" : "");
    EXPECT_EQ(texts, (QStringList{"Step", "Linear", "Smooth*", "Ramp", "Delete"}));
    action(menu, "Ramp")->trigger();
    menu->close();
    ASSERT_EQ(_interpolations.count(), 1);
    EXPECT_EQ(rowsOf(_interpolations.first()[0]), Rows{200});
    EXPECT_EQ(_interpolations.first()[1].value<Interpolation>(), Interpolation::Ramp);

    click(at(120), Qt::ControlModifier);
    menu = rightClick(at(120));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(_line.selectedRows(), (Rows{120, 200})) << "a selected key keeps the selection";
    EXPECT_TRUE(action(menu, "Step")->isChecked());
    action(menu, "Delete")->trigger();
    menu->close();
    ASSERT_EQ(_deletes.count(), 1);
    EXPECT_EQ(rowsOf(_deletes.first()[0]), (Rows{120, 200}));

    EXPECT_EQ(_line.keyMenu(41), nullptr) << "no key on that row";
}

// A new snapshot of the same track keeps the selected rows that still have keys; another
// track clears the selection, and ends a drag on the one before.
TEST_F(TimelineTest, SnapshotsKeepOrClearTheSelection)
{
    click(at(40));
    click(at(120), Qt::ControlModifier);
    click(at(200), Qt::ControlModifier);
    show("fade", {Keys[0], Keys[4], {121, 2.0f}});
    EXPECT_EQ(_line.selectedRows(), (Rows{40, 200}));

    press(at(200));
    move(at(200) + QPoint(0, 10));
    ASSERT_EQ(_drags.count(), 1);
    show("other", Keys);
    EXPECT_EQ(_line.selectedRows(), Rows{});
    EXPECT_EQ(_dragEnds.count(), 1);
    move(at(200) + QPoint(0, 20));
    release(at(200) + QPoint(0, 20));
    EXPECT_EQ(_drags.count(), 1) << "the drag ended with its track";
    EXPECT_EQ(_dragEnds.count(), 1);
}

} // namespace
