#include "tone.h"

#include "command.h"

#include <gtest/gtest.h>

#include <sstream>

std::filesystem::path Tone::make(const std::filesystem::path &file, double seconds, double frequency)
{
    std::filesystem::create_directories(file.parent_path());
    std::ostringstream source;
    source << "sine=frequency=" << frequency << ":sample_rate=44100:duration=" << seconds;
    const auto made = Command::run(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source.str(), "-ac", "2", "-b:a", "192k", file.string()});
    EXPECT_EQ(made.exitCode, 0) << "ffmpeg could not make " << file;
    return file;
}

std::filesystem::path Tone::makeSweep(const std::filesystem::path &file, double seconds, double from, double to)
{
    std::filesystem::create_directories(file.parent_path());
    // The phase of a linear glide: 2π (from·t + (to − from)·t² / (2·seconds)).
    std::ostringstream source;
    source << "aevalsrc=exprs=0.8*sin(2*PI*(" << from << "*t+" << (to - from) / (2.0 * seconds)
           << "*t*t)):sample_rate=44100:duration=" << seconds;
    const auto made = Command::run(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source.str(), "-ac", "2", "-b:a", "192k", file.string()});
    EXPECT_EQ(made.exitCode, 0) << "ffmpeg could not make " << file;
    return file;
}
