#pragma once

#include <filesystem>

// What the export benchmarks share: a production cheap to draw, and silence on the
// terminal while they time.

// A resource folder with a cheap but moving shader (so the encoder has real work), the
// icon, two small images and a tone of toneSeconds. Throws std::runtime_error when ffmpeg
// cannot make the tone.
void writeCheapResources(const std::filesystem::path &folder, double toneSeconds);

// Standard output and standard error (the progress lines, ffmpeg's report, which it
// inherits) silenced while it lives.
class Quiet
{
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int _saved[2];
};
