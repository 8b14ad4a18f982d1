#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Renderer;

// One mode's run as the application holds it: the mode's player, made from the run's
// Showing with its music and its sync tracks, and whatever the mode shows beside it (a
// control window, a progress window). Each mode wires its own in a subclass in its
// folder; the application starts the run, listens for its end and stops it, alike for
// every mode. The player goes first, before the windows beside it and before SDL.
class ModeRun : public QObject
{
    Q_OBJECT

public:
    ~ModeRun() override;

    Renderer &player() const { return *_player; }
    // Stops a live player, joins its thread and destroys it with its music.
    void stopPlayer();
    // Hides the windows beside the player before a failure is told.
    virtual void hide() {}

signals:
    // The mode's own windows ask for the run to end (debug mode's control window).
    void quitRequested();

protected:
    explicit ModeRun(std::unique_ptr<Renderer> player, QObject *parent = nullptr);
    // The production's music for the player, as the showing says (looping, muted).
    // Throws std::runtime_error naming the file that cannot be played.
    void giveTrack();
    // The production's sync tracks and tempo as saved, for a mode that only plays them.
    void giveSavedSync();

private:
    std::unique_ptr<Renderer> _player;
};
