#include "video/exportformat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Kind = ExportFormat::Kind;

TEST(ExportFormatTest, TheNameChoosesTheFormat)
{
    const std::pair<const char *, std::optional<Kind>> cases[] = {
        {"out.mp4", Kind::Mp4},
        {"/renders/Final Cut.MP4", Kind::Mp4},
        {"edit.mov", Kind::Mov},
        {"master.mkv", Kind::Mkv},
        {"page.webm", Kind::WebM},
        {"frames/%05d.png", Kind::PngSequence},
        {"%d.png", Kind::PngSequence},
        {"shot_%3d_final.PNG", Kind::PngSequence},
        // A PNG name without exactly one frame number field, or with it in a folder's name.
        {"still.png", std::nullopt},
        {"a%05d_%05d.png", std::nullopt},
        {"100%.png", std::nullopt},
        {"take%02d/image.png", std::nullopt},
        // The field's width: two digits, or three led by a zero.
        {"%99d.png", Kind::PngSequence},
        {"%005d.png", Kind::PngSequence},
        {"%105d.png", std::nullopt},
        {"%0005d.png", std::nullopt},
        {"%x.png", std::nullopt},
        {"%-5d.png", std::nullopt},
        {"clip.avi", std::nullopt},
        {"clip.mp4.part", std::nullopt},
        {"mp4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, kind] : cases) {
        const auto format = ExportFormat::fromOutput(name);
        ASSERT_EQ(format.has_value(), kind.has_value()) << name;
        if (format) {
            EXPECT_EQ(format->kind(), *kind) << name;
        }
    }
}

// The music of a sequence goes beside its images, named after the text before the field.
TEST(ExportFormatTest, SequencesMusicLiesBesideTheImages)
{
    const std::pair<const char *, const char *> cases[] = {
        {"frames/%05d.png", "frames/music.wav"},
        {"%d.png", "music.wav"},
        {"out/take%04d.png", "out/take.wav"},
        {"/tmp/a b/shot_%d.png", "/tmp/a b/shot_.wav"},
        {"a/b/%005d_x.png", "a/b/music.wav"},
    };
    for (const auto &[name, music] : cases)
        EXPECT_EQ(ExportFormat::fromOutput(name)->musicFile(name), music) << name;
}

// A name of tens of megabytes is read in one pass over it.
TEST(ExportFormatTest, LongNamesAreReadInOnePass)
{
    const std::string folder = std::string(30'000'000, 'f') + "/";
    const std::string name = folder + "%05d" + std::string(30'000'000, 's') + ".png";
    ASSERT_TRUE(ExportFormat::fromOutput(name));
    EXPECT_EQ(ExportFormat::fromOutput(name)->musicFile(name), folder + "music.wav");
    EXPECT_FALSE(ExportFormat::fromOutput(folder + "%05d" + std::string(30'000'000, 's') + "%.png"));
}

// The save dialog's filters in order: all formats, then MP4, MOV, MKV, WebM and PNG.
TEST(ExportFormatTest, SaveDialogsAnswerGetsThePickedTypesName)
{
    EXPECT_EQ(ExportFormat::fileDialogFilters(),
              "All Supported Files (*.mp4 *.mov *.mkv *.webm *.png);;MP4 video, H.264 (*.mp4);;"
              "QuickTime for editing, ProRes 4444 (*.mov);;Matroska, lossless FFV1 (*.mkv);;"
              "WebM for web pages, VP9 (*.webm);;PNG images, one per frame (*.png)");
    struct Case
    {
        const char *name;
        // Index into the filter list above; 0 and -1 both give MP4 to a bare name.
        int filter;
        const char *file;
    };
    // A known extension beats the filter: "shot.png" with filter 1 stays PNG and gains "%05d". An
    // unknown one is kept and extended, as in "clip.avi.mkv".
    const Case cases[] = {
        {"clip", 0, "clip.mp4"},       {"clip", 1, "clip.mp4"},         {"clip", 2, "clip.mov"},
        {"clip", 4, "clip.webm"},      {"clip", -1, "clip.mp4"},        {"clip", 5, "clip%05d.png"},
        {"shot.png", 1, "shot%05d.png"}, {"clip.avi", 3, "clip.avi.mkv"}, {"kept.webm", 1, "kept.webm"},
        {"f/%03d.png", 2, "f/%03d.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportFormat::completeName(c.name, c.filter), c.file) << c.name << " with filter " << c.filter;
}

} // namespace
