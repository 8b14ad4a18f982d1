#include "track.h"

#include "resourcedirectory.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cmath>
#include <optional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 2048 frames at 44.1 kHz: 46 ms a buffer, the engine's usual choice; smaller buffers
// underrun on a busy machine, and the clock does not need them to be smooth.
constexpr int Frequency = 44100;
constexpr int Channels = 2;
constexpr int BufferFrames = 2048;

// How the clock follows the engine: its rate is real time corrected by the error (worked
// off within about CorrectionTime) and by the engine's own drift against the steady clock,
// learnt from the errors over a few seconds (a driver without hardware, like SDL's dummy,
// runs a few per cent slow on a busy machine). The rate stays within MaxSlew of real time,
// a change no picture shows. An engine further ahead than SnapLimit is jumped to; further
// behind, the clock waits for it.
constexpr double CorrectionTime = 0.5;
constexpr double DriftLearning = 1.0;
constexpr double MaxSlew = 0.05;
constexpr double SnapLimit = 0.25;

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

// The audio device with SDL_mixer opened on it, shared by every Track of the process. It
// routes the post-mix callback, which SDL_mixer offers only once per process, to the one
// Track the engine plays (the latest to call play()).
class Track::Device
{
public:
    // The open device, or a new one. Throws std::runtime_error when no device opens.
    static std::shared_ptr<Device> acquire();
    ~Device();

    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Makes track the one the engine plays and tells the former one it lost the engine.
    void setListener(Track *track);
    void removeListener(Track *track);
    bool isListener(const Track *track);

private:
    Device();
    bool _open();
    static void SDLCALL _postMix(void *device, Uint8 *stream, int length);

    static std::mutex _openMutex;
    static std::weak_ptr<Device> _opened;

    bool _ownsSubsystem = false;
    int _frequency = Frequency;
    int _bytesPerFrame = Channels * 2;
    std::mutex _listenerMutex;
    Track *_listener = nullptr;
};

std::mutex Track::Device::_openMutex;
std::weak_ptr<Track::Device> Track::Device::_opened;

std::shared_ptr<Track::Device> Track::Device::acquire()
{
    const std::lock_guard lock(_openMutex);
    std::shared_ptr<Device> device = _opened.lock();
    if (!device) {
        device.reset(new Device);
        _opened = device;
    }
    return device;
}

// The driver SDL picks is tried first. When it cannot open a device (no sound card, no
// sound server), the production still runs: SDL's "dummy" driver consumes the sound in
// real time, silently, and the clock keeps the same pace.
Track::Device::Device()
{
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        _ownsSubsystem = true;
        if (_open())
            return;
        reason = Mix_GetError();
        // Replaces the driver in place, so the subsystem's reference count stays as it is.
        if (SDL_AudioInit("dummy") != 0) {
            const std::string error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw std::runtime_error(reason + "; SDL's dummy driver failed too: " + error);
        }
    } else {
        reason = SDL_GetError();
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!initialised)
            throw std::runtime_error(reason + "; SDL's dummy driver failed too: " + SDL_GetError());
        _ownsSubsystem = true;
    }
    if (!_open()) {
        const std::string error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error(reason + "; SDL's dummy driver failed too: " + error);
    }
    std::cerr << "morvelin: no audio device could be opened (" << reason
              << "); the music plays silently through SDL's \"dummy\" audio driver.\n";
}

bool Track::Device::_open()
{
    if (Mix_OpenAudio(Frequency, MIX_DEFAULT_FORMAT, Channels, BufferFrames) != 0)
        return false;
    Uint16 format = MIX_DEFAULT_FORMAT;
    int channels = Channels;
    Mix_QuerySpec(&_frequency, &format, &channels);
    _bytesPerFrame = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    Mix_SetPostMix(&Device::_postMix, this);
    return true;
}

// The shell may have shut SDL down already: then SDL_mixer only forgets its device.
Track::Device::~Device()
{
    const std::lock_guard lock(_openMutex);
    // A Track made on another thread meanwhile may have opened the next device already.
    if (_opened.expired())
        Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    if (_ownsSubsystem && SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Track::Device::setListener(Track *track)
{
    const std::lock_guard lock(_listenerMutex);
    if (_listener && _listener != track)
        _listener->_displaced();
    _listener = track;
}

void Track::Device::removeListener(Track *track)
{
    const std::lock_guard lock(_listenerMutex);
    if (_listener == track)
        _listener = nullptr;
}

bool Track::Device::isListener(const Track *track)
{
    const std::lock_guard lock(_listenerMutex);
    return _listener == track;
}

// On the audio thread, with the engine's lock held, right after a buffer was mixed.
void SDLCALL Track::Device::_postMix(void *device, Uint8 *, int length)
{
    auto *self = static_cast<Device *>(device);
    Mix_Music *music = nullptr;
    {
        const std::lock_guard lock(self->_listenerMutex);
        if (self->_listener)
            music = self->_listener->_music.get();
    }
    if (!music)
        return;
    // The engine is asked while none of our locks is held, so that its own lock always comes
    // first. The music cannot be freed meanwhile: freeing it waits for the engine's lock.
    // After the end, the music still tells where its decoder stopped.
    const double engine = Mix_GetMusicPosition(music);
    const bool playing = Mix_PlayingMusic() != 0;
    const std::lock_guard lock(self->_listenerMutex);
    if (self->_listener && self->_listener->_music.get() == music)
        self->_listener->_bufferMixed(engine, playing, double(length) / self->_bytesPerFrame / self->_frequency);
}

void Track::MusicDeleter::operator()(_Mix_Music *music) const
{
    Mix_FreeMusic(music);
}

std::filesystem::path Track::trackFile()
{
    return ResourceDirectory::file(TrackFile);
}

namespace {

struct Mpg123Closer {
    void operator()(mpg123_handle *handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

using Mpg123Handle = std::unique_ptr<mpg123_handle, Mpg123Closer>;

Mpg123Handle openStream(const std::filesystem::path &file, bool ignoreInfoFrame)
{
    int error = MPG123_OK;
    Mpg123Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        return nullptr;
    if (ignoreInfoFrame)
        mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0.0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK ||
        mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return nullptr;
    return handle;
}

std::string formatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// A file cut short still loads: the decoder trusts the length its header (the info
// frame an encoder writes first) announces, and plays up to the cut. Counting the frames
// that are really there (headers only, no decoding) finds it. A file without such a
// header announces nothing, and its length is already what the decoder counts.
struct Lengths
{
    double announced = 0.0;
    double present = 0.0;
};

std::optional<Lengths> cutShort(const std::filesystem::path &file)
{
    const Mpg123Handle announced = openStream(file, false);
    const Mpg123Handle guessed = openStream(file, true);
    if (!announced || !guessed)
        return std::nullopt;   // the loader that ran before says what is wrong with such a file
    const off_t stated = mpg123_length(announced.get());
    if (stated <= 0 || stated == mpg123_length(guessed.get()) || mpg123_scan(announced.get()) != MPG123_OK)
        return std::nullopt;
    const off_t present = mpg123_length(announced.get());
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(announced.get(), &rate, &channels, &encoding);
    // A frame or two of slack: encoders round the padding they announce.
    if (present <= 0 || present + 2 * 1152 >= stated)
        return std::nullopt;
    // The scan counts the frame the cut went through; the decoder (the engine's, libmpg123)
    // gives nothing of it. What it gives is what plays.
    const Mpg123Handle decoder = openStream(file, false);
    if (!decoder)
        return std::nullopt;
    std::vector<unsigned char> buffer(mpg123_outblock(decoder.get()));
    std::size_t bytes = 0;
    int result = MPG123_OK;
    do {
        std::size_t done = 0;
        result = mpg123_read(decoder.get(), buffer.data(), buffer.size(), &done);
        bytes += done;
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
    const std::size_t frameBytes = std::size_t(channels) * std::size_t(mpg123_encsize(encoding));
    return Lengths{double(stated) / rate, double(bytes / frameBytes) / rate};
}

} // namespace

Track::Track(bool loop, QObject *parent)
    : Track(trackFile(), loop, parent)
{
}

Track::Track(const std::filesystem::path &file, bool loop, QObject *parent)
    : QObject(parent)
    , _loop(loop)
{
    try {
        _device = Device::acquire();
    } catch (const std::runtime_error &error) {
        throw std::runtime_error("Cannot play the music " + file.string() + ": no audio device: " + error.what());
    }
    _music.reset(Mix_LoadMUS(file.c_str()));
    if (!_music)
        throw std::runtime_error("Cannot load the music " + file.string() + ": " + Mix_GetError());
    _duration = Mix_MusicDuration(_music.get());
    if (!(_duration > 0.0))
        throw std::runtime_error("Cannot load the music " + file.string() + ": the decoder finds no length in it ("
                                 + Mix_GetError() + ")");
    // The engine plays such a file up to the cut (and loops from there): that is its length.
    if (const auto lengths = cutShort(file)) {
        _duration = std::min(_duration, lengths->present);
        std::cerr << "morvelin: warning: the music " << file.string() << " is cut short: it holds "
                  << formatSeconds(lengths->present) << " s of the " << formatSeconds(lengths->announced)
                  << " s its header announces, and plays for " << formatSeconds(_duration) << " s" << std::endl;
    }
    _limit = _duration;
    _anchorTime = Clock::now();
}

Track::~Track()
{
    _device->removeListener(this);
    _music.reset();
}

double Track::position() const
{
    const std::lock_guard lock(_mutex);
    return _shown(_unwrapped(Clock::now()));
}

void Track::setPosition(double seconds)
{
    seek(seconds);
}

double Track::duration() const
{
    return _duration;
}

void Track::mute()
{
    const std::lock_guard control(_control);
    _muted = true;
    if (_device->isListener(this))
        Mix_VolumeMusic(0);
}

void Track::play()
{
    const std::lock_guard control(_control);
    _play();
}

void Track::togglePause()
{
    const std::lock_guard control(_control);
    State state;
    {
        const std::lock_guard lock(_mutex);
        state = _state;
    }
    if (state == State::Paused)
        _resume();
    else
        _pause();
}

void Track::pause()
{
    const std::lock_guard control(_control);
    _pause();
}

void Track::resume()
{
    const std::lock_guard control(_control);
    _resume();
}

void Track::seek(double seconds)
{
    const std::lock_guard control(_control);
    _seek(seconds);
}

// Rewinding the paused engine keeps it silent; playing and pausing again would let one
// buffer of sound through.
void Track::reset()
{
    const std::lock_guard control(_control);
    State state;
    {
        const std::lock_guard lock(_mutex);
        state = _state;
    }
    if (state == State::Paused)
        _seek(0.0);
    else
        _play();
}

void Track::_play()
{
    {
        const std::lock_guard lock(_mutex);
        _changing = true;
    }
    _device->setListener(this);
    Mix_VolumeMusic(_muted ? 0 : MIX_MAX_VOLUME);
    const bool started = Mix_PlayMusic(_music.get(), _loop ? -1 : 1) == 0;
    if (!started)
        std::cerr << "morvelin: cannot play the music: " << Mix_GetError() << '\n';

    const std::lock_guard lock(_mutex);
    _changing = false;
    _limit = _duration;
    _passStart = 0.0;
    _lastEngine = 0.0;
    _anchorAt(0.0, Clock::now(), 0.0);
    _state = started ? State::Playing : State::Stopped;
    _waiting = started;
}

// The picture stops where the sound stops: at the end of the buffers already mixed.
void Track::_pause()
{
    {
        const std::lock_guard lock(_mutex);
        if (_state != State::Playing)
            return;
        _changing = true;
    }
    Mix_PauseMusic();
    const double engine = Mix_GetMusicPosition(_music.get());

    const std::lock_guard lock(_mutex);
    _changing = false;
    const Clock::time_point now = Clock::now();
    double at = _unwrapped(now);
    if (engine >= 0.0)
        at = std::max(at, _engineUnwrapped(engine));
    _anchorAt(at, now, 0.0);
    _state = State::Paused;
    _waiting = false;
}

// The clock stays where it stopped until the first buffer after it is mixed.
void Track::_resume()
{
    {
        const std::lock_guard lock(_mutex);
        if (_state != State::Paused)
            return;
        _changing = true;
    }
    Mix_ResumeMusic();

    const std::lock_guard lock(_mutex);
    _changing = false;
    const Clock::time_point now = Clock::now();
    _anchorAt(_unwrapped(now), now, 0.0);
    _state = State::Playing;
    _waiting = true;
}

void Track::_seek(double seconds)
{
    if (std::isnan(seconds))
        return;
    seconds = std::clamp(seconds, 0.0, _duration);
    {
        const std::lock_guard lock(_mutex);
        if (_state == State::Stopped) {
            _limit = _duration;
            _anchorAt(seconds, Clock::now(), 0.0);
            return;
        }
        _changing = true;
    }
    const bool moved = Mix_SetMusicPosition(seconds) == 0;

    const std::lock_guard lock(_mutex);
    _changing = false;
    if (!moved) // the music ended meanwhile
        _state = State::Stopped;
    _limit = _duration;
    _passStart = 0.0;
    _lastEngine = seconds;
    _anchorAt(seconds, Clock::now(), 0.0);
    _waiting = _state == State::Playing;
}

// The engine's position is the end of the buffer just mixed; that buffer starts to sound
// now, so the position heard is one buffer earlier. SDL does not report the output
// latency of the device beyond its buffer, so nothing more can be compensated.
void Track::_bufferMixed(double engine, bool playing, double bufferSeconds)
{
    const std::lock_guard lock(_mutex);
    if (_changing || _state != State::Playing)
        return;
    const Clock::time_point now = Clock::now();
    const double current = _unwrapped(now);

    if (!playing) {
        // The end of the music: the clock runs on to where the decoder stopped (the end of
        // the music, unless the file was cut short) and stays there.
        _state = State::Stopped;
        _waiting = false;
        if (_loop) {
            _anchorAt(current, now, 0.0);
        } else {
            _limit = std::max(std::min(current, _limit), std::min(engine, _duration));
            _anchorAt(std::min(current, _limit), now, 1.0);
        }
        return;
    }
    if (engine < 0.0) {
        // No position from this decoder: run on in real time.
        _anchorAt(current, now, 1.0);
        _waiting = false;
        return;
    }
    if (engine < _lastEngine)
        _passStart += _duration;
    _lastEngine = engine;
    const double heard = _passStart + engine - bufferSeconds;

    if (_waiting) {
        _waiting = false;
        _anchorAt(std::max(current, heard), now, 1.0 + _drift);
        return;
    }
    const double error = heard - current;
    if (error > SnapLimit) {
        _anchorAt(heard, now, 1.0 + _drift);
    } else if (error < -SnapLimit) {
        _anchorAt(current, now, 0.0);
    } else {
        const double correction = _drift + error / CorrectionTime;
        if (std::abs(correction) < MaxSlew)
            _drift = std::clamp(_drift + error * bufferSeconds * DriftLearning, -MaxSlew, MaxSlew);
        _anchorAt(current, now, 1.0 + std::clamp(correction, -MaxSlew, MaxSlew));
    }
}

void Track::_displaced()
{
    const std::lock_guard lock(_mutex);
    if (_state == State::Stopped)
        return;
    const Clock::time_point now = Clock::now();
    _anchorAt(_unwrapped(now), now, 0.0);
    _state = State::Stopped;
    _waiting = false;
}

double Track::_unwrapped(Clock::time_point now) const
{
    return _anchor + _rate * seconds(now - _anchorTime);
}

double Track::_shown(double unwrapped) const
{
    if (_loop)
        return std::fmod(std::max(unwrapped, 0.0), _duration);
    return std::clamp(unwrapped, 0.0, _limit);
}

void Track::_anchorAt(double unwrapped, Clock::time_point now, double rate)
{
    _anchor = unwrapped;
    _anchorTime = now;
    _rate = rate;
}

double Track::_engineUnwrapped(double engine) const
{
    return _passStart + engine + (engine < _lastEngine ? _duration : 0.0);
}
