#pragma once

#include "shadertoy/shadertoyproject.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Turns a Shadertoy project into a production folder that plays it with our passes:
//
//   common.glsl                  Common's code, included first by every pass's file
//   buffer_a.frag .. buffer_d.frag, image.frag
//                                each pass's code as it is, with its mainImage
//   passes.ini                   the buffers present, A to D, then the image, each with
//                                its channels and their samplers; buffers in rgba32f at
//                                the output's size
//   production.ini               the title ("Name by user"); length = 60 without music;
//                                the placeholders standing in for missing media
//   media/                       the images the channels read
//   track.mp3 (or .ogg ...)      a music input's file, or track.wav rendered from the
//   sound.glsl                   sound pass, whose code is kept beside it
//
// Shadertoy's media (textures, videos, music) are not in its JSON: they are taken from a
// folder of them, by the last part of their path. One that is missing gets a mid-grey
// stand-in, or the production's music, and a warning. Cube maps are refused: our passes
// read 2D images only.
//
// Every name written is one of ours; a media file's name is its path's last part,
// refused unless it is a plain file name. The production is written beside the target
// and renamed into place at the end (StagingFolder), so a failure leaves nothing.
class ShadertoyImport
{
public:
    struct Result
    {
        // One line each, without the program's name: "Buffer A, channel 1:
        // /media/a/abc.png is not in the media folder; a grey placeholder stands in".
        std::vector<std::string> warnings;
        // The stand-ins written into media/, relative to the folder, as production.ini lists them.
        std::vector<std::string> placeholders;
    };

    // Reads json and writes its production into folder, which must not exist or be an
    // empty folder; media, when given, is the folder of Shadertoy's media files. Throws
    // std::runtime_error naming the cause: the folder that "exists and is not empty", the
    // JSON's faults (ShadertoyProject::read), a cube map by its pass and channel, a media
    // folder that is none, a sound pass that does not build (its log), a file that cannot
    // be read or written. Then no folder is left behind. betweenSteps, when given, is
    // called between the files, between the sound pass's blocks and before the folder is
    // put in place; what it throws ends the import as a failure does.
    static Result write(const std::filesystem::path &json, const std::filesystem::path &folder,
                        const std::optional<std::filesystem::path> &media = std::nullopt,
                        const std::function<void()> &betweenSteps = {});
};
