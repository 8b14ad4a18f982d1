#pragma once

#include "common/production.h"
#include "render/rendersettings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The passes a production declares in its passes.ini: the shaders it chains each frame,
// what each one reads and what it draws into. A production without the file has the
// fixed passes of graphics.frag and plays as it always did.
//
// The file is written by hand, so it reads like one: a section per pass, in the order the
// passes run; the last one draws the picture.
//
//     history = 8                      ; frames an export renders before its first (default: all)
//
//     [scene]
//     shader = scene.frag
//     size = 1/2                       ; output (default), a fraction such as 1/2 or 0.25, or 640x360
//     format = rgba16f                 ; rgba8, rgba16f or rgba32f (default)
//     channel0 = pass scene            ; its own previous frame
//     channel1 = image textures/noise.png
//     channel1.filter = mipmap         ; nearest, linear (default) or mipmap
//     channel1.wrap = repeat           ; clamp (default) or repeat
//     channel1.flip = no               ; images: the file's first row at y 0 (default: upright)
//     channel2 = music                 ; the spectrum and wave, 512x2
//     channel3 = keyboard              ; 256x3, Shadertoy's layout
//
//     [image]
//     shader = image.frag
//     channel0 = pass scene            ; this frame's picture: scene ran before
//     run = every frame                ; or once: after each load, a precalculation
//
// A channel fed by a pass that has already run this frame reads this frame's picture; one
// fed by itself or a later pass reads that pass's previous frame. The last pass draws the
// picture at the output's size, and no channel reads it. Comments start with ';'
// or '#'. Every error names the file and the line.
class PassList
{
public:
    static constexpr const char *FileName = Production::PassesFile;
    static constexpr int ChannelCount = 4;

    enum class Filter { Nearest, Linear, Mipmap };
    // Mirror is the fixed graph's alone: passes.ini has no word for it.
    enum class Wrap { Clamp, Repeat, Mirror };
    enum class Format { Rgba8, Rgba16F, Rgba32F };

    struct Channel
    {
        enum class Kind { None, Pass, Image, Music, Keyboard };
        Kind kind = Kind::None;
        // The pass's name, or the image's path relative to the production's folder.
        std::string name;
        // The index of the pass that feeds it (Kind::Pass).
        int pass = -1;
        Filter filter = Filter::Linear;
        Wrap wrap = Wrap::Clamp;
        // An image upright, its first row at the top of the texture as the shader reads
        // it (OpenGL's rows go bottom first); no keeps the file's order, first row at y 0.
        bool flip = true;
        int line = 0;
    };

    struct Size
    {
        enum class Kind { Output, Fraction, Fixed };
        Kind kind = Kind::Output;
        double fraction = 1.0;
        Resolution fixed{0, 0};

        // The size of the target for an output of that size; never below 1x1.
        Resolution of(Resolution output) const;
        bool operator==(const Size &) const = default;
    };

    struct Pass
    {
        std::string name;
        // Relative to the production's folder, as written.
        std::filesystem::path shader;
        std::array<Channel, ChannelCount> channels;
        Size size;
        Format format = Format::Rgba32F;
        // Runs after each load only, as a precalculation; its picture stays.
        bool once = false;
        // The line of its section.
        int line = 0;
        // The program it runs, numbered from 0: passes that run the same one share its
        // build and its uniforms. Each pass of passes.ini runs its own (-1 in a list handed
        // to the constructor: the pass's own number).
        int program = -1;
    };

    // The channels the graph's programs declare, and the texture units they read them
    // on: Shadertoy's four with their sizes (iChannelResolution), on the units from
    // TextureUnit::PassChannel0, as every pass of passes.ini has them; or the
    // production's own two, iChannel0 and iChannel1, on units 0 and 1.
    enum class Channels { Shadertoy, Production };

    // The production's passes.ini; none when the folder has no such file. Throws
    // std::runtime_error "FILE:LINE: what is wrong" for the first fault found.
    static std::optional<PassList> read(const std::filesystem::path &folder);
    // The text of a passes.ini in folder, named file in the messages.
    static PassList parse(const std::string &text, const std::filesystem::path &folder,
                          const std::string &file = FileName);

    const std::vector<Pass> &passes() const { return _passes; }
    // How many frames before its first an export renders; none: every one from 0.
    std::optional<int> history() const { return _history; }
    // Whether some pass reads a previous frame: then a frame depends on those before it.
    bool readsPreviousFrames() const;
    // Whether pass reads its own or a later pass's previous frame from target: the target
    // then keeps two pictures and swaps them.
    bool keepsPreviousFrame(int pass) const;
    // Whether pass's target keeps two pictures: when a channel reads its previous frame,
    // or when it runs once and reads itself (it reads the 0 it was cleared to, never the
    // texture it draws into).
    bool keepsTwoPictures(int pass) const;
    // Whether a channel reads pass's picture trilinearly: its target then has smaller levels.
    bool readWithMipmaps(int pass) const;

    // The text of a passes.ini that declares these passes: what parse() reads back.
    std::string text() const;

    Channels channels() const { return _channels; }
    // How many of the four channels the programs declare: 4, or 2 for the production's own.
    int channelCount() const { return _channels == Channels::Shadertoy ? ChannelCount : 2; }
    int programCount() const;
    // The passes as a profile reports them, in order: each pass is timed at the place of
    // its name here. The passes' own names unless the graph says otherwise.
    const std::vector<std::string> &reportedNames() const { return _reportedNames; }

    PassList() = default;
    PassList(std::vector<Pass> passes, std::optional<int> history, Channels channels = Channels::Shadertoy,
             std::vector<std::string> reportedNames = {});

private:
    std::vector<Pass> _passes;
    std::optional<int> _history;
    Channels _channels = Channels::Shadertoy;
    std::vector<std::string> _reportedNames;
};
