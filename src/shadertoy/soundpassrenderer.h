#pragma once

#include <filesystem>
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

    // sound is the pass's file, in the folder whose files it includes (Common's code);
    // passName ("Sound") names the pass in messages. Writes frames samples per channel
    // into wav. Throws std::runtime_error naming the pass and the compiler's log when the
    // pass does not build, naming wav and libsndfile's reason when it cannot be written,
    // and with EGL's reason when no off-screen context can be made. The shader's own
    // wrapper is written beside sound while it builds, and removed again.
    static void render(const std::filesystem::path &sound, const std::string &passName,
                       const std::filesystem::path &wav, int frames = SampleRate * Seconds);

    // Whether the code (a pass's, comments and all) defines the older mainSound(float).
    static bool takesTimeOnly(const std::string &code);
};
