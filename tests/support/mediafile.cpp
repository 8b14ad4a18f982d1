/*
 * Answers questions about media files by running ffprobe or ffmpeg as a child process and parsing
 * what it prints. Each query runs its tool once and checks the exit code before it reads the
 * output, which is JSON, comma-separated lines or raw decoded bytes. The whole output is held in
 * memory, so decoding a long file or large pictures costs accordingly.
 */
#include "support/mediafile.h"

#include "support/command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

int MediaFile::Streams::frames() const
{
    // ffprobe writes this count as a JSON string, so a direct toInt() would give 0; a missing
    // entry gives 0 too.
    return video["nb_read_frames"].toString().toInt();
}

MediaFile::Streams MediaFile::probe(const std::filesystem::path &file)
{
    // nb_read_frames is filled in only with -count_frames, which makes ffprobe read the whole
    // file.
    const Command::Output probed =
        Command::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                      "stream=codec_type,codec_name,profile,pix_fmt,width,height,nb_read_frames,duration,bit_rate,"
                      "color_range,color_space,color_transfer,color_primaries",
                      "-of", "json", file.string()});
    if (probed.exitCode != 0)
        throw std::runtime_error("ffprobe cannot read " + file.string());
    Streams streams;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(probed.text)).object()["streams"].toArray();
    streams.count = int(all.size());
    for (const auto &value : all) {
        // A later stream of a kind replaces the earlier one, and whatever is not video goes to
        // audio: a file with one video and two audio streams keeps the second audio, with count at
        // 3.
        const QJsonObject stream = value.toObject();
        (stream["codec_type"] == "video" ? streams.video : streams.audio) = stream;
    }
    return streams;
}

std::vector<std::string> MediaFile::rgbFrames(const std::filesystem::path &file, int width, int height)
{
    const Command::Output decoded = Command::run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v",
                                                  "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                                  "pipe:"});
    if (decoded.exitCode != 0)
        throw std::runtime_error("ffmpeg cannot decode " + file.string());
    const std::size_t bytes = std::size_t(width) * height * 3;
    // Raw video carries no frame borders, so the byte count is what can betray a wrong size: at
    // 4x2 a picture takes 24 bytes, and 60 bytes are refused. Neither dimension may be zero, since
    // bytes is the divisor.
    if (decoded.text.size() % bytes != 0)
        throw std::runtime_error(file.string() + " holds pictures of another size than " + std::to_string(width) +
                                 "x" + std::to_string(height));
    std::vector<std::string> pictures;
    for (std::size_t at = 0; at + bytes <= decoded.text.size(); at += bytes)
        pictures.push_back(decoded.text.substr(at, bytes));
    return pictures;
}

double MediaFile::streamEnd(const std::filesystem::path &file, const char *stream)
{
    const Command::Output probed = Command::run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                                 "packet=pts_time,duration_time", "-of", "csv=p=0", file.string()});
    if (probed.exitCode != 0)
        throw std::runtime_error("ffprobe cannot read the packets of " + file.string());
    double end = 0.0;
    std::size_t begin = 0;
    while (begin < probed.text.size()) {
        std::size_t stop = probed.text.find('\n', begin);
        if (stop == std::string::npos)
            stop = probed.text.size();
        const std::string line = probed.text.substr(begin, stop - begin);
        const std::size_t comma = line.find(',');
        // Packets come in decoding order, so the last line need not end latest; hence the maximum.
        // atof stops at the comma: "1.5,0.04" gives 1.5 + 0.04 = 1.54. A line without a comma is
        // passed over.
        if (comma != std::string::npos)
            end = std::max(end, std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1));
        begin = stop + 1;
    }
    return end;
}

int MediaFile::loudestSample(const std::filesystem::path &file)
{
    const Command::Output decoded =
        Command::run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-f", "s16le", "-acodec",
                      "pcm_s16le", "pipe:"});
    // Empty output is an error as well, so that a result of 0 means silent samples and not absent
    // ones.
    if (decoded.exitCode != 0 || decoded.text.empty())
        throw std::runtime_error("ffmpeg cannot decode the sound of " + file.string());
    int loudest = 0;
    for (std::size_t at = 0; at + 1 < decoded.text.size(); at += 2) {
        const auto low = static_cast<unsigned char>(decoded.text[at]);
        const auto high = static_cast<unsigned char>(decoded.text[at + 1]);
        // The cast to int16_t restores the sign: bytes 00 80 make 0x8000, which is -32768. Its
        // magnitude does not fit 16 bits, so it is widened to int before abs.
        const auto sample = static_cast<std::int16_t>(std::uint16_t(low | (high << 8)));
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return loudest;
}
