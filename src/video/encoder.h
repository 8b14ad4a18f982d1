#pragma once

#include "video/exportformat.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The video encoder of an export: an `ffmpeg` child process that joins raw frames with
// the music (or silence, for a production without music) into a video file. Frames go
// through a small fixed pool of buffers: the render thread fills one (acquire, submit)
// while a writer thread pushes the earlier ones down ffmpeg's standard input, so
// rendering and encoding overlap and the render thread only waits when every buffer is
// still queued. A failed encoder (ffmpeg gone, pipe broken, non-zero exit) is reported as
// std::runtime_error, never as success, and the child process never outlives its owner,
// nor this process, whatever ends it. ffmpeg writes under a temporary name beside the
// output (TemporaryOutput), renamed into place when the file is whole: a failure leaves
// an existing file as it was. ffmpeg's standard error passes through to the program's,
// and a failure's message carries the error ffmpeg gave there ("No space left on
// device"), which alone tells what went wrong.
class Encoder
{
public:
    struct Settings
    {
        int width = 1920, height = 1080, framerate = 60;
        std::filesystem::path music;
        std::string output;
        // The span of the music that goes with the frames, so that an export of a range of
        // frames carries the music of the same span; no length means to the music's end.
        double musicStart = 0.0;
        std::optional<double> musicLength = std::nullopt;
        // The format's --quality (ExportFormat::quality); none means its default.
        std::optional<int> quality = std::nullopt;
        // The number of the first frame: an image sequence's first file is numbered with it.
        int firstFrame = 0;
        // Without a music file (music empty), the length of the whole silence that stands
        // for it, in seconds: the file gets a silent sound track of the span, or of this
        // length, in the format's usual codec, so every export has the same streams.
        double silence = 0.0;
        // The frames the export means to write; fewer (an export ended early) get the
        // music of the frames written alone. 0 when unknown: the music is as asked.
        int frames = 0;
    };

    // Frames that may wait for the writer at once; bounds memory to a few frames.
    static constexpr std::size_t BufferCount = 4;

    // ffmpeg's arguments, without the program name. The output's name chooses the file's
    // format (ExportFormat), and so the frames' pixel format: ffmpeg takes them as they
    // come and converts nothing. Throws std::runtime_error for a name that chooses none or
    // a quality outside the format's range.
    static std::vector<std::string> arguments(const Settings &settings);

    // Starts program (looked up on the search path unless it holds a '/') with arguments(settings).
    // Throws std::runtime_error when the output's name chooses no format, the quality does
    // not fit it, the size is odd, the output's folder is missing or not writable, or the
    // program cannot be started.
    explicit Encoder(const Settings &settings, const std::string &program = "ffmpeg");
    // Without finish(): stops the writer, kills the child and reaps it.
    ~Encoder();
    Encoder(Encoder &&other) noexcept;
    Encoder &operator=(Encoder &&other) noexcept;
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // What each frame holds (ExportFormat::pixelFormat of the output), and its size.
    ExportFormat::PixelFormat pixelFormat() const;
    std::size_t frameBytes() const;
    // A buffer of frameBytes() bytes to fill with the next frame; blocks while every buffer
    // is queued. Throws std::runtime_error naming the cause once the encoder has failed.
    std::uint8_t *acquire();
    // Queues the buffer of the last acquire() for writing, after the frames before it.
    void submit();
    // Writes every queued frame, closes ffmpeg's input, waits for it to exit and renames the
    // file into place. Fewer frames than Settings::frames get the music of those frames
    // alone (a second ffmpeg run copies the pictures and encodes the music again). Returns
    // only when all frames were written, ffmpeg exited with status 0 and the file is in
    // place; throws otherwise, leaving no file of its own.
    void finish();

    // The child's process id (kept after it has been reaped, so callers can check it is gone).
    pid_t processId() const;

private:
    struct State;

    std::unique_ptr<State> _state;
};
