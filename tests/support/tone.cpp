#include "tone.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

std::filesystem::path Tone::make(const std::filesystem::path &file, double seconds, double frequency)
{
    std::filesystem::create_directories(file.parent_path());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
                            "-ac", "2", "-b:a", "192k", QString::fromStdString(file.string())});
    const bool finished = ffmpeg.waitForFinished(60000);
    EXPECT_TRUE(finished && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0)
        << "ffmpeg could not make " << file << ": " << ffmpeg.readAll().toStdString();
    return file;
}
