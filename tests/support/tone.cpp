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
