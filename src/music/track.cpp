#include "music/track.h"

#include "music/musicfile.h"
#include "music/musicsamples.h"
#include "music/mpg123handle.h"
#include "common/production.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

Track::State stateOf(SilentClock::State state)
{
    switch (state) {
    case SilentClock::State::Stopped: return Track::State::Stopped;
    case SilentClock::State::Playing: return Track::State::Playing;
    case SilentClock::State::Paused: return Track::State::Paused;
    case SilentClock::State::Ended: return Track::State::Ended;
    }
    return Track::State::Stopped;
}

// 2048 frames at 44.1 kHz: 46 ms a buffer, the engine's usual choice; smaller buffers
// underrun on a busy machine, and the clock does not need them to be smooth. The rate is
// the one the decoded samples are kept at, so the spectrum is that of the sound as mixed.
constexpr int Frequency = MusicSamples::Rate;
constexpr int Channels = 2;
constexpr int BufferFrames = 2048;
std::atomic<int> deviceBufferFrames{BufferFrames};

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

void Track::setDeviceBufferFrames(int frames)
{
    deviceBufferFrames = frames;
}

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
    if (Mix_OpenAudio(Frequency, MIX_DEFAULT_FORMAT, Channels, deviceBufferFrames.load()) != 0)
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

namespace {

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

// An MP3's frames are counted from their headers, without decoding. A FLAC or WAV file
// announces its length in its header too, which the engine reports; the samples, decoded
// anyway, hold what is there (a WAV's decode takes milliseconds, a FLAC's a fraction of a
// second for minutes of music, and the spectrum waits for it in any case). An Ogg stream
// reports the length it holds.
std::optional<Lengths> cutShort(Mix_Music *music, const std::filesystem::path &file, double duration,
                                const std::shared_future<std::shared_ptr<const MusicSamples>> &samples)
{
    switch (Mix_GetMusicType(music)) {
    case MUS_MP3:
        return cutShort(file);
    case MUS_FLAC:
    case MUS_WAV:
        if (const double present = samples.get()->duration(); present < duration - 0.001)
            return Lengths{duration, present};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Where the engine really stands after it was sent to target. Debian 12's SDL_mixer (2.6)
// seeks a WAV to the whole second below the target, and says so: the picture then shows
// what is heard from there rather than waiting up to a second for the sound. The other
// decoders land on the target (FLAC's reports the end of the block it decoded, a little
// ahead, while the sound starts at the target).
double landedAt(Mix_Music *music, double target)
{
    const double engine = Mix_GetMusicPosition(music);
    return engine >= 0.0 && engine < target - 0.001 ? engine : target;
}

// The engine's decoder for the music, by the signature its content starts with:
// Mix_LoadMUS would pick the decoder by the file's extension, and a WAV named .mp3 would
// then fail inside the MP3 decoder. Only the five kinds the samples are also read from
// are handed to the engine, so the spectrum and the waveform always follow the sound:
// left to guess, it would take anything else for a tracker module, and play MIDI through
// a synthesizer whose threads outlive the refusal. The decoder's own text about a file
// it cannot read says nothing to a person; the message says what the file is.
Mix_MusicType musicType(const std::filesystem::path &file)
{
    std::array<unsigned char, 36> head{};
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char *>(head.data()), std::streamsize(head.size()));
    const auto is = [&](std::size_t at, std::string_view text) {
        return std::equal(text.begin(), text.end(), head.begin() + std::ptrdiff_t(at),
                          [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    };
    if (is(0, "OggS"))
        return is(28, "OpusHead") ? MUS_OPUS : MUS_OGG;
    if (is(0, "fLaC"))
        return MUS_FLAC;
    if (is(0, "RIFF") && is(8, "WAVE"))
        return MUS_WAV;
    // A tag, or the first frame's sync word.
    if (is(0, "ID3") || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0))
        return MUS_MP3;
    throw MusicFile::notPlayable(file);
}

Mix_Music *loadMusic(const std::filesystem::path &file)
{
    const Mix_MusicType type = musicType(file);
    SDL_RWops *stream = SDL_RWFromFile(file.c_str(), "rb");
    if (!stream)
        throw std::runtime_error("The music " + file.string() + " cannot be read: " + SDL_GetError());
    // The music owns the stream from here; a failure closes it.
    Mix_Music *music = Mix_LoadMUSType_RW(stream, type, SDL_TRUE);
    if (!music)
        throw MusicFile::notPlayable(file);
    return music;
}

} // namespace

Track::Track(const Production &production, bool loop, QObject *parent)
    : Track(_sourceOf(production), loop, parent)
{
}

Track::Track(const std::filesystem::path &file, bool loop, QObject *parent)
    : Track(Source(file), loop, parent)
{
}

Track::Track(Silence silence, bool loop, QObject *parent)
    : Track(Source(silence), loop, parent)
{
}

Track::Track(const Source &source, bool loop, QObject *parent)
    : QObject(parent)
    , _file(std::holds_alternative<std::filesystem::path>(source) ? std::get<std::filesystem::path>(source)
                                                                   : std::filesystem::path())
    , _loop(loop)
{
    connect(this, &Track::_newsPosted, this, &Track::_tellNews, Qt::QueuedConnection);
    if (const auto *silence = std::get_if<Silence>(&source)) {
        _duration = silence->seconds;
        _silent.emplace(_duration, _loop, Clock::now());
        std::promise<std::shared_ptr<const MusicSamples>> none;
        none.set_value(nullptr);
        _samples = none.get_future().share();
        _endTimer.setSingleShot(true);
        _endTimer.setTimerType(Qt::PreciseTimer);
        connect(&_endTimer, &QTimer::timeout, this, &Track::_watchEnd);
        return;
    }
    _load(_file);
}

Track::Source Track::_sourceOf(const Production &production)
{
    if (production.hasMusic())
        return production.music();
    return Silence{SilentClock::readLength(production.checkedFile(Production::SettingsFile))};
}

void Track::_load(const std::filesystem::path &file)
{
    // What is wrong with the file is said before whatever is wrong with the audio device.
    MusicFile::check(file);
    try {
        _device = Device::acquire();
    } catch (const std::runtime_error &error) {
        throw std::runtime_error("Cannot play the music " + file.string() + ": no audio device: " + error.what());
    }
    _music.reset(loadMusic(file));
    _duration = Mix_MusicDuration(_music.get());
    if (!(_duration > 0.0))
        throw std::runtime_error("The music " + file.string() + " holds no sound");
    _samples = std::async(std::launch::async, [file] {
                   return std::shared_ptr<const MusicSamples>(std::make_shared<MusicSamples>(file));
               }).share();
    // The engine plays such a file up to the cut (and loops from there): that is its length.
    if (const auto lengths = cutShort(_music.get(), file, _duration, _samples)) {
        _duration = std::min(_duration, lengths->present);
        std::cerr << "morvelin: warning: the music " << file.string() << " is cut short: it holds "
                  << formatSeconds(lengths->present) << " s of the " << formatSeconds(lengths->announced)
                  << " s its header announces, and plays for " << formatSeconds(_duration) << " s" << std::endl;
    }
    _clock = SmoothClock(_duration, _loop, Clock::now());
}

Track::~Track()
{
    if (_device)
        _device->removeListener(this);
    _music.reset();
}

std::shared_ptr<const MusicSamples> Track::samples() const
{
    return _samples.get();
}

double Track::position() const
{
    const std::lock_guard lock(_mutex);
    return _silent ? _silent->position(Clock::now()) : _clock.position(Clock::now());
}

void Track::setPosition(double seconds)
{
    seek(seconds);
}

double Track::duration() const
{
    return _duration;
}

Track::State Track::state() const
{
    const std::lock_guard lock(_mutex);
    return _silent ? stateOf(_silent->state(Clock::now())) : _state;
}

void Track::mute()
{
    const std::lock_guard control(_control);
    _muted = true;
    if (_device && _device->isListener(this))
        Mix_VolumeMusic(0);
}

namespace {

// Counts a move of the position once it is made, whichever way the operation returns.
class JumpCount
{
public:
    explicit JumpCount(std::atomic<unsigned> &jumps) : _jumps(jumps) {}
    ~JumpCount() { ++_jumps; }
    JumpCount(const JumpCount &) = delete;
    JumpCount &operator=(const JumpCount &) = delete;

private:
    std::atomic<unsigned> &_jumps;
};

} // namespace

void Track::play()
{
    const JumpCount counted(_jumps);
    if (_silent)
        return _silently([](SilentClock &clock, Clock::time_point now) { clock.play(0.0, now); });
    const std::lock_guard control(_control);
    _playFrom(0.0);
}

void Track::playFrom(double seconds)
{
    const JumpCount counted(_jumps);
    if (_silent)
        return _silently([seconds](SilentClock &clock, Clock::time_point now) { clock.play(seconds, now); });
    if (std::isnan(seconds))
        return;
    const std::lock_guard control(_control);
    _playFrom(std::clamp(seconds, 0.0, _duration));
}

void Track::togglePause()
{
    if (_silent)
        return _silently([](SilentClock &clock, Clock::time_point now) { clock.togglePause(now); });
    const std::lock_guard control(_control);
    if (_currentState() == State::Playing)
        _pause();
    else
        _resume();
}

void Track::pause()
{
    if (_silent)
        return _silently([](SilentClock &clock, Clock::time_point now) { clock.pause(now); });
    const std::lock_guard control(_control);
    _pause();
}

void Track::resume()
{
    if (_silent)
        return _silently([](SilentClock &clock, Clock::time_point now) { clock.resume(now); });
    const std::lock_guard control(_control);
    _resume();
}

void Track::seek(double seconds)
{
    const JumpCount counted(_jumps);
    if (_silent)
        return _silently([seconds](SilentClock &clock, Clock::time_point now) { clock.seek(seconds, now); });
    const std::lock_guard control(_control);
    _seek(seconds);
}

// Rewinding the paused engine keeps it silent; playing and pausing again would let one
// buffer of sound through.
void Track::reset()
{
    const JumpCount counted(_jumps);
    if (_silent)
        return _silently([](SilentClock &clock, Clock::time_point now) { clock.reset(now); });
    const std::lock_guard control(_control);
    if (_currentState() == State::Paused)
        _seek(0.0);
    else
        _playFrom(0.0);
}

// Starting at the position directly, rather than playing and seeking, keeps the first
// buffer from sounding the beginning.
void Track::_playFrom(double seconds)
{
    {
        const std::lock_guard lock(_mutex);
        _changing = true;
    }
    _device->setListener(this);
    Mix_VolumeMusic(_muted ? 0 : MIX_MAX_VOLUME);
    const int loops = _loop ? -1 : 1;
    const bool started = (seconds > 0.0 ? Mix_FadeInMusicPos(_music.get(), loops, 0, seconds)
                                        : Mix_PlayMusic(_music.get(), loops)) == 0;
    if (!started)
        std::cerr << "morvelin: cannot play the music: " << Mix_GetError() << '\n';
    else if (seconds > 0.0)
        seconds = landedAt(_music.get(), seconds);

    const std::lock_guard lock(_mutex);
    _changing = false;
    _halted = false;
    const Clock::time_point now = Clock::now();
    if (started) {
        _clock.play(seconds, now);
        _setState(State::Playing);
    } else {
        _clock.stop(now);
        _setState(State::Stopped);
    }
}

// Paused after the end, the engine has nothing loaded: the clock alone stands for it until
// resume plays again from the clock's place.
void Track::_pause()
{
    {
        const std::lock_guard lock(_mutex);
        if (_state == State::Ended) {
            _halted = true;
            _setState(State::Paused);
            return;
        }
        if (_state != State::Playing)
            return;
        _changing = true;
    }
    Mix_PauseMusic();
    const double engine = Mix_GetMusicPosition(_music.get());
    const bool ended = Mix_PlayingMusic() == 0;

    const std::lock_guard lock(_mutex);
    _changing = false;
    const Clock::time_point now = Clock::now();
    // The music may have ended while the engine was being paused; its last buffer was
    // then left unheeded.
    if (ended && _clock.bufferMixed(engine, false, 0.0, now)) {
        _setState(State::Ended);
        return;
    }
    _clock.pause(engine, now);
    _setState(State::Paused);
}

// At the end, resuming plays from the start: there is nothing left to resume.
void Track::_resume()
{
    std::optional<double> playFrom;
    {
        const std::lock_guard lock(_mutex);
        const double position = _clock.position(Clock::now());
        if (_state == State::Ended || (_state == State::Paused && position >= _duration))
            playFrom = 0.0;
        else if (_state == State::Paused && _halted)
            playFrom = position;
        else if (_state != State::Paused)
            return;
        _changing = !playFrom;
    }
    if (playFrom) {
        _playFrom(*playFrom);
        return;
    }
    Mix_ResumeMusic();

    const std::lock_guard lock(_mutex);
    _changing = false;
    _clock.resume(Clock::now());
    _setState(State::Playing);
}

// A seek plays from the new place unless the user had paused; before the first play it
// only moves the picture.
void Track::_seek(double seconds)
{
    if (std::isnan(seconds))
        return;
    seconds = std::clamp(seconds, 0.0, _duration);
    bool ended = false;
    {
        const std::lock_guard lock(_mutex);
        if (_state == State::Stopped || (_state == State::Paused && _halted)) {
            _clock.seek(seconds, Clock::now());
            return;
        }
        ended = _state == State::Ended;
        _changing = !ended;
    }
    // The engine refuses the seek when the music ended meanwhile.
    if (ended || Mix_SetMusicPosition(seconds) != 0) {
        _playFrom(seconds);
        return;
    }
    seconds = landedAt(_music.get(), seconds);

    const std::lock_guard lock(_mutex);
    _changing = false;
    _clock.seek(seconds, Clock::now());
}

void Track::_bufferMixed(double engine, bool playing, double bufferSeconds)
{
    const std::lock_guard lock(_mutex);
    if (_changing || _state != State::Playing)
        return;
    if (_clock.bufferMixed(engine, playing, bufferSeconds, Clock::now()))
        _setState(State::Ended);
    else if (!_clock.running())
        _setState(State::Stopped);
}

void Track::_displaced()
{
    const std::lock_guard lock(_mutex);
    if (_state == State::Stopped)
        return;
    _clock.stop(Clock::now());
    _setState(State::Stopped);
}

template <typename Operation>
void Track::_silently(Operation operation)
{
    {
        const std::lock_guard lock(_mutex);
        const Clock::time_point now = Clock::now();
        operation(*_silent, now);
        _setState(stateOf(_silent->state(now)));
    }
    // The timer belongs to the track's thread; the operation may come from any.
    QMetaObject::invokeMethod(this, &Track::_watchEnd, Qt::QueuedConnection);
}

// A timer a little past the end rather than a check per frame: the end is told also
// while nothing reads the clock (the error screen of debug mode). A timer that fires
// early sets itself again; a long wait is cut into hours, which a timer's milliseconds hold.
void Track::_watchEnd()
{
    std::optional<double> left;
    {
        const std::lock_guard lock(_mutex);
        const Clock::time_point now = Clock::now();
        _setState(stateOf(_silent->state(now)));
        left = _silent->secondsToEnd(now);
    }
    if (!left) {
        _endTimer.stop();
        return;
    }
    const double milliseconds = std::ceil(std::min(*left, 3600.0) * 1000.0) + 1.0;
    _endTimer.start(std::chrono::milliseconds(static_cast<long long>(milliseconds)));
}

// Posted rather than emitted: the change may come from the render or the audio thread,
// with locks held. The news itself waits in _news, under _mutex, and the queued signal
// carries nothing, so every byte that crosses threads does so under a lock of ours (which
// a thread checker sees, where it cannot see the locks inside Qt's event queue).
void Track::_setState(State state)
{
    if (state == _state)
        return;
    _state = state;
    _news.push_back(state);
    if (_news.size() == 1)
        emit _newsPosted(QPrivateSignal());
}

void Track::_tellNews()
{
    std::vector<State> news;
    {
        const std::lock_guard lock(_mutex);
        news.swap(_news);
    }
    for (const State state : news)
        emit stateChanged(state);
}

Track::State Track::_currentState() const
{
    const std::lock_guard lock(_mutex);
    return _state;
}
