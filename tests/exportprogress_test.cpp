/*
 * Drives the export's progress window through its public calls and simulated input, then reads the
 * outcome from its child widgets and its cancelRequested signal. A parameter table feeds
 * setProgress() and compares the bar's numbers and the labels' texts. The cancel tests need the
 * window shown and exposed before they send clicks or keys. Each case builds its own window, so no
 * figures or cancelled state pass to the next.
 */
#include "video/exportprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The window and its parts, found by their names.
struct Window
{
    // dialog has to be declared first: members are initialised in order, and the lookups below
    // search its children. A name that is not found gives null, which the title test asserts
    // against.
    ExportProgress dialog{"/home/someone/renders/final cut.mp4"};
    QProgressBar *bar = dialog.findChild<QProgressBar *>("progressBar");
    QLabel *framesPerSecond = dialog.findChild<QLabel *>("framesPerSecondLabel");
    QLabel *elapsed = dialog.findChild<QLabel *>("elapsedLabel");
    QLabel *left = dialog.findChild<QLabel *>("leftLabel");
    QPushButton *cancel = dialog.findChild<QPushButton *>("cancelButton");
};

TEST(ExportProgressTest, TitleNamesTheFileOnly)
{
    Window window;
    EXPECT_EQ(window.dialog.windowTitle(), "Exporting final cut.mp4");
    ASSERT_TRUE(window.bar && window.framesPerSecond && window.elapsed && window.left && window.cancel);
}

struct Progress
{
    int written, total;
    double elapsed;
    const char *framesPerSecond, *elapsedText, *leftText;
};

std::ostream &operator<<(std::ostream &out, const Progress &p)
{
    return out << p.written << " of " << p.total << " after " << p.elapsed << " s";
}

class ExportProgressFigures : public testing::TestWithParam<Progress>
{
};

TEST_P(ExportProgressFigures, ShowTheCallersProgress)
{
    const Progress p = GetParam();
    Window window;
    window.dialog.setProgress(p.written, p.total, p.elapsed);
    EXPECT_EQ(window.bar->maximum(), p.total);
    EXPECT_EQ(window.bar->value(), p.written);
    EXPECT_EQ(window.framesPerSecond->text(), p.framesPerSecond);
    EXPECT_EQ(window.elapsed->text(), p.elapsedText);
    EXPECT_EQ(window.left->text(), p.leftText);
}

INSTANTIATE_TEST_SUITE_P(Table, ExportProgressFigures,
                         testing::Values(
                             // Before the first frame: nothing to divide by.
                             Progress{0, 600, 0.0, "–", "0:00", "–"}, Progress{0, 600, 2.5, "–", "0:03", "–"},
                             Progress{120, 600, 4.0, "30.0", "0:04", "0:16"},
                             Progress{600, 600, 20.0, "30.0", "0:20", "0:00"},
                             Progress{1, 3, 0.3, "3.3", "0:00", "0:01"},
                             // A long 4K export: hours, and minutes under ten get their zero.
                             Progress{90, 216000, 3.0, "30.0", "0:03", "1:59:57"},
                             Progress{36000, 72000, 3725.0, "9.7", "1:02:05", "1:02:05"}),
                         [](const testing::TestParamInfo<Progress> &info) {
                             const Progress &p = info.param;
                             // Test names may hold only letters, digits and underscores, hence
                             // milliseconds without a decimal point; the time also keeps the two
                             // rows of 0 of 600 apart.
                             return std::to_string(p.written) + "Of" + std::to_string(p.total) + "After" +
                                    std::to_string(std::lround(p.elapsed * 1000)) + "ms";
                         });

// Each way of asking for the end, done first; then every way again: one request only.
struct Way
{
    const char *name;
    std::function<void(Window &)> ask;
};

const Way Ways[] = {
    {"CancelButton", [](Window &w) { QTest::mouseClick(w.cancel, Qt::LeftButton); }},
    {"Escape", [](Window &w) { QTest::keyClick(&w.dialog, Qt::Key_Escape); }},
    {"Close", [](Window &w) { w.dialog.close(); }},
};

TEST(ExportProgressTest, EveryWayToCancelAsksOnce)
{
    for (const Way &way : Ways) {
        SCOPED_TRACE(way.name);
        Window window;
        window.dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.dialog));
        QSignalSpy cancelled(&window.dialog, &ExportProgress::cancelRequested);
        way.ask(window);
        EXPECT_EQ(cancelled.count(), 1);
        EXPECT_FALSE(window.cancel->isEnabled());
        // A way may have hidden the window, so it is shown again before the repeats, which include
        // the way already used.
        window.dialog.show();
        for (const Way &again : Ways)
            again.ask(window);
        EXPECT_EQ(cancelled.count(), 1);
    }
}

TEST(ExportProgressTest, EscapeKeepsTheWindowUntilTheExportEnds)
{
    Window window;
    window.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.dialog));
    QTest::keyClick(&window.dialog, Qt::Key_Escape);
    EXPECT_TRUE(window.dialog.isVisible());
}

} // namespace
