#pragma once

#include <QObject>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

class MusicSamples;
struct _Mix_Music;

// The production's music, and the clock of its pictures: every frame of a real-time run
// shows the picture at position(). It plays the track through SDL_mixer and keeps a clock
// of its own beside the engine, because the engine's position only moves once per audio
// buffer (about 46 ms), which a picture drawn at 60 frames per second shows as stutter.
// The clock runs on the steady clock from the moment the latest buffer started to sound,
// follows the engine by slewing its rate gently (so it never steps backwards on its own),
// stands still while paused and jumps at once on seek, reset, play and the loop's restart.
//
// Before the first play() (and after the end of the music when it does not loop) the
// track is stopped: position() reads where the picture should stand (0.0 at first, the
// end of the music after it), seek() moves that time without starting the sound, and
// pause, resume and togglePause do nothing. play() and reset() start the music.
//
// It lives on the main thread, but the render thread calls position() and togglePause()
// directly: every method is safe to call from any thread. position() only ever waits for
// the clock's own short lock; the operations wait for one another and for the engine.
class Track : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *TrackFile = "track.mp3";
    static std::filesystem::path trackFile();

    // Loads trackFile(). Throws std::runtime_error naming the file and the decoder's reason
    // when it cannot be loaded, or when no audio device, not even a silent one, can be opened.
    explicit Track(bool loop, QObject *parent = nullptr);
    Track(const std::filesystem::path &file, bool loop, QObject *parent = nullptr);
    ~Track() override;

    // Seconds; the position being heard, advancing smoothly between the engine's updates.
    double position() const;
    void setPosition(double seconds);
    double duration() const;
    // The whole music as mono samples, decoded once beside the loading: the call waits
    // only if the decoding has not finished yet. Throws std::runtime_error when the file
    // cannot be decoded.
    std::shared_ptr<const MusicSamples> samples() const;

public slots:
    void mute();
    void play();
    void togglePause();
    void pause();
    void resume();
    void seek(double seconds);
    void reset();

private:
    class Device;
    struct MusicDeleter
    {
        void operator()(_Mix_Music *music) const;
    };
    using Clock = std::chrono::steady_clock;
    enum class State { Stopped, Playing, Paused };

    // Called by the Device on the audio thread after each buffer is mixed, with what the
    // engine reports then, and when another Track takes the engine over.
    void _bufferMixed(double engine, bool playing, double bufferSeconds);
    void _displaced();

    // The operations without taking _control, for reset() and togglePause().
    void _play();
    void _pause();
    void _resume();
    void _seek(double seconds);

    // Both need _mutex held.
    double _unwrapped(Clock::time_point now) const;
    double _shown(double unwrapped) const;
    void _anchorAt(double unwrapped, Clock::time_point now, double rate);
    // The engine's position with the restarts of the loop counted, as the clock counts it.
    double _engineUnwrapped(double engine) const;

    std::shared_ptr<Device> _device;
    std::shared_future<std::shared_ptr<const MusicSamples>> _samples;
    std::unique_ptr<_Mix_Music, MusicDeleter> _music;
    const bool _loop;
    double _duration = 0.0;

    // Serialises the operations, so the engine and the clock change together.
    std::mutex _control;
    bool _muted = false; // guarded by _control

    // The clock; everything below is guarded by _mutex.
    mutable std::mutex _mutex;
    State _state = State::Stopped;
    bool _changing = false;    // an operation is changing the engine: ignore its buffers meanwhile
    bool _waiting = false;     // playing, but the first buffer after a jump has not been mixed yet
    double _anchor = 0.0;      // the clock's reading at _anchorTime, loop restarts not wrapped
    Clock::time_point _anchorTime;
    double _rate = 0.0;        // seconds of music per second; 0 while standing still
    double _drift = 0.0;       // how much faster than the steady clock the engine runs
    double _limit = 0.0;       // without loop, the clock stops here: the end of the music
    double _passStart = 0.0;   // with loop, the clock's reading where the engine's pass began
    double _lastEngine = 0.0;  // the engine's position at the latest buffer
};
