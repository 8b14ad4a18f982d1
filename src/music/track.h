#pragma once

// The music and the time base: Track plays it and says where it is (through its smooth
// clock), or, for a production without music, runs a silent clock of its own; the
// samples decoded whole feed the spectrum and the waveform, and the tempo counts its
// beats and bars.

#include "music/silentclock.h"
#include "music/smoothclock.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <atomic>
#include <variant>
#include <vector>

class MusicSamples;
class Production;
struct _Mix_Music;

// The production's music, and the clock of its pictures: every frame of a real-time run
// shows the picture at position(). It plays the track through SDL_mixer; a SmoothClock
// beside the engine turns the engine's coarse position into one that advances smoothly.
// A production without music has a track of silence instead: a SilentClock of the
// production's length, with no audio device and no samples, that the players use
// exactly as they use the music.
//
// Its state is the music's: Stopped before the first play() (position() reads where the
// picture should stand, 0.0 at first; seek() moves that time without starting the sound;
// pause, resume and togglePause do nothing), Playing, Paused, and Ended once the music has
// reached its end without loop: then the picture stays on the end, a seek plays from
// the new place, and resume or togglePause play from the start. Paused after the end, a
// seek moves only the picture until resume plays from there. Resuming at the very end
// plays from the start. stateChanged tells every change, whoever made it.
//
// It lives on the main thread, but the render thread calls position() and togglePause()
// directly: every method is safe to call from any thread. position() only ever waits for
// the clock's own short lock; the operations wait for one another and for the engine.
class Track : public QObject
{
    Q_OBJECT

public:
    enum class State { Stopped, Playing, Paused, Ended };
    Q_ENUM(State)

    // A track of silence, seconds long (positive).
    struct Silence
    {
        double seconds;
    };

    // The frames of the audio device's buffer for a device opened from now on: the
    // engine's usual 2048 (46 ms), or fewer for a run that never plays its music (an
    // export, a check), whose device then closes at once rather than waiting out a buffer.
    static void setDeviceBufferFrames(int frames);

    // The production's music, or silence of its length (SilentClock::readLength)
    // when it has none. Loads the file decoded as its content says whatever its name.
    // Throws std::runtime_error naming the file and what it is when it is empty, a
    // directory or no audio the program plays (MP3, Ogg Vorbis, Opus, FLAC, WAV), when no
    // audio device, not even a silent one, can be opened, or, without music, when the
    // length in production.ini is not a positive number.
    Track(const Production &production, bool loop, QObject *parent = nullptr);
    Track(const std::filesystem::path &file, bool loop, QObject *parent = nullptr);
    Track(Silence silence, bool loop, QObject *parent = nullptr);
    ~Track() override;

    // The file the music was loaded from: the one an export hands to its encoder. Empty
    // for silence.
    const std::filesystem::path &file() const { return _file; }
    bool isSilent() const { return _silent.has_value(); }

    // Seconds; the position being heard, advancing smoothly between the engine's updates.
    double position() const;
    // How many times the position has been moved other than by playing on (a seek, a play
    // from a place, a reset), counted once each has moved it: a reader that finds the
    // count changed reads a position from after the move.
    unsigned jumps() const { return _jumps.load(); }
    void setPosition(double seconds);
    double duration() const;
    State state() const;
    // The whole music as mono samples, decoded once beside the loading: the call waits
    // only if the decoding has not finished yet; null for silence. Throws
    // std::runtime_error when the file cannot be decoded.
    std::shared_ptr<const MusicSamples> samples() const;
    // The decoding itself, for work off the GUI thread that waits for it without holding
    // on to the track.
    std::shared_future<std::shared_ptr<const MusicSamples>> decodedSamples() const { return _samples; }

signals:
    // Delivered on the track's own thread, in the order of the changes, after the change
    // is complete: receivers may call the track.
    void stateChanged(Track::State state);
    // Internal: news of state changes is waiting in _news.
    void _newsPosted(QPrivateSignal);

public slots:
    void mute();
    void play();
    // Plays from seconds (clamped to the music), whatever the state.
    void playFrom(double seconds);
    void togglePause();
    void pause();
    void resume();
    void seek(double seconds);
    void reset();

private:
    class Device;
    using Source = std::variant<std::filesystem::path, Silence>;
    struct MusicDeleter
    {
        void operator()(_Mix_Music *music) const;
    };
    using Clock = std::chrono::steady_clock;

    Track(const Source &source, bool loop, QObject *parent);
    // The production's music, or its silence.
    static Source _sourceOf(const Production &production);
    void _load(const std::filesystem::path &file);
    // An operation on the silent clock, under _mutex, with the news of the change it makes.
    template <typename Operation>
    void _silently(Operation operation);
    // On the track's thread: tells the end of the silent clock's run when it comes, by a
    // timer set for it, since no engine reports it.
    void _watchEnd();

    // Called by the Device on the audio thread after each buffer is mixed, with what the
    // engine reports then, and when another Track takes the engine over.
    void _bufferMixed(double engine, bool playing, double bufferSeconds);
    void _displaced();

    // The operations without taking _control, for those made of others.
    void _playFrom(double seconds);
    void _pause();
    void _resume();
    void _seek(double seconds);
    // With _mutex held: records the state and posts its news.
    void _setState(State state);
    State _currentState() const;
    // On the track's thread: emits stateChanged for each change posted so far.
    void _tellNews();

    const std::filesystem::path _file; // empty for silence
    std::shared_ptr<Device> _device;
    std::shared_future<std::shared_ptr<const MusicSamples>> _samples;
    std::unique_ptr<_Mix_Music, MusicDeleter> _music;
    const bool _loop;
    double _duration = 0.0;

    // Serialises the operations, so the engine and the clock change together.
    std::mutex _control;
    bool _muted = false; // guarded by _control

    // Everything below is guarded by _mutex.
    mutable std::mutex _mutex;
    State _state = State::Stopped;
    std::vector<State> _news; // changes not yet told, oldest first
    bool _changing = false; // an operation is changing the engine: ignore its buffers meanwhile
    bool _halted = false;   // paused after the end: the engine holds no music
    SmoothClock _clock{0.0, false, {}};
    std::optional<SilentClock> _silent; // for silence, in place of the engine and _clock

    QTimer _endTimer; // silence only: on the track's thread
    std::atomic<unsigned> _jumps{0};
};
