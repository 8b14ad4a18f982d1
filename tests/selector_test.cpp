/*
 * Drives the launcher's dialog through its real widgets and compares what it shows, what Start
 * emits and what it leaves in QSettings with what each case expects. A Launcher holds one Selector
 * with pointers to its widgets; the fixture sets the resource folder and empties the settings
 * before a test, and whatever a test plants in the settings has to be there before the Launcher is
 * built. File dialogs and message boxes are answered by a DialogAnswer made before the call that
 * opens them. The functions that compute size lists and file names are checked by tables without a
 * dialog. SDL's video subsystem is one for the whole process, so a test that needs another screen
 * moves it to a second X server and back again.
 */
#include "launcher/selector.h"
#include "video/exportformat.h"

#include "common/production.h"
#include "common/resourcedirectory.h"
#include "support/dialoganswer.h"
#include "support/testenvironment.h"
#include "support/xvfbserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every test needs SDL's video subsystem, as the program's entry point provides it, and
// the settings store of the program's own name.
class SdlVideo : public testing::Environment
{
public:
    void SetUp() override
    {
        // A QSettings made without arguments finds its store through the application's name, so
        // the name has to be set before any test makes one.
        QCoreApplication::setApplicationName("morvelin");
        // The widget-based save dialog is one the test can find and answer.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // SDL_Init returns 0 on success. A fatal failure here keeps googletest from running the
        // tests, which would otherwise each fail for want of a display mode list.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

// The variable exists for its initialiser, which registers the environment before the tests are
// run. googletest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment *const sdlVideo = testing::AddGlobalTestEnvironment(new SdlVideo);

// The three radio buttons as values, so that changes of mode can be tabulated; Launcher::button()
// turns one back into its widget, Release being the one named compo.
enum class Mode { Release, Debug, Video };

// The text becomes part of test names, which googletest limits to letters, digits and underscores.
// The question mark after the switch is reached by no enumerator.
const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Release:
        return "Release";
    case Mode::Debug:
        return "Debug";
    case Mode::Video:
        return "Video";
    }
    return "?";
}

// The dialog and its widgets, found by the names the form gives them.
struct Launcher
{
    // The dialog has to stay the first member: members are initialised in the order they are
    // declared, and the pointers below are looked up in it. They point to its children, so they
    // last as long as this object does.
    Selector dialog;
    // findChild() searches the whole tree below the dialog and gives null when no child has both
    // this name and this class.
    QLabel *production = dialog.findChild<QLabel *>("productionLabel");
    QPushButton *openProduction = dialog.findChild<QPushButton *>("openProductionButton");
    QComboBox *resolution = dialog.findChild<QComboBox *>("resolutionComboBox");
    QComboBox *superSampling = dialog.findChild<QComboBox *>("superSamplingComboBox");
    QRadioButton *compo = dialog.findChild<QRadioButton *>("compoRadioButton");
    QRadioButton *debug = dialog.findChild<QRadioButton *>("debugRadioButton");
    QRadioButton *video = dialog.findChild<QRadioButton *>("videoRadioButton");
    QCheckBox *windowed = dialog.findChild<QCheckBox *>("windowedCheckbox");
    QCheckBox *mute = dialog.findChild<QCheckBox *>("muteCheckbox");
    QCheckBox *loop = dialog.findChild<QCheckBox *>("loopCheckbox");
    QLabel *output = dialog.findChild<QLabel *>("outputLabel");
    QLabel *videoName = dialog.findChild<QLabel *>("videoNameLabel");
    QPushButton *changeOutput = dialog.findChild<QPushButton *>("changeOutputButton");
    QPushButton *start = dialog.findChild<QPushButton *>("startButton");
    QComboBox *renderScale = dialog.findChild<QComboBox *>("renderScaleComboBox");
    QComboBox *syncEditor = dialog.findChild<QComboBox *>("syncEditorComboBox");
    QLineEdit *syncEditorHost = dialog.findChild<QLineEdit *>("syncEditorHostEdit");

    // Whatever is neither Release nor Debug falls to the Video button, so a fourth mode would need
    // a branch here.
    QRadioButton *button(Mode mode) const
    {
        return mode == Mode::Release ? compo : mode == Mode::Debug ? debug : video;
    }
    // isEnabled() is also false while a parent is disabled, so these checks hold whether the
    // launcher disables the boxes themselves or a group around them.
    void expectBoxesEnabled(bool enabled) const
    {
        EXPECT_EQ(windowed->isEnabled(), enabled);
        EXPECT_EQ(mute->isEnabled(), enabled);
        EXPECT_EQ(loop->isEnabled(), enabled);
    }
    void expectOutputEnabled(bool enabled) const
    {
        EXPECT_EQ(output->isEnabled(), enabled);
        EXPECT_EQ(videoName->isEnabled(), enabled);
        EXPECT_EQ(changeOutput->isEnabled(), enabled);
    }
    // Clicks Start and returns the Information it emitted. Exactly one emission is required; with
    // none, the failure is recorded and a default Information comes back, so the caller's own
    // comparisons still run. It cannot be used where Start is meant to be refused.
    Information pressStart() const
    {
        // Made anew for each press, so emissions from earlier presses in the same test are not
        // counted.
        QSignalSpy spy(&dialog, &Selector::startPressed);
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
        return spy.isEmpty() ? Information() : spy.takeFirst().at(0).value<Information>();
    }
};

class SelectorTest : public testing::Test
{
protected:
    // The order matters: ASSERT_TRUE leaves the function when it fails, so clear() is reached only
    // once the settings file is known to lie in the scratch folder.
    void SetUp() override
    {
        // Selector reads its form from the resource folder, so the path is set before any test
        // builds a dialog.
        ResourceDirectory::setPath(MORVELIN_SOURCE_RESOURCES);
        // Every key the launcher writes lands in the test's own settings, never the user's.
        ASSERT_TRUE(QSettings().fileName().startsWith(QString::fromStdString(TestEnvironment::scratch().string())))
            << QSettings().fileName().toStdString();
        // Each test starts from a launcher that remembers nothing.
        QSettings().clear();
    }
    // Keeps a path set by one test from reaching the next; BrokenFormTest, for one, points it at a
    // temporary folder that is deleted along with the fixture.
    void TearDown() override { ResourceDirectory::setPath({}); }
};

TEST_F(SelectorTest, StartsInReleaseMode)
{
    Launcher launcher;
    EXPECT_TRUE(launcher.compo->isChecked());
    EXPECT_FALSE(launcher.debug->isChecked());
    EXPECT_FALSE(launcher.video->isChecked());
    launcher.expectBoxesEnabled(false);
    launcher.expectOutputEnabled(false);
    // Holds on a display that has a 1920x1080 mode; a screen without one is tried separately
    // below.
    EXPECT_EQ(launcher.resolution->currentText(), "1920x1080");
    EXPECT_EQ(launcher.superSampling->currentIndex(), 0);
    EXPECT_TRUE(launcher.resolution->isEnabled());
    EXPECT_TRUE(launcher.superSampling->isEnabled());
}

// Item i stands for a grid of i + 1 by i + 1 samples, so the items carry 1, 4, 9, 16 and so on.
// Other tests lean on this when they pick an index and expect a count, as with index 3 and 16.
TEST_F(SelectorTest, SuperSamplingItemsCarrySquareSampleCounts)
{
    Launcher launcher;
    // With a single item the loop would only see 1 = 1 * 1, which a plain count would satisfy too.
    ASSERT_GE(launcher.superSampling->count(), 2);
    for (int i = 0; i < launcher.superSampling->count(); ++i)
        EXPECT_EQ(launcher.superSampling->itemData(i).toInt(), (i + 1) * (i + 1)) << "item " << i;
}

// One change of mode, from every mode to every other, with the three boxes ticked in a
// given pattern just before the change.
struct Transition
{
    Mode from;
    Mode to;
    // The ticks are set after entering the first mode and before changing to the second, so they
    // are not necessarily what the first mode itself would leave.
    bool windowed, mute, loop;
};

// googletest finds this operator for a failing parameter and prints, for example, "Video->Debug
// with windowed 0, mute 1, loop 1" in place of the struct's bytes.
std::ostream &operator<<(std::ostream &out, const Transition &t)
{
    return out << modeName(t.from) << "->" << modeName(t.to) << " with windowed " << t.windowed << ", mute "
               << t.mute << ", loop " << t.loop;
}

class ModeTransitionTest : public SelectorTest, public testing::WithParamInterface<Transition>
{
};

// Enters the first mode, overwrites its ticks with the given pattern, changes mode and then checks
// what the second mode keeps, clears or forces.
TEST_P(ModeTransitionTest, LeavesTheWidgetsInTheNewModesState)
{
    const Transition t = GetParam();
    Launcher launcher;
    launcher.button(t.from)->click();
    ASSERT_TRUE(launcher.button(t.from)->isChecked());
    // setChecked() works on disabled boxes as well, whereas a click would be ignored. The pattern
    // therefore takes hold even when the starting mode is Release or Video.
    launcher.windowed->setChecked(t.windowed);
    launcher.mute->setChecked(t.mute);
    launcher.loop->setChecked(t.loop);
    // An index other than 0, so that a mode that resets the choice can be told from one that keeps
    // it.
    launcher.superSampling->setCurrentIndex(2);

    launcher.button(t.to)->click();

    EXPECT_TRUE(launcher.button(t.to)->isChecked());
    EXPECT_FALSE(launcher.button(t.from)->isChecked());
    switch (t.to) {
    // Release forces everything back: the boxes are cleared as well as disabled, and super
    // sampling returns to its first item.
    case Mode::Release:
        launcher.expectBoxesEnabled(false);
        launcher.expectOutputEnabled(false);
        EXPECT_FALSE(launcher.windowed->isChecked());
        EXPECT_FALSE(launcher.mute->isChecked());
        EXPECT_FALSE(launcher.loop->isChecked());
        EXPECT_EQ(launcher.superSampling->currentIndex(), 0);
        EXPECT_EQ(launcher.resolution->currentText(), "1920x1080");
        break;
    // Debug takes the boxes as it finds them. Coming from Video with Windowed unticked by the
    // pattern, it stays unticked, since Debug neither sets nor clears it.
    case Mode::Debug:
        launcher.expectBoxesEnabled(true);
        launcher.expectOutputEnabled(false);
        EXPECT_EQ(launcher.windowed->isChecked(), t.windowed);
        EXPECT_EQ(launcher.mute->isChecked(), t.mute);
        EXPECT_EQ(launcher.loop->isChecked(), t.loop);
        EXPECT_EQ(launcher.superSampling->currentIndex(), 2);
        break;
    // Video ticks Windowed whatever the pattern was, but carries Mute and Loop over although the
    // user cannot change them there.
    case Mode::Video:
        launcher.expectBoxesEnabled(false);
        launcher.expectOutputEnabled(true);
        EXPECT_TRUE(launcher.windowed->isChecked());
        EXPECT_EQ(launcher.mute->isChecked(), t.mute);
        EXPECT_EQ(launcher.loop->isChecked(), t.loop);
        EXPECT_EQ(launcher.superSampling->currentIndex(), 2);
        break;
    }
    EXPECT_TRUE(launcher.resolution->isEnabled());
    EXPECT_TRUE(launcher.superSampling->isEnabled());
}

// Six ordered pairs of different modes with two patterns each make twelve cases. The second
// pattern is the opposite of the first, so each box is seen both ticked and unticked in every
// pair.
std::vector<Transition> everyTransition()
{
    std::vector<Transition> transitions;
    for (Mode from : {Mode::Release, Mode::Debug, Mode::Video})
        for (Mode to : {Mode::Release, Mode::Debug, Mode::Video})
            if (from != to) {
                transitions.push_back({from, to, false, true, true});
                transitions.push_back({from, to, true, false, false});
            }
    return transitions;
}

INSTANTIATE_TEST_SUITE_P(EveryPair, ModeTransitionTest, testing::ValuesIn(everyTransition()),
                         [](const testing::TestParamInfo<Transition> &info) {
                             const Transition &t = info.param;
                             // Starting from a std::string makes the plus signs join text, as
                             // adding two character pointers would not compile. The two patterns
                             // end in MutedLooping and Windowed, which keeps the names unique
                             // within a pair.
                             return std::string(modeName(t.from)) + "To" + modeName(t.to) +
                                    (t.windowed ? "Windowed" : "") + (t.mute ? "Muted" : "") +
                                    (t.loop ? "Looping" : "");
                         });

// What Start hands on in each mode after the user has set things up.
struct StartCase
{
    const char *name;
    // Runs on a freshly built Launcher, which starts in Release because the fixture has cleared
    // the settings.
    std::function<void(Launcher &)> setUp;
    // The constructor's three flags are windowed, mute and loop, in that order, followed by the
    // mode, the number of samples and the output file.
    Information expected;
};

class StartTest : public SelectorTest, public testing::WithParamInterface<StartCase>
{
};

// Presses Start after the case's steps and compares the fields one by one, so a failure names the
// field that differs. Production, render scale and sync editor are not compared here; they have
// tests of their own.
TEST_P(StartTest, EmitsTheWidgetsState)
{
    Launcher launcher;
    GetParam().setUp(launcher);
    const Information got = launcher.pressStart();
    const Information &expected = GetParam().expected;
    EXPECT_EQ(got.resolution(), expected.resolution());
    EXPECT_EQ(got.windowed(), expected.windowed());
    EXPECT_EQ(got.mute(), expected.mute());
    EXPECT_EQ(got.loop(), expected.loop());
    EXPECT_EQ(got.playerType(), expected.playerType());
    EXPECT_EQ(got.superSampling(), expected.superSampling());
    EXPECT_EQ(got.outputFile(), expected.outputFile());
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, StartTest,
    testing::Values(
        StartCase{"ReleaseAsBuilt", [](Launcher &) {},
                  Information({1920, 1080}, false, false, false, PlayerType::Release, 1, "morvelin-by-pallisto.mp4")},
        // The boxes are disabled in Release, but the user left them ticked in Debug.
        StartCase{"ReleaseAfterDebugWithEverythingTicked",
                  [](Launcher &l) {
                      // Debug has to come first, because clicks on the boxes do nothing while they
                      // are disabled. Super sampling is chosen after the return to Release, which
                      // resets it; index 3 then gives the 16 samples expected.
                      l.debug->click();
                      l.windowed->click();
                      l.mute->click();
                      l.loop->click();
                      l.compo->click();
                      l.superSampling->setCurrentIndex(3);
                  },
                  Information({1920, 1080}, false, false, false, PlayerType::Release, 16, "morvelin-by-pallisto.mp4")},
        StartCase{"Debug",
                  [](Launcher &l) {
                      // No size is picked, so the expected 1280x720 is Debug's own default. On a
                      // 1920x1080 desktop three quarters is 1440x810, and 1280x720 is the largest
                      // window offered that fits. Index 1 stands for 4 samples.
                      l.debug->click();
                      l.windowed->click();
                      l.loop->click();
                      l.superSampling->setCurrentIndex(1);
                  },
                  Information({1280, 720}, true, false, true, PlayerType::Debug, 4, "morvelin-by-pallisto.mp4")},
        StartCase{"VideoCarriesMuteAndLoopFromDebug",
                  [](Launcher &l) {
                      // Mute and Loop are ticked while Debug still has them enabled. Windowed is
                      // never clicked: the true expected for it comes from the change to Video.
                      l.debug->click();
                      l.mute->click();
                      l.loop->click();
                      l.video->click();
                      l.superSampling->setCurrentIndex(2);
                  },
                  Information({1920, 1080}, true, true, true, PlayerType::Video, 9, "morvelin-by-pallisto.mp4")},
        StartCase{"VideoAtAnExportSize",
                  [](Launcher &l) {
                      // The mode changes before the lookup because 3840x2160 is an export size, on
                      // Video's list for any display, while the display's own modes need not
                      // include it.
                      l.video->click();
                      l.resolution->setCurrentIndex(l.resolution->findText("3840x2160"));
                  },
                  Information({3840, 2160}, true, false, false, PlayerType::Video, 1, "morvelin-by-pallisto.mp4")}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// Works the dialog by keyboard alone: mnemonics for the modes, options and lists, arrows within a
// list and Return for Start. It breaks when a mnemonic in the form changes or two of them collide.
TEST_F(SelectorTest, KeyboardReachesModesOptionsAndStart)
{
    Launcher launcher;
    launcher.dialog.show();
    launcher.dialog.activateWindow();
    // Focus and mnemonics only work in the active window, and activation is up to the window
    // system, so it has to be waited for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher.dialog));
    // The focus starts on the modes, not on a push button that Return would press.
    EXPECT_EQ(QApplication::focusWidget(), launcher.compo);
    QSignalSpy started(&launcher.dialog, &Selector::startPressed);
    // A button's mnemonic animates a click, which lands a moment later.
    const auto press = [&](Qt::Key key, QAbstractButton *button) {
        // The state before the key is kept so that the wait ends when it flips. Pressing the key
        // of a radio button that is already checked would flip nothing and time out, so each call
        // must aim at a button that will change.
        const bool before = button->isChecked();
        QTest::keyClick(&launcher.dialog, key, Qt::AltModifier);
        return QTest::qWaitFor([&] { return button->isChecked() != before; });
    };

    ASSERT_TRUE(press(Qt::Key_D, launcher.debug));
    // Comes after Debug, since Mute is disabled in Release and its mnemonic would have no effect.
    ASSERT_TRUE(press(Qt::Key_M, launcher.mute));
    QTest::keyClick(&launcher.dialog, Qt::Key_U, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), launcher.superSampling);
    // One step down from the first item, which is the second one with its 4 samples, as checked on
    // what Start emits.
    QTest::keyClick(launcher.superSampling, Qt::Key_Down);
    // Return reaches the default button, Start, from anywhere in the dialog.
    QTest::keyClick(launcher.superSampling, Qt::Key_Return);

    ASSERT_EQ(started.count(), 1);
    const auto information = started.takeFirst().at(0).value<Information>();
    EXPECT_EQ(information.playerType(), PlayerType::Debug);
    EXPECT_TRUE(information.mute());
    EXPECT_EQ(information.superSampling(), 4);

    // Passing through Video does not clear Mute, but Release does; that is why the box is looked
    // at only after both changes.
    EXPECT_TRUE(press(Qt::Key_V, launcher.video));
    EXPECT_TRUE(press(Qt::Key_R, launcher.compo));
    EXPECT_FALSE(launcher.mute->isChecked());

    // Resolution keeps Alt+O; the production's button has Alt+P.
    QTest::keyClick(&launcher.dialog, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), launcher.resolution);
    // The mnemonic's click lands a moment after the key, so the dialog is not yet open when
    // keyClick() returns. This is why the answer is waited for here, where other tests merely ask
    // whether it was given.
    DialogAnswer answer("the production dialog", [](QFileDialog *dialog) { dialog->reject(); });
    QTest::keyClick(&launcher.dialog, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(answer.wait());
}

// Closing through the window or with Escape asks for the program's end.
TEST_F(SelectorTest, ClosingEmitsStopped)
{
    // Each way of closing gets a launcher of its own, since the first one is closed by the time
    // the second is tried.
    for (const bool escape : {false, true}) {
        Launcher launcher;
        QSignalSpy stopped(&launcher.dialog, &Selector::stopped);
        launcher.dialog.show();
        if (escape)
            QTest::keyClick(&launcher.dialog, Qt::Key_Escape);
        else
            launcher.dialog.close();
        // Exactly one: Escape and close() may take different paths through the dialog, and neither
        // may report the end twice.
        EXPECT_EQ(stopped.count(), 1) << (escape ? "Escape" : "close");
        EXPECT_FALSE(launcher.dialog.isVisible());
    }
}

// Picks a file (or a folder, in a folder dialog) in an open file dialog as a person would:
// its folder, then its name typed in.
// selectFile() leaves the name field alone once the field has the focus, which a shown
// dialog gives it whenever the window system activates it; the dialog then accepts the
// folder, which only opens it.
void typeFileName(QFileDialog *dialog, const QString &path)
{
    // The path is split into its parent and its last part, so a folder works like a file: for a
    // production folder the dialog stands in the parent and the folder's own name is typed.
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    // This is the object name inside Qt's own widget dialog, which exists only because native
    // dialogs are switched off in SdlVideo. A failed assertion leaves this function alone; the
    // caller goes on to accept the dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << "the file dialog has no name field";
    name->setText(file.fileName());
}

TEST_F(SelectorTest, SaveDialogSetsTheLabelAndRemembersTheDirectory)
{
    Launcher launcher;
    // The button that opens the save dialog is enabled only in Video, so a click on it would
    // otherwise be lost.
    launcher.video->click();
    const QString folder = QString::fromStdString((TestEnvironment::scratch() / "renders").string());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString chosen = folder + "/clip";

    QString caption, startDirectory;
    QStringList filters;
    {
        // The lambda runs while the dialog is open and reads its state before typing, because
        // typeFileName() changes the directory. The captured values are checked after the click,
        // which relies on the click not returning until the dialog has closed.
        const DialogAnswer answer("the save dialog", [&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            startDirectory = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            typeFileName(dialog, chosen);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog keeps its override protected
        });
        QTest::mouseClick(launcher.changeOutput, Qt::LeftButton);
        ASSERT_TRUE(answer.answered());
    }

    EXPECT_EQ(caption, "Render video to...");
    // Nothing is remembered yet, as the fixture cleared the settings, so the dialog falls back to
    // the home folder.
    EXPECT_EQ(startDirectory, QDir::homePath());
    // One file type per export format, after all of them.
    EXPECT_EQ(filters, QString::fromStdString(ExportFormat::fileDialogFilters()).split(";;"));
    // One entry for all formats together and one for each of five formats. The WebM part below
    // picks entry 4, so both the number and the order matter to this test.
    ASSERT_EQ(filters.size(), 6);
    // A name without a format's extension gets the one of the type picked, MP4 for all.
    EXPECT_EQ(launcher.output->text(), chosen + ".mp4");
    EXPECT_EQ(launcher.dialog.outputFile(), chosen + ".mp4");
    // What is remembered is the folder, not the file, so the next video starts in the same place
    // under a name of its own.
    EXPECT_EQ(QSettings().value("save_path").toString(), folder);
    // The label only shows the file: what it says is not what Start hands on.
    launcher.output->setText("…/clip");
    EXPECT_EQ(launcher.pressStart().outputFile(), chosen + ".mp4");

    // The WebM type picked, the same name is a WebM file.
    {
        const DialogAnswer answer("the save dialog", [&](QFileDialog *dialog) {
            dialog->selectNameFilter(filters[4]);
            typeFileName(dialog, chosen);
            static_cast<QDialog *>(dialog)->accept();
        });
        // Called directly rather than through the button; the dialog and what follows from it are
        // the same.
        launcher.dialog.changeOutput();
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(launcher.dialog.outputFile(), chosen + ".webm");

    // The next dialog opens where the last file went; cancelling it changes nothing.
    {
        const DialogAnswer answer("the save dialog", [&](QFileDialog *dialog) {
            startDirectory = dialog->directory().absolutePath();
            dialog->reject();
        });
        launcher.dialog.changeOutput();
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(startDirectory, folder);
    // The earlier choice has to survive the cancelled dialog, extension included, and not fall
    // back to the proposed name.
    EXPECT_EQ(launcher.dialog.outputFile(), chosen + ".webm");
    EXPECT_EQ(QSettings().value("save_path").toString(), folder);
}

TEST_F(SelectorTest, CancelledSaveDialogLeavesAnUnsetPathUnset)
{
    Launcher launcher;
    // The name proposed before any choice; cancelling has to leave both the label and the output
    // file at it.
    const QString before = launcher.output->text();
    const DialogAnswer answer("the save dialog", [](QFileDialog *dialog) { dialog->reject(); });
    launcher.dialog.changeOutput();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(launcher.output->text(), before);
    EXPECT_EQ(launcher.dialog.outputFile(), before);
    // The key must be absent altogether: cancelling may not even store an empty path.
    EXPECT_FALSE(QSettings().contains("save_path"));
}

// fromStdString() reads its input as UTF-8, which matches the path's bytes where file names are
// UTF-8. The production folders with accented names depend on it.
QString pathText(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// A folder made afresh in the scratch folder, holding the given files. They are empty: the
// launcher only asks whether they are there.
std::filesystem::path scratchFolder(const std::string &name, const std::vector<std::string> &files)
{
    // Several tests use the same folder names, so an earlier folder is removed first and its files
    // cannot leak into this one. Removing a folder that is not there is no error.
    const auto folder = TestEnvironment::scratch() / "productions" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Each unnamed stream creates its file on opening and closes it at the end of the statement.
    for (const auto &file : files)
        std::ofstream{folder / file};
    return folder;
}

// A production folder with spaces and letters beyond ASCII in its name.
std::filesystem::path playableFolder()
{
    // Every call clears and refills the same folder and returns the same path, so a test that
    // needs two productions at once takes the second from scratchFolder() under another name. The
    // folder's name doubles as the title the launcher shows.
    return scratchFolder("Démo två", {"graphics.frag", "track.wav"});
}

// Chooses the folder in the production dialog the launcher opens.
void chooseProduction(Selector &selector, const std::filesystem::path &folder)
{
    // Answers only the folder dialog. When the folder is going to be refused, the caller must have
    // an answer for the message box ready beforehand, because the box opens before
    // openProduction() returns.
    const DialogAnswer answer("the production dialog", [&](QFileDialog *dialog) {
        typeFileName(dialog, pathText(folder));
        static_cast<QDialog *>(dialog)->accept();
    });
    selector.openProduction();
    ASSERT_TRUE(answer.answered());
}

// Checks the four places a production shows: the dialog's own value, the label, its tooltip with
// the full path, and what Start emits. It presses Start, so it needs a state in which Start is
// accepted.
void expectProduction(const Launcher &launcher, const std::filesystem::path &folder)
{
    EXPECT_EQ(launcher.dialog.production(), folder);
    EXPECT_EQ(launcher.production->text(), QString::fromStdString(Production(folder).title()));
    EXPECT_EQ(launcher.production->toolTip(), pathText(folder));
    EXPECT_EQ(launcher.pressStart().production(), folder);
}

TEST_F(SelectorTest, OpensOnTheCurrentProduction)
{
    Launcher launcher;
    expectProduction(launcher, Production::installed().folder());
    // expectProduction() takes the title from Production itself and would agree with a wrong one,
    // so the text is also spelled out here.
    EXPECT_EQ(launcher.production->text(), "Morvelin by Pallisto");
    // The ampersand marks the P as the mnemonic, the Alt+P that the keyboard test relies on.
    EXPECT_EQ(launcher.openProduction->text(), "Open &production…");
}

TEST_F(SelectorTest, OpenedProductionIsShownStartedAndRemembered)
{
    Launcher launcher;
    const auto folder = playableFolder();
    QString caption, startDirectory;
    {
        const DialogAnswer answer("the production dialog", [&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            startDirectory = dialog->directory().absolutePath();
            typeFileName(dialog, pathText(folder));
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(launcher.openProduction, Qt::LeftButton);
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(caption, "Open production…");
    // The installed production lies in the program's own folder (the build's): no start for a search.
    EXPECT_EQ(startDirectory, QDir::homePath());
    // Spelled out, so that letters beyond ASCII are seen to survive the way from the folder's name
    // to the label.
    EXPECT_EQ(launcher.production->text(), "Démo två");
    expectProduction(launcher, folder);
    EXPECT_EQ(QSettings().value("production_path").toString(), pathText(folder));

    // The next dialog starts beside it, and the next launcher opens on it.
    {
        const DialogAnswer answer("the production dialog", [&](QFileDialog *dialog) {
            startDirectory = dialog->directory().absolutePath();
            dialog->reject();
        });
        launcher.dialog.openProduction();
        ASSERT_TRUE(answer.answered());
    }
    // The parent, not the production itself: the folders beside it are what one would pick from.
    EXPECT_EQ(startDirectory, pathText(folder.parent_path()));
    // Built while the first launcher still exists, so the path has to be in the settings as soon
    // as the folder is opened and not only when a launcher goes away.
    Launcher next;
    expectProduction(next, folder);
}

TEST_F(SelectorTest, CancelledProductionDialogChangesNothing)
{
    Launcher launcher;
    const DialogAnswer answer("the production dialog", [](QFileDialog *dialog) { dialog->reject(); });
    launcher.dialog.openProduction();
    ASSERT_TRUE(answer.answered());
    expectProduction(launcher, Production::installed().folder());
    EXPECT_FALSE(QSettings().contains("production_path"));
}

// Refusing a folder has three parts: a warning that names the folder and the reason, the previous
// production still in place, and the remembered path unchanged.
TEST_F(SelectorTest, FolderThatCannotPlayIsRefused)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> files;
        // Phrases the message must contain and phrases it must not.
        std::vector<std::string> said, unsaid;
    };
    // Both folders lack a shader, the second although it holds a file called shader.frag, a name
    // that does not count. The first has no music either, but that is no ground for refusal, so
    // the message may not mention it.
    const Case cases[] = {
        {"Tom mapp é", {}, {"no shader (graphics.frag or passes.ini)"}, {"music"}},
        {"Bara musik ü", {"track.ogg", "shader.frag"}, {"no shader (graphics.frag or passes.ini)"}, {"music"}},
    };
    Launcher launcher;
    // A production other than the installed one, so that keeping it can be told from falling back
    // to the default.
    const auto previous = playableFolder();
    chooseProduction(launcher.dialog, previous);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = scratchFolder(c.name, c.files);
        QString title, text;
        // Starts at a value the test does not expect, so a box that never appeared cannot pass for
        // a warning.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        {
            // Two answers are pending at once, this one for a QMessageBox and the one inside
            // chooseProduction() for the QFileDialog. This one is made first because the box opens
            // while openProduction() is still running.
            const DialogAnswer refusal("the refusal", [&](QMessageBox *box) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                box->button(QMessageBox::Ok)->click();
            });
            chooseProduction(launcher.dialog, folder);
            ASSERT_TRUE(refusal.answered());
        }
        EXPECT_EQ(title, "Morvelin");
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_TRUE(text.contains(pathText(folder))) << text.toStdString();
        for (const auto &phrase : c.said)
            EXPECT_TRUE(text.contains(QString::fromStdString(phrase))) << text.toStdString();
        for (const auto &phrase : c.unsaid)
            EXPECT_FALSE(text.contains(QString::fromStdString(phrase))) << text.toStdString();

        expectProduction(launcher, previous);
        EXPECT_EQ(QSettings().value("production_path").toString(), pathText(previous));
    }
}

// A production without music runs on a clock of its own: the launcher opens it, and
// opens on it next time, like any other.
TEST_F(SelectorTest, FolderWithoutMusicIsOpened)
{
    const auto folder = scratchFolder("Utan musik", {"graphics.frag"});
    {
        // The scope ends the first launcher before the next one is built, as between two runs of
        // the program.
        Launcher launcher;
        chooseProduction(launcher.dialog, folder);
        expectProduction(launcher, folder);
        EXPECT_EQ(QSettings().value("production_path").toString(), pathText(folder));
    }
    Launcher next;
    expectProduction(next, folder);
}

// A remembered folder is opened only while it can still play.
TEST_F(SelectorTest, RememberedProductionThatCannotPlayGivesWayToTheCurrentOne)
{
    const auto deleted = playableFolder();
    std::filesystem::remove_all(deleted);
    const auto shaderless = scratchFolder("Utan shader", {"track.ogg"});
    // The path of the shader itself, not of its folder: the path exists and its parent could play,
    // but a production has to be a folder.
    const auto file = scratchFolder("Fil", {"graphics.frag"}) / "graphics.frag";
    for (const auto &remembered : {deleted, shaderless, file}) {
        SCOPED_TRACE(remembered);
        // Written straight into the settings, since opening any of these in the dialog would be
        // refused, and before the launcher is built, which reads the setting at that point.
        QSettings().setValue("production_path", pathText(remembered));
        Launcher launcher;
        expectProduction(launcher, Production::installed().folder());
    }
}

// The command line's production, set by the shell after construction, wins over the
// remembered one for this run only.
TEST_F(SelectorTest, SetProductionWinsForThisRunWithoutBeingRemembered)
{
    const auto remembered = playableFolder();
    QSettings().setValue("production_path", pathText(remembered));
    const auto given = scratchFolder("Given here", {"graphics.frag", "track.ogg"});
    Launcher launcher;
    // Checked before the override, so that the later result is known to come from setProduction()
    // and not from the settings having been ignored.
    expectProduction(launcher, remembered);
    launcher.dialog.setProduction(given);
    expectProduction(launcher, given);
    // The setting still names the other folder, so the next run without a production of its own
    // returns to it.
    EXPECT_EQ(QSettings().value("production_path").toString(), pathText(remembered));
}

// A broken copy of the form in a resource folder of its own.
class BrokenFormTest : public SelectorTest, public testing::WithParamInterface<const char *>
{
protected:
    // The base version has to run first: it points the resources at the source folder, and calling
    // it afterwards would undo the temporary path set here.
    void SetUp() override
    {
        SelectorTest::SetUp();
        ASSERT_TRUE(_folder.isValid());
        ResourceDirectory::setPath(_folder.path().toStdString());
        // Only the path is worked out; no file is written. The missing form test depends on that,
        // and the other one writes its altered copy to this place.
        _form = _folder.filePath("selector.ui").toStdString();
    }

    // The folder and its contents are deleted with the fixture, after TearDown() has already
    // turned the resource path away from it.
    QTemporaryDir _folder;
    std::string _form;
};

// A plain test on a parameterised fixture: it runs once and has no parameter, so it must not call
// GetParam().
TEST_F(BrokenFormTest, MissingFormIsNamed)
{
    try {
        Selector selector;
        // FAIL() leaves the test, so it is reached only when the constructor did not throw. An
        // exception of a type other than std::runtime_error is not caught here and fails the test
        // too.
        FAIL() << "no error for a missing form";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(_form), std::string::npos) << error.what();
    }
}

// Copies the real form with one widget renamed and expects the constructor to throw, naming both
// the form's path and the widget it could not find.
TEST_P(BrokenFormTest, MissingWidgetIsNamed)
{
    const std::string widget = GetParam();
    QFile original(QString::fromStdString(std::string(MORVELIN_SOURCE_RESOURCES) + "/selector.ui"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray form = original.readAll();
    // The attribute is matched with its quotes, so a name that is only part of a longer one is not
    // touched.
    const QByteArray name = QByteArray("name=\"") + widget.c_str() + "\"";
    // One match means the replacement renames one widget and nothing else. A name in the list
    // below that is no longer in the form also fails here, not later with a puzzling message.
    ASSERT_EQ(form.count(name), 1);
    form.replace(name, "name=\"renamedWidget\"");
    QFile broken(QString::fromStdString(_form));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(form);
    // Closing writes out what is still buffered; the constructor below opens the same file and
    // needs all of it.
    broken.close();

    try {
        Selector selector;
        FAIL() << "no error for a form without " << widget;
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(_form), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + widget + "\""), std::string::npos) << message;
    }
}

// The widgets Launcher looks up, and debugGroupBox besides. A widget the dialog comes to depend on
// should be added here, so that its absence is reported by name.
INSTANTIATE_TEST_SUITE_P(EveryNamedWidget, BrokenFormTest,
                         testing::Values("resolutionComboBox", "superSamplingComboBox", "compoRadioButton",
                                         "debugRadioButton", "videoRadioButton", "windowedCheckbox",
                                         "muteCheckbox", "loopCheckbox", "outputLabel", "videoNameLabel",
                                         "changeOutputButton", "startButton", "productionLabel",
                                         "openProductionButton", "debugGroupBox", "renderScaleComboBox",
                                         "syncEditorComboBox", "syncEditorHostEdit"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// Puts size and rate first, while SDL's struct begins with the format. The default format counts
// as 24 bits per pixel in SDL's reckoning, although it takes up 32, which is why the tables ask
// for a depth of 24.
SDL_DisplayMode mode(int w, int h, int refreshRate, Uint32 format = SDL_PIXELFORMAT_RGB888)
{
    return SDL_DisplayMode{format, w, h, refreshRate, nullptr};
}

struct SizesCase
{
    const char *name;
    std::vector<SDL_DisplayMode> modes;
    // Modes of any other depth are to be left out of the result.
    int bitsPerPixel;
    std::vector<Information::Resolution> expected;
};

class DistinctSizesTest : public testing::TestWithParam<SizesCase>
{
};

TEST_P(DistinctSizesTest, ListsEachSizeOfTheDepthOnceInOrder)
{
    EXPECT_EQ(Selector::distinctSizes(GetParam().modes, GetParam().bitsPerPixel), GetParam().expected);
}

// Six modes that differ only in refresh rate within three sizes become three entries. At a depth
// of 24 the 16-bit RGB565 modes and the 32-bit ARGB2101010 one drop out, leaving 1600x900. In the
// last case the repeats are not neighbours, so comparing each mode only with the one before it
// would list 1920x1080 twice.
INSTANTIATE_TEST_SUITE_P(
    Table, DistinctSizesTest,
    testing::Values(
        SizesCase{"Empty", {}, 24, {}},
        SizesCase{"OneSizePerRefreshRate",
                  {mode(2560, 1440, 144), mode(2560, 1440, 60), mode(1920, 1080, 120), mode(1920, 1080, 60),
                   mode(1920, 1080, 50), mode(1280, 720, 60)},
                  24,
                  {{2560, 1440}, {1920, 1080}, {1280, 720}}},
        SizesCase{"OtherDepthsLeftOut",
                  {mode(1920, 1080, 60, SDL_PIXELFORMAT_RGB565), mode(1600, 900, 60),
                   mode(1280, 720, 60, SDL_PIXELFORMAT_RGB565), mode(1280, 720, 60, SDL_PIXELFORMAT_ARGB2101010)},
                  24,
                  {{1600, 900}}},
        SizesCase{"SameSizeAgainAfterOthersStaysWhereItFirstCame",
                  {mode(1920, 1080, 60), mode(1280, 1024, 75), mode(1920, 1080, 30), mode(1280, 1024, 60)},
                  24,
                  {{1920, 1080}, {1280, 1024}}}),
    [](const testing::TestParamInfo<SizesCase> &info) { return std::string(info.param.name); });

struct VideoSizesCase
{
    const char *name;
    // The display's sizes as distinctSizes() would give them, largest first in these cases.
    std::vector<Information::Resolution> display;
    std::vector<Information::Resolution> expected;
};

class VideoSizesTest : public testing::TestWithParam<VideoSizesCase>
{
};

TEST_P(VideoSizesTest, OffersTheDisplaysEvenSizesAndTheExportSizesOnceLargestFirst)
{
    EXPECT_EQ(Selector::videoSizes(GetParam().display), GetParam().expected);
}

// Without a display the four export sizes remain. With one, its sizes are merged in order rather
// than appended: 1366x768 and 1280x800 land between 1920x1080 and 1280x720, and 3840x2400 comes
// before 3840x2160. A size on both lists appears once.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoSizesTest,
    testing::Values(
        VideoSizesCase{"NoDisplay", {}, {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}}},
        VideoSizesCase{"LaptopBetweenThem",
                       {{1366, 768}, {1280, 800}, {1280, 720}, {1024, 768}, {800, 600}},
                       {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1366, 768}, {1280, 800}, {1280, 720},
                        {1024, 768}, {800, 600}}},
        VideoSizesCase{"EveryExportSizeOnTheDisplayTooListedOnce",
                       {{3840, 2160}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1280, 720}},
                       {{3840, 2160}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1280, 720}}},
        VideoSizesCase{"LargerThanAnyExportSize",
                       {{5120, 2880}, {3840, 2400}, {1920, 1080}},
                       {{5120, 2880}, {3840, 2400}, {3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}}},
        // The encoder's pictures are 4:2:0: a size odd in either direction cannot reach it.
        VideoSizesCase{"OddSizesLeftOut",
                       {{1366, 767}, {1365, 768}, {1024, 768}},
                       {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {1024, 768}}}),
    [](const testing::TestParamInfo<VideoSizesCase> &info) { return std::string(info.param.name); });

// Reads a size list back from the items' data and checks on the way that each text agrees with it.
// Data of another type would come out as 0x0 and fail that comparison.
std::vector<Information::Resolution> listed(const QComboBox *box)
{
    std::vector<Information::Resolution> sizes;
    for (int i = 0; i < box->count(); ++i) {
        const auto size = box->itemData(i).value<Information::Resolution>();
        EXPECT_EQ(box->itemText(i), QString("%1x%2").arg(size.first).arg(size.second));
        sizes.push_back(size);
    }
    return sizes;
}

TEST_F(SelectorTest, ResolutionListIsTheDisplaysModes)
{
    Launcher launcher;
    // Display 0 is asked directly through SDL, so the expected list follows whatever screen the
    // test runs on.
    std::vector<SDL_DisplayMode> modes(SDL_GetNumDisplayModes(0));
    for (int i = 0; i < int(modes.size()); ++i)
        ASSERT_EQ(SDL_GetDisplayMode(0, i, &modes[i]), 0) << SDL_GetError();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    // The desktop's depth decides which modes count. The expected lists come from the static
    // functions, which the tables check by themselves; this test is about the dialog using them.
    const auto sizes = Selector::distinctSizes(modes, SDL_BITSPERPIXEL(desktop.format));

    // Without this, an empty list on both sides would pass for a match.
    ASSERT_GT(sizes.size(), 0u);
    EXPECT_EQ(listed(launcher.resolution), sizes);

    // Video adds the export sizes, and only Video.
    launcher.video->click();
    EXPECT_EQ(listed(launcher.resolution), Selector::videoSizes(sizes));
    EXPECT_EQ(launcher.resolution->currentText(), "1920x1080");
    // A click on the mode already chosen has to change nothing, before the return to Release takes
    // the export sizes away again.
    launcher.video->click();
    launcher.compo->click();
    EXPECT_EQ(listed(launcher.resolution), sizes);
    // Debug adds windows smaller than the display, and only Debug.
    launcher.video->click();
    launcher.debug->click();
    EXPECT_EQ(listed(launcher.resolution), Selector::debugSizes(sizes, {desktop.w, desktop.h}));
}

// An X server of its own with a screen of the given size, for SDL only: Qt stays on its display.
class OtherDisplay
{
public:
    // The screen is given as width, height and depth joined by x. The server is a member and so is
    // already started when the body runs and needs its number.
    explicit OtherDisplay(const QString &screen) : _server({"-nolisten", "tcp", "-screen", "0", screen})
    {
        // Kept so that restore() can put SDL back on the display the other tests use.
        _previous = qgetenv("DISPLAY");
        // SDL looks at DISPLAY when its video subsystem starts, so the subsystem has to be
        // stopped, the variable changed and the subsystem started again, in that order.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        qputenv("DISPLAY", ":" + _server.number());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // The message is taken before restore(), whose own SDL calls could replace the error
            // text. The call to restore() is needed because the destructor does not run for an
            // object whose constructor throws.
            const std::string message = std::string("SDL on the other display: ") + SDL_GetError();
            restore();
            throw std::runtime_error(message);
        }
    }
    // The body runs before the members are destroyed, so SDL has left the second server by the
    // time that server is stopped.
    ~OtherDisplay() { restore(); }

private:
    void restore()
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        qputenv("DISPLAY", _previous);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }

    XvfbServer _server;
    QByteArray _previous;
};

TEST_F(SelectorTest, DisplayWithout1920x1080KeepsItsFirstMode)
{
    // Declared before the launcher, which reads the display modes as it is built, and therefore
    // also destroyed after it.
    OtherDisplay display("1280x1024x24");
    Launcher launcher;
    ASSERT_GE(launcher.resolution->count(), 1);
    EXPECT_EQ(launcher.resolution->findText("1920x1080"), -1);
    EXPECT_EQ(launcher.resolution->currentIndex(), 0);
    EXPECT_EQ(launcher.resolution->currentText(), "1280x1024");

    // A round trip through Debug, whose list and default size differ, has to end on the display's
    // own mode again.
    launcher.debug->click();
    launcher.compo->click();
    EXPECT_EQ(launcher.resolution->currentIndex(), 0);
    EXPECT_EQ(launcher.pressStart().resolution(), Information::Resolution(1280, 1024));
}

// Switching in and out of Video on a small screen: the choice is 1920x1080 where it is
// offered, else the size chosen before where it is still offered, else the first.
TEST_F(SelectorTest, SmallDisplaySwitchingInAndOutOfVideo)
{
    OtherDisplay display("1280x1024x24");
    Launcher launcher;
    launcher.video->click();
    // The four export sizes with the screen's 1280x1024 sorted in among them.
    EXPECT_EQ(listed(launcher.resolution), (std::vector<Information::Resolution>{
                                               {3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 1024}, {1280, 720}}));
    EXPECT_EQ(launcher.resolution->currentText(), "1920x1080");
    EXPECT_EQ(launcher.pressStart().resolution(), Information::Resolution(1920, 1080));

    // A size that Debug does not offer, so it cannot be carried over and the next choice has to
    // come from Debug's own rule.
    launcher.resolution->setCurrentIndex(launcher.resolution->findText("3840x2160"));
    launcher.debug->click();
    EXPECT_EQ(listed(launcher.resolution), (std::vector<Information::Resolution>{
                                               {1280, 1024}, {1280, 720}, {960, 540}, {640, 360}}));
    // Three quarters of 1280x1024 is 960x768. A window 1280 wide does not fit in that, 960x540
    // does, exactly filling the width.
    EXPECT_EQ(launcher.pressStart().resolution(), Information::Resolution(960, 540));

    launcher.video->click();
    // This size is also the display's own, so it survives the change to Release, where 1920x1080
    // is not on the list to take its place.
    launcher.resolution->setCurrentIndex(launcher.resolution->findText("1280x1024"));
    launcher.compo->click();
    EXPECT_EQ(launcher.pressStart().resolution(), Information::Resolution(1280, 1024));
}

// A screen of an odd size: Release and Debug offer it, Video does not.
TEST_F(SelectorTest, OddDisplaySizeNeverReachesTheEncoder)
{
    OtherDisplay display("1365x767x24");
    Launcher launcher;
    // Makes sure the server really gave the odd size; without it the checks below would prove
    // nothing.
    ASSERT_EQ(launcher.resolution->currentText(), "1365x767");
    launcher.video->click();
    EXPECT_EQ(launcher.resolution->findText("1365x767"), -1);
    for (const auto &[width, height] : listed(launcher.resolution))
        EXPECT_TRUE(width % 2 == 0 && height % 2 == 0) << width << "x" << height;
    launcher.debug->click();
    EXPECT_GE(launcher.resolution->findText("1365x767"), 0);
    // Three quarters of 1365x767 is a little under 1024x576, and 960x540 is the largest window
    // offered that fits.
    EXPECT_EQ(launcher.resolution->currentText(), "960x540");
}

// Picks an item of a combo box from the keyboard, as a person would: each key that moves
// the choice is an activation, unlike a choice the program makes.
void choose(QComboBox *box, const QString &text)
{
    // Home goes to the first item and Down moves on until the text matches, for at most as many
    // steps as there are items, so an unknown text ends in the last assertion and not in an
    // endless loop. A disabled box takes no keys, so for Debug's choices the caller has to switch
    // to Debug first.
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
}

TEST_F(SelectorTest, DebugChoicesAreRememberedForTheNextLauncher)
{
    {
        Launcher launcher;
        ASSERT_NE(launcher.renderScale, nullptr);
        ASSERT_NE(launcher.syncEditor, nullptr);
        ASSERT_NE(launcher.syncEditorHost, nullptr);
        launcher.debug->click();
        launcher.windowed->click();
        choose(launcher.resolution, "960x540");
        choose(launcher.renderScale, "1/2");
        choose(launcher.syncEditor, "Another host");
        // Typed after the choice of another host, because the field is disabled until then.
        QTest::keyClicks(launcher.syncEditorHost, "127.0.0.1:4000");
        // Ticked so that the check further down, that Mute comes back unticked, means something.
        launcher.mute->click();
    }
    Launcher next;
    EXPECT_TRUE(next.debug->isChecked());
    EXPECT_TRUE(next.windowed->isChecked());
    EXPECT_TRUE(next.syncEditorHost->isEnabled());
    const Information information = next.pressStart();
    EXPECT_EQ(information.playerType(), PlayerType::Debug);
    EXPECT_TRUE(information.windowed());
    EXPECT_EQ(information.resolution(), Information::Resolution(960, 540));
    EXPECT_EQ(information.renderScale(), 2);
    // The typed text is split at the colon into host and port.
    EXPECT_EQ(information.syncEditor(), (SyncEditorAddress{"127.0.0.1", 4000}));
    // Mute is not among what is remembered.
    EXPECT_FALSE(information.mute());

    // Video is remembered too; Windowed is Video's own there, and back in Debug the size
    // chosen for Debug returns.
    next.video->click();
    // The launcher before it is still alive, so the change to Video must have been stored when it
    // was clicked, not when that dialog is destroyed.
    Launcher third;
    EXPECT_TRUE(third.video->isChecked());
    EXPECT_TRUE(third.windowed->isChecked());
    EXPECT_EQ(third.resolution->currentText(), "1920x1080");
    third.debug->click();
    // Debug's size is remembered apart from Video's: the 1920x1080 shown in between has not
    // replaced it.
    EXPECT_EQ(third.resolution->currentText(), "960x540");
}

// The render scale's items carry the divisor Start hands on, and the choice is Debug's alone.
TEST_F(SelectorTest, RenderScaleItemsCarryTheirDivisor)
{
    Launcher launcher;
    ASSERT_NE(launcher.renderScale, nullptr);
    EXPECT_FALSE(launcher.renderScale->isEnabled());
    launcher.debug->click();
    EXPECT_TRUE(launcher.renderScale->isEnabled());
    // The number is a divisor and not a factor: 1/4 hands on 4.
    const std::pair<const char *, int> items[] = {{"Full", 1}, {"1/2", 2}, {"1/4", 4}};
    for (const auto &[text, divisor] : items) {
        choose(launcher.renderScale, text);
        EXPECT_EQ(launcher.pressStart().renderScale(), divisor) << text;
    }
    launcher.video->click();
    EXPECT_FALSE(launcher.renderScale->isEnabled());
    EXPECT_FALSE(launcher.syncEditor->isEnabled());
}

TEST_F(SelectorTest, SyncEditorChoiceReachesStart)
{
    struct Case
    {
        const char *choice;
        QString host;
        std::optional<SyncEditorAddress> expected;
    };
    // Without a port, 1338 is filled in. Blanks around the text are dropped, and the brackets
    // around an IPv6 host are taken off, which are needed to tell its colons from the one before
    // the port.
    const Case cases[] = {
        {"No editor", "", std::nullopt},
        {"This machine (localhost:1338)", "", SyncEditorAddress{"localhost", 1338}},
        {"Another host", "studio", SyncEditorAddress{"studio", 1338}},
        {"Another host", " 192.168.1.9:4000 ", SyncEditorAddress{"192.168.1.9", 4000}},
        {"Another host", "[::1]:9", SyncEditorAddress{"::1", 9}},
    };
    Launcher launcher;
    ASSERT_NE(launcher.syncEditor, nullptr);
    // Until the user chooses, the editor on this machine, as before there was a choice.
    EXPECT_EQ(launcher.syncEditor->currentText(), "This machine (localhost:1338)");
    launcher.debug->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice + (" " + c.host).toStdString());
        choose(launcher.syncEditor, c.choice);
        // Only the choice of another host opens the field, and in the table exactly those rows
        // have a host to type, so a filled column stands for an enabled field.
        EXPECT_EQ(launcher.syncEditorHost->isEnabled(), c.host.size() > 0);
        // Clears the previous row's text, since typing would add to it.
        launcher.syncEditorHost->clear();
        QTest::keyClicks(launcher.syncEditorHost, c.host);
        EXPECT_EQ(launcher.pressStart().syncEditor(), c.expected);
    }

    // An address that is none is refused with a message, and nothing starts.
    for (const QString &bad : {QString(""), QString("two words"), QString("studio:0"), QString("studio:rocket")}) {
        SCOPED_TRACE(bad.toStdString());
        // The last row above left another host chosen, which is what makes the launcher look at
        // this field. The four texts are nothing at all, a blank inside the name, port 0 and a
        // port that is not a number.
        launcher.syncEditorHost->setText(bad);
        // pressStart() insists on one emission, so the click is made by hand here and the spy has
        // to stay empty.
        QSignalSpy started(&launcher.dialog, &Selector::startPressed);
        QString text;
        {
            const DialogAnswer refusal("the refused address", [&](QMessageBox *box) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            });
            QTest::mouseClick(launcher.start, Qt::LeftButton);
            ASSERT_TRUE(refusal.answered());
        }
        EXPECT_TRUE(text.contains("\"" + bad + "\"")) << text.toStdString();
        EXPECT_EQ(started.count(), 0);
    }
}

// The command line's editor shows in the launcher for its run, and is not remembered.
TEST_F(SelectorTest, CommandLinesSyncEditorWinsForThisRunWithoutBeingRemembered)
{
    {
        Launcher launcher;
        launcher.debug->click();
        choose(launcher.syncEditor, "No editor");
    }
    struct Case
    {
        // An empty optional means no editor, while a default SyncEditorAddress means the one on
        // this machine; the two must not be mixed up.
        std::optional<SyncEditorAddress> given;
        const char *shown;
    };
    for (const Case &c : {Case{SyncEditorAddress{"studio", 4000}, "Another host"},
                          Case{SyncEditorAddress{}, "This machine (localhost:1338)"}, Case{std::nullopt, "No editor"}}) {
        SCOPED_TRACE(c.shown);
        Launcher launcher;
        launcher.dialog.setSyncEditor(c.given);
        EXPECT_EQ(launcher.syncEditor->currentText(), c.shown);
        EXPECT_EQ(launcher.pressStart().syncEditor(), c.given);
    }
    Launcher after;
    EXPECT_EQ(after.syncEditor->currentText(), "No editor");
}

struct DebugSizesCase
{
    const char *name;
    std::vector<Information::Resolution> display;
    Information::Resolution desktop;
    std::vector<Information::Resolution> expected;
    // The size Debug opens on, or nothing when there is no size to choose from.
    std::optional<Information::Resolution> preferred;
};

class DebugSizesTest : public testing::TestWithParam<DebugSizesCase>
{
};

// Feeds the list from debugSizes() into debugDefaultSize(), as the two are meant to work together.
TEST_P(DebugSizesTest, OffersWindowsNoLargerThanTheDesktopAndOneThatLeavesRoom)
{
    const auto &c = GetParam();
    const auto sizes = Selector::debugSizes(c.display, c.desktop);
    EXPECT_EQ(sizes, c.expected);
    EXPECT_EQ(Selector::debugDefaultSize(sizes, c.desktop), c.preferred);
}

// The default is the largest size within three quarters of the desktop in both directions:
// 2560x1440 leaves 1920x1080, which fits exactly, and 1366x768 leaves about 1024x576, so 960x540.
// On 800x600 the limit is 600x450 and no size fits; the smallest, 640x360, is then expected. Modes
// larger than the desktop are dropped, as 3840x2160 is in the second case.
INSTANTIATE_TEST_SUITE_P(
    Table, DebugSizesTest,
    testing::Values(
        DebugSizesCase{"FullHd", {{1920, 1080}}, {1920, 1080},
                       {{1920, 1080}, {1280, 720}, {960, 540}, {640, 360}}, Information::Resolution{1280, 720}},
        DebugSizesCase{"ModesLargerThanTheDesktopLeftOut", {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1600, 900}},
                       {2560, 1440}, {{2560, 1440}, {1920, 1080}, {1600, 900}, {1280, 720}, {960, 540}, {640, 360}},
                       Information::Resolution{1920, 1080}},
        DebugSizesCase{"Laptop", {{1366, 768}, {1280, 720}}, {1366, 768},
                       {{1366, 768}, {1280, 720}, {960, 540}, {640, 360}}, Information::Resolution{960, 540}},
        DebugSizesCase{"TinyScreen", {{800, 600}, {640, 480}}, {800, 600},
                       {{800, 600}, {640, 480}, {640, 360}}, Information::Resolution{640, 360}},
        DebugSizesCase{"SmallerThanEveryWindow", {{320, 240}}, {320, 240}, {{320, 240}},
                       Information::Resolution{320, 240}},
        DebugSizesCase{"NoDisplay", {}, {0, 0}, {}, std::nullopt}),
    [](const testing::TestParamInfo<DebugSizesCase> &info) { return std::string(info.param.name); });

// On this display, Debug opens on a window that leaves room for the control window.
TEST_F(SelectorTest, DebugDefaultsToAWindowSmallerThanTheDisplay)
{
    Launcher launcher;
    launcher.debug->click();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    const auto size = launcher.pressStart().resolution();
    // The same three quarters, written as size times 4 against desktop times 3 so that no integer
    // division rounds the limit.
    EXPECT_LE(size.first * 4, desktop.w * 3) << size.first << "x" << size.second;
    EXPECT_LE(size.second * 4, desktop.h * 3) << size.first << "x" << size.second;
    EXPECT_GT(size.first, 0);
}

// Letters are lowered and lose their accents, each run of other characters becomes a single
// hyphen, and none is left at either end. That also takes the slashes and dots out of a title, so
// it cannot lead to another folder. A title that leaves nothing falls back to the program's name.
TEST(VideoFileNameTest, TitleBecomesASafeFileName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Morvelin by Pallisto", "morvelin-by-pallisto.mp4"},
        {"Démo två", "demo-tva.mp4"},
        {"  Tunnel: Part II (final!)  ", "tunnel-part-ii-final.mp4"},
        {"../../etc/passwd", "etc-passwd.mp4"},
        {"a/b\\c*d?e", "a-b-c-d-e.mp4"},
        {"2026", "2026.mp4"},
        {"", "morvelin.mp4"},
        {"!!! ???", "morvelin.mp4"},
        {"日本語", "morvelin.mp4"},
    };
    for (const auto &[title, name] : cases)
        EXPECT_EQ(Selector::videoFileName(QString::fromUtf8(title)), name) << title;
    // A title of 300 letters has to be cut: 84 allows 80 characters and the four of the extension.
    EXPECT_LE(Selector::videoFileName(QString(300, 'x')).size(), 84);
}

// Until a file is chosen, the output is named after the production, in the folder the
// last video went to; once chosen, it stays.
TEST_F(SelectorTest, ProposedOutputFollowsTheProductionUntilAFileIsChosen)
{
    Launcher launcher;
    EXPECT_EQ(launcher.dialog.outputFile(), "morvelin-by-pallisto.mp4");
    EXPECT_EQ(launcher.output->text(), "morvelin-by-pallisto.mp4");
    chooseProduction(launcher.dialog, playableFolder());
    EXPECT_EQ(launcher.dialog.outputFile(), "demo-tva.mp4");

    const QString folder = QString::fromStdString((TestEnvironment::scratch() / "renders").string());
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is planted by hand and takes effect in the next launcher. That one also opens on
    // the production chosen above, which was remembered, hence demo-tva.mp4 inside this folder.
    QSettings().setValue("save_path", folder);
    Launcher remembered;
    EXPECT_EQ(remembered.pressStart().outputFile(), folder + "/demo-tva.mp4");

    // The save dialog proposes that name; the file chosen there stays whatever is opened next.
    QString proposed;
    {
        const DialogAnswer answer("the save dialog", [&](QFileDialog *dialog) {
            proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            typeFileName(dialog, folder + "/mine.mkv");
            static_cast<QDialog *>(dialog)->accept();
        });
        remembered.dialog.changeOutput();
        ASSERT_TRUE(answer.answered());
    }
    EXPECT_EQ(proposed, "demo-tva.mp4");
    // Another production would change a proposed name, but this file was chosen by the user. Its
    // own extension, mkv, is kept as typed.
    remembered.dialog.setProduction(Production::installed().folder());
    EXPECT_EQ(remembered.dialog.outputFile(), folder + "/mine.mkv");
}

// The production dialog never opens in the program's own folder: beside the current
// production, else beside the one opened last, else at home.
TEST_F(SelectorTest, ProductionDialogStartsBesideAProductionOrAtHome)
{
    // Opens the production dialog just to learn where it starts and cancels it, so neither the
    // production nor the settings change. The check inside is an EXPECT because an ASSERT would
    // return without a value from a lambda that returns a QString.
    const auto startOf = [](Selector &selector) {
        QString start;
        const DialogAnswer answer("the production dialog", [&](QFileDialog *dialog) {
            start = dialog->directory().absolutePath();
            dialog->reject();
        });
        selector.openProduction();
        EXPECT_TRUE(answer.answered());
        return start;
    };
    {
        Launcher launcher;
        EXPECT_EQ(startOf(launcher.dialog), QDir::homePath());
    }
    // The one opened last is gone: the launcher plays the installed one and the dialog
    // opens where the other was.
    const auto gone = playableFolder();
    QSettings().setValue("production_path", pathText(gone));
    // Deleted after being remembered: the folder itself is gone, but its parent is still there for
    // the dialog to open in.
    std::filesystem::remove_all(gone);
    {
        Launcher launcher;
        // Confirms that the installed production is in use, so the start folder checked next can
        // only come from the remembered path.
        ASSERT_EQ(launcher.dialog.production(), Production::installed().folder());
        EXPECT_EQ(startOf(launcher.dialog), pathText(gone.parent_path()));
    }
    // Given a production, beside it.
    const auto given = scratchFolder("Given", {"graphics.frag"});
    Launcher launcher;
    launcher.dialog.setProduction(given);
    EXPECT_EQ(startOf(launcher.dialog), pathText(given.parent_path()));
}

} // namespace
