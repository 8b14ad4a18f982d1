#pragma once

// The launcher: the dialog where a run is chosen (Selector), the settings it hands on
// (Information), and its form loaded from the resource directory.

#include "launcher/information.h"

#include <QDialog>

#include <SDL.h>

#include <filesystem>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The launcher: the first window the user sees, where the production folder, the mode
// (competition release, debug, video export), the resolution, super-sampling, the
// windowed/mute/loop options and the video's output file are chosen. It opens on the
// production last opened in it while that one can still play, else the run's current
// one. Start hands one Information record on and leaves the rest to whoever listens;
// closing the window asks for the program's end.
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

    // The output file that Start hands on; the label shows it. Its name chooses the
    // export's format: the save dialog lists them, and a name chosen there without one
    // gets the extension of the file type picked (ExportFormat::completeName).
    QString outputFile() const { return _outputFile; }

    // The production folder that Start hands on, absolute; the label shows its title and
    // the tooltip the folder. The caller has made sure it can play (Production::problem()).
    // Unlike a folder opened in the launcher, it is not remembered.
    void setProduction(const std::filesystem::path &folder);
    std::filesystem::path production() const { return _production; }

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
    void _readDisplaySizes();
    void _fillResolutions(const std::vector<Information::Resolution> &sizes);
    void _selectPreferredResolution();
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
    QButtonGroup *_group;
    std::vector<Information::Resolution> _displaySizes;
    QString _outputFile;
    std::filesystem::path _production;
};
