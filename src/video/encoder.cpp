#include "video/encoder.h"

#include "common/numbertext.h"
#include "music/musicsamples.h"
#include "video/exportformat.h"
#include "video/temporaryoutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char **environ;

namespace {

// How long a child that broke the pipe gets to exit on its own before it is killed.
constexpr int ExitGraceMilliseconds = 5000;

std::string systemError(int error)
{
    return std::strerror(error);
}

// The texts of the system's errors, which ffmpeg puts at the end of a line that says
// what failed ("av_interleaved_write_frame(): No space left on device").
const std::vector<std::string> &systemErrorTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (int error = 1; error < 134; ++error)
            if (const char *text = strerrordesc_np(error))
                all.push_back(std::string(": ") + text);
        return all;
    }();
    return texts;
}

bool endsWithSystemError(const std::string &line)
{
    for (const std::string &text : systemErrorTexts())
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

bool startsWith(const std::string &line, const char *start)
{
    return line.rfind(start, 0) == 0;
}

// ffmpeg's lines that tell no cause: its progress, its summary, its last words, and the
// warnings it gives on its way (an input's queue that filled while the other was read).
bool isNoise(const std::string &line)
{
    return line.empty() || startsWith(line, "frame=") || startsWith(line, "size=") || startsWith(line, "video:") ||
           startsWith(line, "Last message repeated") || line == "Conversion failed!" ||
           line.find("Thread message queue blocking") != std::string::npos ||
           startsWith(line, "Error initializing output stream");
}

// What ffmpeg's standard error tells of its failure, read line by line as it comes: the
// last line that ends with a system error's text ("...: No space left on device"), else
// the first that a library marked as an error ("x264 [error]: high profile doesn't
// support lossless"), else the last line that is not noise.
struct CauseLines
{
    std::string line;
    std::string last;
    std::string systemError;
    std::string marked;
    // ffmpeg reports a file it could not finish and still exits with 0.
    std::string closingError;

    void feed(std::string_view chunk)
    {
        // ffmpeg ends its progress lines with a carriage return and the rest with a newline.
        for (const char c : chunk) {
            if (c == '\r' || c == '\n') {
                note(line);
                line.clear();
            } else if (line.size() < 1000) {
                line += c;
            }
        }
    }

    void end()
    {
        note(line);
        line.clear();
    }

    std::string cause() const
    {
        if (!systemError.empty())
            return systemError;
        return marked.empty() ? last : marked;
    }

    void note(const std::string &text)
    {
        const std::size_t begin = text.find_first_not_of(" \t");
        const std::size_t end = text.find_last_not_of(" \t");
        const std::string trimmed = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
        if (isNoise(trimmed))
            return;
        last = trimmed;
        if (endsWithSystemError(trimmed))
            systemError = trimmed;
        if (marked.empty() && (trimmed.find("[error]") != std::string::npos || trimmed.find("[fatal]") != std::string::npos))
            marked = trimmed;
        if (closingError.empty() &&
            (startsWith(trimmed, "Error writing trailer of ") || startsWith(trimmed, "Error closing file ")))
            closingError = trimmed;
    }
};

// Passes bytes on to the program's standard error, whole.
void passOn(const char *bytes, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const ssize_t passed = ::write(STDERR_FILENO, bytes + done, count - done);
        if (passed < 0 && errno == EINTR)
            continue;
        if (passed <= 0)
            break;
        done += std::size_t(passed);
    }
}

// The file program names: itself when it holds a '/', else the first executable of that
// name on the search path. Looked up before fork, where the child could not allocate.
std::string findProgram(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char *searched = std::getenv("PATH");
    const std::string path = searched && *searched ? searched : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = end == begin ? "." : path.substr(begin, end - begin);
        const std::string candidate = folder + "/" + program;
        struct stat file;
        if (::stat(candidate.c_str(), &file) == 0 && S_ISREG(file.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

// Starts program with these arguments (words[0] its name), its standard input and error
// on input and errors, with default signal handling and no blocked signals, in a process
// group of its own: Ctrl+C in the terminal reaches the program, which ends the export in
// order and then closes ffmpeg's input, not ffmpeg, which would stop reading at once and
// lose the frames still on their way. The child is killed when the thread that started it
// ends (PR_SET_PDEATHSIG), and so when this process dies by any signal, SIGKILL included;
// an Encoder lives within the thread that made it (the render thread's loop), so a thread
// that ends normally has reaped its child before. Returns the child's id, or -1 with errno.
pid_t startChild(const std::string &program, std::vector<std::string> words, int input, int errors)
{
    const std::string file = findProgram(program);
    if (file.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The exec's failure comes back through this pipe; a successful exec closes it.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) < 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here: another thread may hold any lock.
        ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) < 0 || ::getppid() != parent)
            ::_exit(127);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(input, STDIN_FILENO) >= 0 && ::dup2(errors, STDERR_FILENO) >= 0)
            ::execve(file.c_str(), argv.data(), environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t count = ::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(status[1]);
    if (pid < 0) {
        ::close(status[0]);
        errno = forkError;
        return -1;
    }
    // As a shell does, so that the group exists whichever of the two runs first.
    ::setpgid(pid, pid);
    int error = 0;
    ssize_t count;
    while ((count = ::read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(status[0]);
    if (count == sizeof error) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
}

std::string signalText(int signal)
{
    const char *text = sigdescr_np(signal);
    return std::to_string(signal) + (text ? std::string(" (") + text + ")" : std::string());
}

// The input that stands for the music: the music file from start for length (none: to
// its end), or silence of length, or of the settings' silence when none is given.
std::vector<std::string> musicInput(const Encoder::Settings &settings, double start, std::optional<double> length)
{
    if (settings.music.empty()) {
        // Silence is the same everywhere: only its length counts. It has the music's
        // usual shape, stereo at the rate the music is mixed at, and goes through the
        // same filters and codec as music would.
        return {
            "-f", "lavfi",
            "-t", shortestFixed(length.value_or(settings.silence)),
            "-i", "anullsrc=channel_layout=stereo:sample_rate=" + std::to_string(MusicSamples::Rate),
        };
    }
    // Input options go before the input they belong to. The seconds are in fixed
    // notation, the shortest that reads back: ffmpeg does not read "1e-05".
    std::vector<std::string> words;
    if (start > 0.0)
        words = {"-ss", shortestFixed(start)};
    if (length) {
        words.push_back("-t");
        words.push_back(shortestFixed(*length));
    }
    words.push_back("-i");
    words.push_back(ExportFormat::fileArgument(settings.music.string()));
    return words;
}

} // namespace

struct Encoder::State
{
    std::string name;
    std::string output;
    ExportFormat::PixelFormat pixelFormat = ExportFormat::PixelFormat::Rgb24;
    std::size_t frameBytes = 0;
    std::unique_ptr<std::uint8_t[]> pool;

    pid_t pid = -1;
    int pidfd = -1;
    bool reaped = false;
    bool killed = false;
    int status = 0;
    int input = -1;
    int wake = -1;
    // ffmpeg's standard error, read by errorReader until ffmpeg closes it or stopErrors
    // is signalled; what it found is read only after the thread is joined.
    int errors = -1;
    int stopErrors = -1;
    std::thread errorReader;
    CauseLines causes;

    // The file ffmpeg writes, renamed onto the output when whole, and what a shorter
    // export needs to give it the music of its own frames.
    Settings settings;
    std::string program;
    std::optional<TemporaryOutput> temporary;

    // Shared with the writer thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t submitted = 0;
    std::uint64_t written = 0;
    bool closing = false;
    bool cancelled = false;
    int writeError = 0;

    // Touched only by the thread that uses the Encoder.
    bool acquired = false;
    bool finished = false;
    std::string failure;
    std::thread writer;

    ~State();

    std::uint8_t *buffer(std::uint64_t frame) const { return pool.get() + (frame % BufferCount) * frameBytes; }
    std::string prefix() const { return "Cannot export the video to \"" + output + "\": "; }

    void writeLoop();
    int writeFrame(const std::uint8_t *frame);
    void readErrors();
    void cutMusic();
    void stopErrorReader();
    void stopWriter(bool cancel);
    void closeInput();
    void reap(bool grace);
    std::string cause() const;
    [[noreturn]] void fail();
};

Encoder::State::~State()
{
    if (writer.joinable())
        stopWriter(true);
    closeInput();
    if (pid > 0 && !reaped) {
        ::kill(pid, SIGKILL);
        killed = true;
        reap(false);
    }
    stopErrorReader();
    for (const int descriptor : {pidfd, wake, errors, stopErrors})
        if (descriptor >= 0)
            ::close(descriptor);
}

void Encoder::State::writeLoop()
{
    // A write to a pipe whose reader is gone raises SIGPIPE, which would end the whole
    // program; blocked here, the write fails with EPIPE and the encoder reports it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    for (;;) {
        const std::uint8_t *frame = nullptr;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return cancelled || closing || written < submitted; });
            if (cancelled || written == submitted)
                return;
            frame = buffer(written);
        }
        const int error = writeFrame(frame);
        if (error == EPIPE) {
            // Take the signal the failed write left pending, so it cannot reach anyone later.
            const timespec now{};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        {
            std::lock_guard lock(mutex);
            if (error == 0)
                ++written;
            else if (error != ECANCELED)
                writeError = error;
        }
        changed.notify_all();
        if (error != 0)
            return;
    }
}

// Writes one frame whole; the pipe is non-blocking so that a cancel can interrupt a
// writer that waits on a reader that does not read.
int Encoder::State::writeFrame(const std::uint8_t *frame)
{
    std::size_t done = 0;
    while (done < frameBytes) {
        const ssize_t count = ::write(input, frame + done, frameBytes - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waits[2] = {{input, POLLOUT, 0}, {wake, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR)
                return errno;
            if (waits[1].revents != 0)
                return ECANCELED;
            continue;
        }
        return count < 0 ? errno : EIO;
    }
    return 0;
}

void Encoder::State::readErrors()
{
    // As for the writer: a standard error whose reader is gone must not end the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    char chunk[4096];
    bool stopping = false;
    for (;;) {
        if (!stopping) {
            pollfd waits[2] = {{errors, POLLIN, 0}, {stopErrors, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            stopping = waits[1].revents != 0;
        }
        const ssize_t count = ::read(errors, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        // Once told to stop (ffmpeg has exited), what is left in the pipe is read and no more
        // awaited: a process ffmpeg started might hold the pipe open.
        if (count < 0 && errno == EAGAIN && !stopping)
            continue;
        if (count <= 0)
            break;
        passOn(chunk, std::size_t(count));
        causes.feed(std::string_view(chunk, std::size_t(count)));
    }
    causes.end();
}

void Encoder::State::stopErrorReader()
{
    if (!errorReader.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t count = ::write(stopErrors, &one, sizeof one);
    errorReader.join();
}

void Encoder::State::stopWriter(bool cancel)
{
    {
        std::lock_guard lock(mutex);
        closing = true;
        cancelled = cancelled || cancel;
    }
    changed.notify_all();
    if (cancel) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t count = ::write(wake, &one, sizeof one);
    }
    writer.join();
}

void Encoder::State::closeInput()
{
    if (input >= 0) {
        ::close(input);
        input = -1;
    }
}

// With grace, a child that has not exited within ExitGraceMilliseconds is killed; without,
// the wait lasts as long as the child runs (an encoder finishing its file).
void Encoder::State::reap(bool grace)
{
    if (grace && !killed) {
        if (pidfd >= 0) {
            pollfd exited{pidfd, POLLIN, 0};
            while (::poll(&exited, 1, ExitGraceMilliseconds) < 0 && errno == EINTR) {
            }
        }
        pid_t result;
        while ((result = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (result == pid) {
            reaped = true;
            return;
        }
        ::kill(pid, SIGKILL);
        killed = true;
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}

std::string Encoder::State::cause() const
{
    const std::string line = causes.cause();
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return name + " exited with status " + std::to_string(WEXITSTATUS(status)) + (line.empty() ? "" : ": " + line);
    // A file-size limit ends ffmpeg by SIGXFSZ in the middle of a write.
    if (WIFSIGNALED(status) && !killed)
        return name + " was killed by signal " + signalText(WTERMSIG(status));
    if (WIFEXITED(status) && !causes.closingError.empty())
        return name + " could not finish the file: " + causes.closingError;
    std::string text;
    if (writeError == EPIPE)
        text = name + " stopped reading its input (broken pipe)";
    else if (writeError != 0)
        text = "writing to " + name + " failed: " + systemError(writeError);
    if (killed)
        text += (text.empty() ? "" : "; ") + name + " did not exit and was killed";
    return text;
}

void Encoder::State::fail()
{
    stopWriter(true);
    closeInput();
    reap(true);
    stopErrorReader();
    finished = true;
    failure = prefix() + cause();
    temporary.reset();
    throw std::runtime_error(failure);
}

std::vector<std::string> Encoder::arguments(const Settings &settings)
{
    const auto format = ExportFormat::fromOutput(settings.output);
    const std::string prefix = "Cannot export the video to \"" + settings.output + "\": ";
    if (!format)
        throw std::runtime_error(prefix + "the name chooses no format: it must end in " + ExportFormat::acceptedNames());
    if (settings.quality) {
        const std::string refused = format->checkQuality(*settings.quality);
        if (!refused.empty())
            throw std::runtime_error(prefix + refused);
    }
    // An image sequence's music is always whole: its images are numbered from the start.
    const bool whole = format->kind() == ExportFormat::Kind::PngSequence;
    // ffmpeg starts before the shaders are built: a run that fails then shows its own
    // message alone, not ffmpeg's list of its build's options first.
    std::vector<std::string> words = {"-hide_banner"};
    const std::vector<std::string> tags = format->pictureTags();
    words.insert(words.end(), tags.begin(), tags.end());
    words.insert(words.end(), {
        "-f", "rawvideo",
        "-pix_fmt", ExportFormat::pixelFormatName(format->pixelFormat()),
        "-r", std::to_string(settings.framerate),
        "-s", std::to_string(settings.width) + "x" + std::to_string(settings.height),
        "-i", "pipe:",
    });
    const std::vector<std::string> music =
        whole ? musicInput(settings, 0.0, std::nullopt) : musicInput(settings, settings.musicStart, settings.musicLength);
    words.insert(words.end(), music.begin(), music.end());
    const std::vector<std::string> rest = format->outputArguments(settings.output, settings.quality, settings.firstFrame);
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

Encoder::Encoder(const Settings &settings, const std::string &program)
    : _state(std::make_unique<State>())
{
    State &state = *_state;
    state.name = std::filesystem::path(program).filename().string();
    state.output = settings.output;
    if (settings.width <= 0 || settings.height <= 0 || settings.framerate <= 0)
        throw std::runtime_error(state.prefix() + "invalid frame size or frame rate");
    // 4:2:0 pictures hold one colour sample per 2x2 pixels.
    if (settings.width % 2 != 0 || settings.height % 2 != 0)
        throw std::runtime_error(state.prefix() + "the size " + std::to_string(settings.width) + "x" +
                                 std::to_string(settings.height) + " is not even in both directions");
    if (settings.musicStart < 0.0 || (settings.musicLength && *settings.musicLength <= 0.0) ||
        (settings.music.empty() && !(settings.silence > 0.0)))
        throw std::runtime_error(state.prefix() + "invalid span of the music");
    if (settings.output.empty())
        throw std::runtime_error(state.prefix() + "no output file was given");
    // The name and the quality, checked before anything is made.
    std::vector<std::string> words = arguments(settings);

    // ffmpeg would find these only after it has been fed frames; say so before starting.
    std::filesystem::path folder = std::filesystem::path(settings.output).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    const std::filesystem::file_status folderStatus = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(folderStatus))
        throw std::runtime_error(state.prefix() + "the folder \"" + folder.string() + "\" does not exist");
    if (!std::filesystem::is_directory(folderStatus))
        throw std::runtime_error(state.prefix() + "\"" + folder.string() + "\" is not a folder");
    // Permission bits do not tell (root ignores them, read-only mounts ignore them): try it.
    std::string probe = (folder / ".morvelin-write-test-XXXXXX").string();
    const int probeFile = ::mkostemp(probe.data(), O_CLOEXEC);
    if (probeFile < 0)
        throw std::runtime_error(state.prefix() + "cannot write in the folder \"" + folder.string() +
                                 "\": " + systemError(errno));
    ::close(probeFile);
    ::unlink(probe.c_str());

    // ffmpeg writes beside the output under a temporary name, renamed when the file is whole.
    state.settings = settings;
    state.program = program;
    const auto format = ExportFormat::fromOutput(settings.output);
    state.temporary.emplace(settings.output, format->kind() == ExportFormat::Kind::PngSequence);
    Settings temporarySettings = settings;
    temporarySettings.output = state.temporary->path();
    words = arguments(temporarySettings);

    state.pixelFormat = ExportFormat::fromOutput(settings.output)->pixelFormat();
    state.frameBytes = ExportFormat::frameBytes(state.pixelFormat, settings.width, settings.height);
    state.pool = std::make_unique_for_overwrite<std::uint8_t[]>(BufferCount * state.frameBytes);

    state.wake = ::eventfd(0, EFD_CLOEXEC);
    if (state.wake < 0)
        throw std::runtime_error(state.prefix() + "eventfd: " + systemError(errno));
    state.stopErrors = ::eventfd(0, EFD_CLOEXEC);
    if (state.stopErrors < 0)
        throw std::runtime_error(state.prefix() + "eventfd: " + systemError(errno));
    int errorEnds[2];
    if (::pipe2(errorEnds, O_CLOEXEC) < 0)
        throw std::runtime_error(state.prefix() + "cannot make a pipe: " + systemError(errno));
    state.errors = errorEnds[0];
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) < 0) {
        ::close(errorEnds[1]);
        throw std::runtime_error(state.prefix() + "cannot make a pipe: " + systemError(errno));
    }

    // Both pipe ends are close-on-exec; only the copies on the child's standard input and error survive.
    words.insert(words.begin(), program);
    state.pid = startChild(program, words, pipeEnds[0], errorEnds[1]);
    const int startError = errno;
    ::close(pipeEnds[0]);
    ::close(errorEnds[1]);
    if (state.pid < 0) {
        ::close(pipeEnds[1]);
        state.pid = -1;
        throw std::runtime_error(state.prefix() + "cannot start \"" + program + "\": " + systemError(startError));
    }
    state.input = pipeEnds[1];
    // A frame is megabytes: a pipe of the largest size a user may ask for (1 MiB unless
    // raised) moves it in fewer turns of writer and reader. The default size still works.
    ::fcntl(state.input, F_SETPIPE_SZ, 1 << 20);
    ::fcntl(state.input, F_SETFL, ::fcntl(state.input, F_GETFL) | O_NONBLOCK);
    // Lets a failed encoder wait a bounded time for the child; not having one only means
    // a misbehaving child is killed sooner.
    state.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, state.pid, 0));

    ::fcntl(state.errors, F_SETFL, ::fcntl(state.errors, F_GETFL) | O_NONBLOCK);
    state.errorReader = std::thread(&State::readErrors, &state);
    state.writer = std::thread(&State::writeLoop, &state);
}

Encoder::~Encoder() = default;
Encoder::Encoder(Encoder &&other) noexcept = default;
Encoder &Encoder::operator=(Encoder &&other) noexcept = default;

ExportFormat::PixelFormat Encoder::pixelFormat() const
{
    return _state->pixelFormat;
}

std::size_t Encoder::frameBytes() const
{
    return _state->frameBytes;
}

pid_t Encoder::processId() const
{
    return _state->pid;
}

std::uint8_t *Encoder::acquire()
{
    State &state = *_state;
    assert(!state.acquired);
    if (state.finished) {
        if (!state.failure.empty())
            throw std::runtime_error(state.failure);
        throw std::logic_error("Encoder::acquire after finish");
    }
    {
        std::unique_lock lock(state.mutex);
        state.changed.wait(lock, [&state] {
            return state.writeError != 0 || state.submitted - state.written < BufferCount;
        });
        if (state.writeError == 0) {
            state.acquired = true;
            return state.buffer(state.submitted);
        }
    }
    state.fail();
}

void Encoder::submit()
{
    State &state = *_state;
    assert(state.acquired);
    state.acquired = false;
    {
        std::lock_guard lock(state.mutex);
        ++state.submitted;
    }
    state.changed.notify_all();
}

void Encoder::finish()
{
    State &state = *_state;
    if (state.finished) {
        if (!state.failure.empty())
            throw std::runtime_error(state.failure);
        return;
    }
    // A buffer acquired but not submitted is dropped: it was never handed over.
    state.acquired = false;
    state.stopWriter(false);
    state.closeInput();
    state.reap(state.writeError != 0);
    state.stopErrorReader();
    state.finished = true;
    const std::string cause = state.cause();
    if (!cause.empty()) {
        state.failure = state.prefix() + cause;
        state.temporary.reset();
        throw std::runtime_error(state.failure);
    }
    // An export that ended before its last frame carries the music of its own frames, not
    // the whole span it was started for: ffmpeg, told to take both streams whole, cannot
    // know where the pictures will stop.
    const bool sequence = ExportFormat::fromOutput(state.output)->kind() == ExportFormat::Kind::PngSequence;
    if (!sequence && state.settings.frames > 0 && state.submitted > 0 &&
        state.submitted < std::uint64_t(state.settings.frames))
        state.cutMusic();
    try {
        state.temporary->commit();
    } catch (const std::runtime_error &error) {
        state.failure = error.what();
        throw;
    }
}

void Encoder::State::cutMusic()
{
    TemporaryOutput cut(output, false, "cut");
    std::vector<std::string> words = {program, "-hide_banner", "-nostdin", "-i",
                                      ExportFormat::fileArgument(temporary->path())};
    // A sound stream that ends only on whole codec frames ends on the first one past its
    // input: half such a frame less puts that end within half a frame of the pictures'.
    const double pictures = double(submitted) / double(settings.framerate);
    const double soundFrame = ExportFormat::fromOutput(output)->soundFrameSeconds();
    const double length = soundFrame > 0.0 ? std::max(soundFrame, pictures - soundFrame / 2) : pictures;
    const std::vector<std::string> music = musicInput(settings, settings.musicStart, length);
    words.insert(words.end(), music.begin(), music.end());
    const std::vector<std::string> rest = ExportFormat::fromOutput(output)->remuxArguments(cut.path());
    words.insert(words.end(), rest.begin(), rest.end());

    const auto failWith = [this](const std::string &cause) {
        temporary.reset();
        failure = prefix() + cause;
        throw std::runtime_error(failure);
    };
    int errorEnds[2];
    if (::pipe2(errorEnds, O_CLOEXEC) < 0)
        failWith("cannot make a pipe: " + systemError(errno));
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = startChild(program, words, nothing < 0 ? errorEnds[0] : nothing, errorEnds[1]);
    const int startError = errno;
    ::close(errorEnds[1]);
    if (nothing >= 0)
        ::close(nothing);
    if (child < 0) {
        ::close(errorEnds[0]);
        failWith("cannot start \"" + program + "\": " + systemError(startError));
    }
    CauseLines lines;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(errorEnds[0], chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        passOn(chunk, std::size_t(count));
        lines.feed(std::string_view(chunk, std::size_t(count)));
    }
    lines.end();
    ::close(errorEnds[0]);
    int result = 0;
    while (::waitpid(child, &result, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(result))
        failWith(name + " was killed by signal " + signalText(WTERMSIG(result)) + " while it cut the music");
    if (WEXITSTATUS(result) != 0)
        failWith(name + " exited with status " + std::to_string(WEXITSTATUS(result)) +
                 (lines.cause().empty() ? "" : ": " + lines.cause()));
    if (!lines.closingError.empty())
        failWith(name + " could not finish the file: " + lines.closingError);
    temporary = std::move(cut);
}
