#pragma once

#include "information.h"

#include <QObject>
#include <QString>

#include <memory>

class ControlWindow;
class Renderer;
class Selector;

// The application shell: starts SDL and Qt, shows the launcher, turns the launcher's
// choice into a running player, and ends every run through quit(). It owns, for the
// whole run, the launcher, the one player and the debug control window.
class Main : public QObject
{
    Q_OBJECT

public:
    // The process entry: returns the exit status.
    static int run(int argc, char **argv);

    // Shows the launcher; SDL and the Qt application must exist. Throws std::runtime_error
    // naming the file when the launcher's form cannot be loaded.
    Main();
    ~Main() override;

    Selector *selector() const { return _selector.get(); }
    Renderer *player() const { return _player.get(); }
    ControlWindow *controlWindow() const { return _controlWindow.get(); }
    int exitStatus() const { return _exitStatus; }

public slots:
    // Stops and joins a live player, shuts SDL down and leaves the event loop.
    void quit();
    // Starts the player chosen in the launcher.
    void updateFromSelector(const Information &information);
    // Says what went wrong, once, and ends the run with a non-zero status.
    void fail(const QString &message);

private:
    void _stopPlayer();
    void _createPlayer(const Information &information);
    void _wirePlayer(const Information &information);

    std::unique_ptr<Selector> _selector;
    std::unique_ptr<Renderer> _player;
    std::unique_ptr<ControlWindow> _controlWindow;
    int _exitStatus = 0;
    bool _reporting = false;
};
