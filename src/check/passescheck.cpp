/*
 * Puts a production's passes into words, tries each one on its own on an offscreen OpenGL context,
 * and loads the images its channels name. The listing and the image check work without a context;
 * the pass check makes one, keeps it for its whole loop and gives it up before it returns. Results
 * go to the caller's report as they are found, and a fault in one pass or image is caught there so
 * that the loop reaches the next. The free functions supply the wording, and the one that
 * normalises names decides when two spellings mean the same image.
 */
#include "check/passescheck.h"

#include "check/buildfailure.h"
#include "common/errormessage.h"
#include "common/numbertext.h"
#include "common/production.h"
#include "common/settingsfile.h"
#include "render/channelwords.h"
#include "render/offscreencontext.h"
#include "render/passtarget.h"
#include "render/sdlsurface.h"
#include "render/shaderprogram.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using Channel = PassList::Channel;

// Indexed by channel number in _checkPass, so the order here must stay that of the channels.
constexpr Uniform ChannelUniforms[PassList::ChannelCount] = {Uniform::iChannel0, Uniform::iChannel1,
                                                             Uniform::iChannel2, Uniform::iChannel3};

std::string pixels(Resolution size)
{
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

// "0.5", "0.333": a fraction as short as it reads.
std::string fractionText(double fraction)
{
    // The point stops the stripping, so zeros before it are kept: 0.5 goes from "0.500" to "0.5",
    // and 1 from "1.000" through "1." to "1".
    std::string text = fixedDecimals(fraction, 3);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// The pixels the pass really gets at this output, then the rule they come from, as in "640x360
// (0.5 of the output)". A fixed size has no rule to add, so it leaves the switch with the pixels
// alone.
std::string sizeText(const PassList::Size &size, Resolution output)
{
    const std::string text = pixels(size.of(output));
    switch (size.kind) {
    case PassList::Size::Kind::Output:
        return text + " (the output)";
    case PassList::Size::Kind::Fraction:
        return text + " (" + fractionText(size.fraction) + " of the output)";
    case PassList::Size::Kind::Fixed:
        break;
    }
    return text;
}

// Rgba32F takes the return after the switch. With no default case, a compiler can warn of an
// enumerator added later, which would otherwise be called "rgba32f" here.
const char *formatText(PassList::Format format)
{
    switch (format) {
    case PassList::Format::Rgba8:
        return "rgba8";
    case PassList::Format::Rgba16F:
        return "rgba16f";
    case PassList::Format::Rgba32F:
        break;
    }
    return "rgba32f";
}

// How the channel samples, where it is not the default.
std::vector<std::string> samplingText(const Channel &channel)
{
    std::vector<std::string> words;
    if (channel.filter == PassList::Filter::Nearest)
        words.emplace_back("nearest");
    else if (channel.filter == PassList::Filter::Mipmap)
        words.emplace_back("mipmap");
    if (channel.wrap == PassList::Wrap::Repeat)
        words.emplace_back("repeat");
    // An image is flipped unless told otherwise, so only the exception is named; for the other
    // kinds the flag says nothing.
    if (channel.kind == Channel::Kind::Image && !channel.flip)
        words.emplace_back("not flipped");
    return words;
}

// The separator goes before every word but the first, which is told by the text still being empty;
// no words give an empty text.
std::string joined(const std::vector<std::string> &words, const char *between)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : between) + word;
    return text;
}

// Whole KiB below one MiB, one decimal of MiB from there on: 524288 bytes read "512 KiB" and
// 1572864 read "1.5 MiB".
std::string bytesText(std::size_t bytes)
{
    constexpr double KiB = 1024.0;
    if (double(bytes) < KiB * KiB)
        return fixedDecimals(double(bytes) / KiB, 0) + " KiB";
    return fixedDecimals(double(bytes) / (KiB * KiB), 1) + " MiB";
}

// An image as ImageTexture loads it, in RGBA: a file it cannot load throws its message.
SdlSurface loadImage(const fs::path &file)
{
    const SdlSurface loaded(IMG_Load(file.string().c_str()));
    if (!loaded)
        throw std::runtime_error(file.string() + ": cannot load the image: " + IMG_GetError());
    // RGBA32 means the bytes R, G, B, A in that order on every platform, four to a pixel whatever
    // the file held. isFlat relies on those four bytes.
    SdlSurface image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!image)
        throw std::runtime_error(file.string() + ": cannot convert the image: " + SDL_GetError());
    return image;
}

// Every pixel the same: what the import's stand-ins are, and no real texture is.
bool isFlat(const SDL_Surface &image)
{
    // Each pixel is compared with the first one, and the first difference ends the search. Rows
    // are found by pitch, not by width times four, since SDL may pad them. The surface must have
    // four bytes a pixel, as loadImage returns it.
    const auto *rows = static_cast<const std::uint8_t *>(image.pixels);
    for (int y = 0; y < image.h; ++y)
        for (int x = 0; x < image.w; ++x)
            if (std::memcmp(rows + std::size_t(image.pitch) * y + std::size_t(x) * 4, rows, 4) != 0)
                return false;
    return true;
}

// Makes "./a.png" and "textures/../a.png" both "a.png", with forward slashes. It works on the text
// alone and follows no links. Names must go through it on both sides of a comparison, or one file
// would be loaded twice or a placeholder missed.
std::string normal(const std::string &name)
{
    return fs::path(name).lexically_normal().generic_string();
}

} // namespace

// The report is kept by reference and must outlive this object; the list and the folder are its
// own.
PassesCheck::PassesCheck(CheckReport &report, PassList list, fs::path folder, Resolution output)
    : _report(report)
    , _list(std::move(list))
    , _folder(std::move(folder))
    , _output(output)
{
}

// The column's width and the reported lines both take the name from here, so that they cannot
// disagree.
std::string PassesCheck::checkName(const PassList::Pass &pass)
{
    return "pass " + pass.name;
}

std::size_t PassesCheck::nameWidth(const PassList &list)
{
    std::size_t width = 0;
    for (const PassList::Pass &pass : list.passes())
        width = std::max(width, checkName(pass).size());
    return width;
}

// Notes belong to the check reported last, so this has to be called straight after the line that
// announces the passes.
void PassesCheck::listPasses()
{
    for (int i = 0; i < int(_list.passes().size()); ++i)
        _report.note(_describe(i));
}

std::string PassesCheck::_describe(int index) const
{
    const auto &passes = _list.passes();
    const PassList::Pass &pass = passes[std::size_t(index)];
    const bool last = index + 1 == int(passes.size());
    std::size_t longest = 0;
    for (const PassList::Pass &other : passes)
        longest = std::max(longest, other.name.size());
    // Padded to the longest name, so that the shader paths of all the lines begin in the same
    // column.
    std::string name = pass.name;
    name.resize(longest, ' ');

    std::string text = std::to_string(index + 1) + ". " + name + "  " + pass.shader.generic_string() + ", ";
    // The last pass draws the picture at the output's size, so any size or format of its own is
    // left out, just as _checkPass makes no target for it.
    text += last ? pixels(_output) + ", the picture" : sizeText(pass.size, _output) + " " + formatText(pass.format);
    text += pass.once ? ", once after each load" : ", every frame";

    std::vector<std::string> channels;
    for (int c = 0; c < PassList::ChannelCount; ++c) {
        const Channel &channel = pass.channels[std::size_t(c)];
        std::vector<std::string> about;
        if (channel.kind == Channel::Kind::None)
            continue;
        const std::string what = ChannelWords::text(channel);
        // Only a pass read by another depends on the order of drawing; other sources need no word
        // on when they were drawn.
        if (channel.kind == Channel::Kind::Pass)
            about.push_back(_readsFrom(index, channel.pass));
        for (std::string &word : samplingText(channel))
            about.push_back(std::move(word));
        channels.push_back("channel" + std::to_string(c) + " " + what +
                           (about.empty() ? "" : " (" + joined(about, ", ") + ")"));
    }
    return text + "; " + (channels.empty() ? std::string("no channels") : joined(channels, ", "));
}

// Follows from the order of drawing: first the passes that run once, in list order, then in every
// frame the others, in list order. A pass that reads itself has fed equal to reader and so counts
// as not yet drawn in this round.
std::string PassesCheck::_readsFrom(int reader, int fed) const
{
    const auto &passes = _list.passes();
    const bool readerOnce = passes[std::size_t(reader)].once;
    // The passes that run once draw after each load, before any frame.
    if (passes[std::size_t(fed)].once) {
        // A reader that runs every frame comes after all the single runs, wherever it stands in
        // the list. One that runs once itself finds only the pictures of those before it.
        if (!readerOnce || fed < reader)
            return "its picture drawn once";
        return "0: it has not drawn yet";
    }
    if (readerOnce)
        return "0: it has not drawn yet";
    // With passes 0 and 1 both drawn every frame, 1 reads what 0 has just drawn, while 0 reads
    // what 1 left a frame ago.
    return fed < reader ? "this frame's picture" : "its previous frame";
}

// The list must hold at least one pass, since a context that cannot be made is reported under the
// first.
bool PassesCheck::checkPasses()
{
    std::unique_ptr<OffscreenContext> context;
    try {
        context = std::make_unique<OffscreenContext>();
    } catch (const std::exception &error) {
        const auto &passes = _list.passes();
        // One cause counts as one failure: the first pass carries the reason and the rest are
        // skipped.
        _report.report(CheckReport::Outcome::Failed, checkName(passes.front()), errorMessage(error));
        for (std::size_t i = 1; i < passes.size(); ++i)
            _report.report(CheckReport::Outcome::Skipped, checkName(passes[i]), "needs an OpenGL context");
        return false;
    }
    // Set anew for each call; _checkPass only ever clears it.
    _passed = true;
    for (int i = 0; i < int(_list.passes().size()); ++i)
        _checkPass(i);
    return _passed;
}

// The steps of a load for this pass alone: its program, its channels' uniforms, its target.
void PassesCheck::_checkPass(int index)
{
    const PassList::Pass &pass = _list.passes()[std::size_t(index)];
    const std::string check = checkName(pass);
    const bool last = index + 1 == int(_list.passes().size());
    try {
        // The last pass is the picture and is built opaque; the others keep their alpha, which a
        // channel can read.
        ShaderProgram program(_folder / pass.shader, _folder,
                              last ? ShaderSource::Alpha::Opaque : ShaderSource::Alpha::Kept);
        // The report names the first error; a log of hundreds of lines would bury it.
        program.setLogOnOutput(ShaderProgram::LogOnOutput::FirstErrors);
        // A failed build returns false instead of throwing, and must leave here, as the uniforms
        // below can only be asked of a linked program.
        if (!program.build()) {
            _report.report(CheckReport::Outcome::Failed, check, buildFailure(program));
            _passed = false;
            return;
        }
        std::string detail = pass.shader.generic_string() + " builds";
        // The files read include the shader itself, hence the one taken off: three files give
        // "with 2 included files".
        if (const std::size_t included = program.filesRead().size() - 1; included > 0)
            detail += " with " + std::to_string(included) + (included == 1 ? " included file" : " included files");

        // Each channel is bound as a sampler2D, whatever it reads; a shader that declares
        // one as another sampler would fail every draw.
        int channels = 0;
        for (int c = 0; c < PassList::ChannelCount; ++c) {
            // Stands before the test for an unused channel, so that a sampler the shader declares
            // is held to its type even where passes.ini gives the channel nothing.
            program.requireType(ChannelUniforms[c], GL_SAMPLER_2D, "sampler2D");
            const Channel &channel = pass.channels[std::size_t(c)];
            if (channel.kind == Channel::Kind::None)
                continue;
            ++channels;
            std::error_code error;
            // Only the file's presence is tested here; whether it decodes is for checkImages,
            // which reports it once, not for each pass that reads it. The error code keeps the
            // test from throwing, so a path that cannot be examined counts as missing.
            if (channel.kind == Channel::Kind::Image && !fs::is_regular_file(_folder / channel.name, error))
                throw std::runtime_error(std::string(PassList::FileName) + ":" + std::to_string(channel.line) +
                                         ": the image \"" + channel.name + "\" does not exist");
        }
        detail += channels == 0   ? ", reads no channel"
                  : channels == 1 ? ", its channel resolves"
                                  : ", its " + std::to_string(channels) + " channels resolve";

        if (last) {
            detail += ", draws the picture at " + pixels(_output);
        } else {
            const Resolution size = pass.size.of(_output);
            const bool two = _list.keepsTwoPictures(index);
            try {
                // Lives only to the end of this block, so the targets of different passes are
                // never held at once here.
                const PassTarget target(size, pass.format, two, _list.readWithMipmaps(index));
                detail += ", its target is made: " + pixels(size) + " " + formatText(pass.format) +
                          (two ? ", two pictures, " : ", ") + bytesText(target.bytes());
            } catch (const std::runtime_error &error) {
                // Adds the line of passes.ini that asked for the target, then goes on to the outer
                // handler, which reports it.
                throw std::runtime_error(std::string(PassList::FileName) + ":" + std::to_string(pass.line) +
                                         ": the pass \"" + pass.name + "\": " + error.what());
            }
        }
        // Reached only when nothing above threw, so a pass gets exactly one line, passed or
        // failed.
        _report.report(CheckReport::Outcome::Passed, check, detail);
    } catch (const std::exception &error) {
        _report.report(CheckReport::Outcome::Failed, check, errorMessage(error));
        _passed = false;
    }
}

bool PassesCheck::checkImages()
{
    // Each file once, in the order the channels name them.
    std::vector<std::string> names;
    for (const PassList::Pass &pass : _list.passes())
        for (const Channel &channel : pass.channels)
            if (channel.kind == Channel::Kind::Image &&
                std::find(names.begin(), names.end(), normal(channel.name)) == names.end())
                names.push_back(normal(channel.name));

    std::vector<std::string> loaded;
    std::vector<std::string> flat;
    std::string failure;
    // Goes on after a failure, though only the first is reported, because the later images may
    // still be placeholders to warn of.
    for (const std::string &name : names) {
        try {
            const SdlSurface image = loadImage(_folder / name);
            loaded.push_back(name + " (" + pixels({image->w, image->h}) + ")");
            if (isFlat(*image))
                flat.push_back(name);
        } catch (const std::exception &error) {
            if (failure.empty())
                failure = errorMessage(error);
        }
    }
    if (!failure.empty())
        _report.report(CheckReport::Outcome::Failed, "images", failure);
    else if (names.empty())
        _report.report(CheckReport::Outcome::Passed, "images", std::string(PassList::FileName) + " names no image");
    else
        _report.report(CheckReport::Outcome::Passed, "images",
                       (names.size() == 1 ? std::string("the image ") : "the " + std::to_string(names.size()) +
                                                                            " images ") +
                           PassList::FileName + " names " + (names.size() == 1 ? "loads: " : "load: ") +
                           joined(loaded, ", "));
    // Comes after the images line, under which the warnings belong, and also when an image failed.
    _warnPlaceholders(flat);
    return failure.empty();
}

void PassesCheck::_warnPlaceholders(const std::vector<std::string> &flat)
{
    std::vector<std::string> placeholders;
    try {
        placeholders = SettingsFile(Production(_folder).checkedFile(Production::SettingsFile)).list("placeholders");
    } catch (const std::exception &) {
        // The tempo's check has said what is wrong with the file.
        return;
    }
    // A listed name counts only if its image loaded and is still flat. One that has been replaced,
    // or that no channel reads, is passed over.
    for (const std::string &listed : placeholders) {
        const std::string name = normal(listed);
        if (std::find(flat.begin(), flat.end(), name) == flat.end())
            continue;
        // Goes back over every channel, since the image was loaded once but each place that reads
        // it gets its own warning.
        for (const PassList::Pass &pass : _list.passes())
            for (int c = 0; c < PassList::ChannelCount; ++c) {
                const Channel &channel = pass.channels[std::size_t(c)];
                if (channel.kind == Channel::Kind::Image && normal(channel.name) == name)
                    _report.warn("images", "pass " + pass.name + ", channel" + std::to_string(c) + ": " + name +
                                               " is the grey placeholder the import wrote for a missing Shadertoy "
                                               "medium: put the real file in its place");
            }
    }
}
