#pragma once

// SDL for the length of a run: made once by the entry point, whatever the mode, and the
// one place SDL_Quit is called, when the run is over, after the player and everything it
// opened through SDL (the window, the audio device) are gone. A mode that never starts
// SDL itself still gets it started by what it uses (the music's device, an off-screen
// context), and the scope ends it alike.
class SdlScope
{
public:
    enum class Start { Everything, OnUse };

    // Everything: every subsystem now; without a sound card the audio subsystem may refuse
    // to start, and the music then finds its own way (the track falls back to silence).
    // started() says whether SDL could start at all.
    explicit SdlScope(Start start = Start::OnUse);
    ~SdlScope();
    SdlScope(const SdlScope &) = delete;
    SdlScope &operator=(const SdlScope &) = delete;

    bool started() const { return _started; }

private:
    bool _started = true;
};
