#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

// Plays a Shadertoy sound pass once, off-line, into a WAV file: the pass's mainSound,
// `vec2 mainSound(int samp, float time)` or the older `vec2 mainSound(float time)`,
// returns the stereo sample at each time, and Shadertoy plays Seconds of it at
// SampleRate. The pass runs on an off-screen OpenGL context (no display needed) as a
// fragment shader that draws BlockSide × BlockSide samples at a time into a float
// target, one sample a pixel, numbered from gl_FragCoord; the samples are read back,
// clamped to -1..1 and written as 16-bit stereo.
class SoundPassRenderer
{
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Seconds = 180;
    static constexpr int BlockSide = 512;

    // The WAV file that cannot be written, and why ("cannot write the sound: File too
    // large"): the cause apart, for a caller that names the file as its user knows it.
    class WriteFailure : public std::runtime_error
    {
    public:
        WriteFailure(const std::filesystem::path &file, const std::string &cause)
            : std::runtime_error(file.string() + ": " + cause)
            , _cause(cause)
        {
        }
        const std::string &cause() const { return _cause; }

    private:
        std::string _cause;
    };

    // sound is the pass's file, in the folder whose files it includes (Common's code);
    // passName ("Sound") names the pass in messages. Writes frames samples per channel
    // into wav. Throws std::runtime_error naming the pass and the compiler's log when the
    // pass does not build, WriteFailure with the system's or libsndfile's reason when wav
    // cannot be written (to its last byte, closed), and std::runtime_error with EGL's
    // reason when no off-screen context can be made. The shader's own wrapper is written
    // beside sound while it builds, and removed again. betweenBlocks, when given, is
    // called before each block of samples; what it throws ends the rendering.
    static void render(const std::filesystem::path &sound, const std::string &passName,
                       const std::filesystem::path &wav, int frames = SampleRate * Seconds,
                       const std::function<void()> &betweenBlocks = {});

    // Whether the code (a pass's, comments and all) defines the older mainSound(float).
    static bool takesTimeOnly(const std::string &code);
};
