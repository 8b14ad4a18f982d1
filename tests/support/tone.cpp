/*
 * Builds descriptions of sound for ffmpeg's lavfi input and has ffmpeg write them to a file. Both
 * tone methods only compose a source text and pass it to makeFrom(), which runs the command and
 * returns the path it was given.
 */
#include "support/tone.h"

#include "support/command.h"

#include <sstream>
#include <stdexcept>

namespace {

// The sources above are mono; "-ac 2" makes them stereo.
const std::vector<std::string> StereoMp3 = {"-ac", "2", "-b:a", "192k"};

} // namespace

std::filesystem::path Tone::make(const std::filesystem::path &file, double seconds, double frequency)
{
    std::ostringstream source;
    source << "sine=frequency=" << frequency << ":sample_rate=44100:duration=" << seconds;
    return makeFrom(file, source.str(), StereoMp3);
}

std::filesystem::path Tone::makeSweep(const std::filesystem::path &file, double seconds, double from, double to)
{
    // The phase of a linear glide: 2π (from·t + (to − from)·t² / (2·seconds)).
    std::ostringstream source;
    // From 200 to 800 Hz in 2 s the factor is 600 / 4 = 150; the phase 200t + 150t² then has the
    // frequency 200 + 300t, which reaches 800 at t = 2.
    source << "aevalsrc=exprs=0.8*sin(2*PI*(" << from << "*t+" << (to - from) / (2.0 * seconds)
           << "*t*t)):sample_rate=44100:duration=" << seconds;
    return makeFrom(file, source.str(), StereoMp3);
}

std::filesystem::path Tone::makeFrom(const std::filesystem::path &file, const std::string &source,
                                     const std::vector<std::string> &options)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    // "-y" overwrites an existing file instead of asking. The options must stand between the input
    // and the output file, since ffmpeg applies them to the file that follows.
    std::vector<std::string> words = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(file.string());
    if (Command::run(words).exitCode != 0)
        throw std::runtime_error("ffmpeg could not make " + file.string() + " from " + source);
    return file;
}
