#pragma once

// The launcher: the dialog where a run is chosen (Selector), the settings it hands on
// (Information), and its form loaded from the resource directory.

#include "launcher/information.h"

#include <QDialog>

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The launcher: the first window the user sees, where the production folder, the mode
// (competition release, debug, video export), the resolution, super-sampling, the
// windowed/mute/loop options, debug mode's render scale and sync editor, and the video's
// output file are chosen. It opens on the production last opened in it while that one
// can still play, else the run's current one, and with the mode, Windowed, debug mode's
// window size, render scale and sync editor the user last chose in it (Qt's settings,
// written as the user changes them). Start hands one Information record on and leaves
// the rest to whoever listens; closing the window asks for the program's end.
// The form comes from selector.ui in the resource directory, loaded at run time.
class Selector : public QDialog
{
    Q_OBJECT

public:
    // The form, by its name in the resource directory.
    static constexpr char UIFile[] = "selector.ui";

    // Reads the display's modes from SDL, whose video subsystem must be initialised.
    // Throws std::runtime_error naming the form when it cannot be loaded or lacks a widget.
    explicit Selector(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    // The sizes of the given modes that have the given bits per pixel, in the modes'
    // order, each size once: SDL lists a size once per refresh rate.
    static std::vector<Information::Resolution> distinctSizes(const std::vector<SDL_DisplayMode> &modes,
                                                              int bitsPerPixel);
    // What Video mode offers: the display's sizes that are even in both directions (the
    // encoder's 4:2:0 pictures need that) and ExportSizes, each once, largest first as SDL
    // orders its modes (by width, then height).
    static std::vector<Information::Resolution> videoSizes(const std::vector<Information::Resolution> &displaySizes);

    // Sizes a video is commonly exported at, whatever the screen offers.
    static const std::vector<Information::Resolution> ExportSizes;

    // What Debug mode offers for its window: the display's sizes and WindowSizes, each no
    // larger than the desktop (the display's current size), each once, largest first.
    static std::vector<Information::Resolution> debugSizes(const std::vector<Information::Resolution> &displaySizes,
                                                           Information::Resolution desktop);
    // Debug mode's size until the user chooses one: the largest of sizes at most three
    // quarters of the desktop each way, which leaves room beside it for the control
    // window; else the smallest. None for no sizes.
    static std::optional<Information::Resolution> debugDefaultSize(const std::vector<Information::Resolution> &sizes,
                                                                   Information::Resolution desktop);
    // Smaller windows than a display lists, for Debug mode.
    static const std::vector<Information::Resolution> WindowSizes;

    // The video's file name proposed for a production's title until the user chooses a
    // file: the title in lower case, letters stripped of their accents, every run of
    // characters other than a-z and 0-9 one '-', none at either end, with ".mp4"; a title
    // that leaves nothing gives "morvelin.mp4".
    static QString videoFileName(const QString &title);
    // The output file that Start hands on; the label shows it. Its name chooses the
    // export's format: the save dialog lists them, and a name chosen there without one
    // gets the extension of the file type picked (ExportFormat::completeName).
    QString outputFile() const { return _outputFile; }

    // The production folder that Start hands on, absolute; the label shows its title and
    // the tooltip the folder. The caller has made sure it can play (Production::problem()).
    // Unlike a folder opened in the launcher, it is not remembered.
    void setProduction(const std::filesystem::path &folder);
    std::filesystem::path production() const { return _production; }

    // The command line's sync editor, none for no editor, shown in Debug's choice for this
    // run; unlike a choice made in the launcher, it is not remembered.
    void setSyncEditor(const std::optional<SyncEditorAddress> &editor);

signals:
    void startPressed(Information information);
    void stopped();

public slots:
    void agendaChanged(QAbstractButton *button, bool checked);
    void changeOutput();
    // Asks for a production folder; one that cannot play is refused with a message saying
    // why, and the production stays as it was.
    void openProduction();
    // Escape closes the launcher like its window's close button, so it also ends the program.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The items of the sync editor's choice.
    enum EditorChoice { NoEditor = 0, ThisMachine = 1, OtherHost = 2 };

    void _readDisplaySizes();
    void _fillResolutions(const std::vector<Information::Resolution> &sizes);
    void _selectPreferredResolution();
    void _selectDebugResolution();
    void _restoreChoices();
    void _editorChoiceChanged();
    // Where the production dialog opens: beside the current production unless that is the
    // program's own, else beside the one opened last, else the home folder.
    QString _productionDialogFolder() const;
    // The file proposed until the user chooses one: named after the production, in the
    // folder the last video went to (none: the working folder, as a name alone).
    void _proposeOutput();
    void _emitStart();

    QComboBox *_resolutionComboBox;
    QComboBox *_superSamplingComboBox;
    QRadioButton *_compoRadioButton;
    QRadioButton *_debugRadioButton;
    QRadioButton *_videoRadioButton;
    QCheckBox *_windowedCheckbox;
    QCheckBox *_muteCheckbox;
    QCheckBox *_loopCheckbox;
    QLabel *_productionLabel;
    QPushButton *_openProductionButton;
    QLabel *_outputLabel;
    QLabel *_videoNameLabel;
    QPushButton *_changeOutputButton;
    QPushButton *_startButton;
    QGroupBox *_debugGroupBox;
    QComboBox *_renderScaleComboBox;
    QComboBox *_syncEditorComboBox;
    QLineEdit *_syncEditorHostEdit;
    QButtonGroup *_group;
    std::vector<Information::Resolution> _displaySizes;
    Information::Resolution _desktop{0, 0};
    QString _outputFile;
    bool _outputChosen = false;
    std::filesystem::path _production;
};
