#pragma once

#include <QObject>

class Renderer;

// What a player runs on its render thread: one mode's loop, with every piece of state the
// loop uses that outlives a frame. The player's Renderer owns its loop and joins the
// thread before the loop is destroyed, so nothing the thread touches can go before the
// thread does, whatever order callers stop and destroy things in. A loop makes what it
// draws with (its context, a Pipeline) as locals of run(); the state it shares with the
// main thread (requests, settings fixed before the start) are its members.
//
// A loop's signals are emitted on the render thread; the player forwards those that are
// its own, so their receivers get them through Qt's queued delivery.
class RenderLoop : public QObject
{
    Q_OBJECT

public:
    // The loop on the render thread, until renderer.isRunning() is false or the run is
    // over. Throws std::runtime_error with the reason the run cannot go on.
    virtual void run(Renderer &renderer) = 0;
};
