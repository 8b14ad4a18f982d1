/*
 * Turns a parsed Shadertoy project into a production folder in two stages: Plan decides, then
 * write() carries it out. Plan works in memory, apart from looking into the media folder, and its
 * constructor fills lists of texts, copies, placeholders and warnings, or throws.
 * ShadertoyImport::write checks the target and the media folder, reads the JSON, builds the Plan
 * and puts its lists into a StagingFolder. A sound pass is rendered there once its source is in
 * place, and commit() comes last, so an exception at an earlier point ends the import before the
 * target exists.
 */
#include "shadertoy/shadertoyimport.h"

#include "common/newfolder.h"
#include "common/production.h"
#include "common/textscanner.h"
#include "render/passlist.h"
#include "shadertoy/soundpassrenderer.h"
#include "shadertoy/stagingfolder.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using Pass = ShadertoyProject::Pass;
using Input = ShadertoyProject::Input;
using InputKind = ShadertoyProject::InputKind;
using Channel = PassList::Channel;

// Stands both in the list of files to write and in the #include line codeOf() puts before each
// pass, so the two must stay the same name.
constexpr const char *CommonFile = "common.glsl";
// Written like the other texts, then read back from the staging folder when the sound pass is
// rendered.
constexpr const char *SoundFile = "sound.glsl";
// The music a sound pass renders.
constexpr const char *SoundTrack = "track.wav";
// Joined with "/" to make names relative to the production, which passes.ini, the copies and the
// list of placeholders share.
constexpr const char *MediaFolder = "media";
// What a production without music lasts, in seconds.
constexpr int SilentLength = 60;
constexpr int PlaceholderSide = 8;

// The production's name for a pass that runs every frame: "buffer_a" .. "buffer_d", "image".
std::string passName(const Pass &pass)
{
    // The buffer's number counts from 0, so 2 gives "buffer_c".
    if (pass.kind == ShadertoyProject::PassKind::Buffer)
        return std::string("buffer_") + char('a' + pass.buffer);
    // Any other kind ends up here, so callers pass only what framePasses() or buffer() hands out:
    // a sound pass would take the image's name.
    return "image";
}

// For messages only: the path goes in as it is, without escapes.
std::string quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

// The last part of a media path, when it can be a file's name in our folder: no folder,
// no hidden file, nothing a shell or an ini file reads as more than a name.
std::optional<std::string> plainName(const std::string &path)
{
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string. "/media/a/abc.png" gives "abc.png"; a path that ends in a slash gives an empty name,
    // refused below.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto belongs = [](char c) { return TextScanner::isWordChar(c) || c == '.' || c == '-'; };
    // The first character is held to a stricter rule than the rest: "a-b.png" passes, while "..",
    // ".hidden" and "-x.png" do not.
    if (name.empty() || !TextScanner::isWordChar(name[0]) || !TextScanner::consistsOf(name, belongs))
        return std::nullopt;
    // What comes back has no slash, space, comma or quote, which is why settings() can list such
    // names without quoting them.
    return name;
}

// The music's name in the production for a file of this name, when the program plays it.
std::optional<std::string> musicName(const std::string &name)
{
    // Lower case before the comparison, so that "Song.MP3" finds the music name that ends in
    // ".mp3". The result is that music name, not the file's own.
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char *music : Production::MusicNames)
        if (!extension.empty() && fs::path(music).extension() == extension)
            return std::string(music);
    // No extension, or one that none of the music names has.
    return std::nullopt;
}

// Ends the code with a newline unless it is empty or has one already, so that the last line of a
// file is a whole line.
std::string withNewline(std::string code)
{
    if (!code.empty() && code.back() != '\n')
        code += '\n';
    return code;
}

// A value QSettings reads back as the same one string: quoted, so that a comma does not
// make it a list, with its escapes, and a leading '@' doubled, which would name a type.
std::string iniString(const std::string &text)
{
    // Example: the title say "hi" becomes "say \"hi\"", and @home becomes "@@home", each with the
    // outer quotes.
    std::string value = "\"";
    if (!text.empty() && text[0] == '@')
        value += '@';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            value += '\\';
        // A newline in a title would end the entry in the middle, so control characters become
        // spaces. The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be
        // negative there, and be taken for control characters.
        value += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return value + "\"";
}

std::string greyPng()
{
    QImage image(PlaceholderSide, PlaceholderSide, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot make the placeholder image: Qt writes no PNG");
    return bytes.toStdString();
}

// What the production will hold, decided before anything is written: a refused project
// leaves no trace, and every warning is known before the first file.
class Plan
{
public:
    // The order of the steps counts. Cube maps are refused first; chooseMusic() must come before
    // passOf(), as channelOf() words its warnings by _music; and settings() comes last, since it
    // lists the placeholders that the channels have added. The project is held by reference and
    // must outlive the Plan.
    Plan(const ShadertoyProject &project, std::string json, std::optional<fs::path> media)
        : _project(project)
        , _json(std::move(json))
        , _media(std::move(media))
    {
        refuseCubeMaps();
        chooseMusic();
        std::vector<PassList::Pass> passes;
        for (const Pass *pass : _project.framePasses())
            passes.push_back(passOf(*pass));
        // These inputs do not go through channelOf(), so their media are neither copied nor
        // replaced by a placeholder; each gets a warning and nothing more.
        if (const Pass *sound = _project.sound())
            for (const Input &input : sound->inputs)
                warn(*sound, input, "is not read: a sound pass renders without its inputs");
        texts.emplace_back(PassList::FileName, PassList(std::move(passes), std::nullopt).text());
        writeCode();
        texts.emplace_back(Production::SettingsFile, settings());
    }

    // Relative name and bytes; relative name and the file to copy.
    std::vector<std::pair<std::string, std::string>> texts;
    // The name in the production comes first, the file in the media folder second.
    std::vector<std::pair<std::string, fs::path>> copies;
    // Names relative to the production, such as "media/webcam.png", each listed once.
    std::vector<std::string> placeholders;
    // In the order the channels are met: buffers A to D, the image, then the sound pass.
    std::vector<std::string> warnings;

private:
    // Puts the JSON's path before each message, so that it names the file at fault.
    [[noreturn]] void fail(const std::string &what) const { throw std::runtime_error(_json + ": " + what); }

    // Goes through every pass of the project, not only those that draw a frame, so a cube map read
    // by the sound pass ends the import too.
    void refuseCubeMaps() const
    {
        const std::string unsupported = "cube maps are not supported, so the project cannot be imported";
        for (const Pass &pass : _project.passes()) {
            if (pass.kind == ShadertoyProject::PassKind::Cubemap)
                fail(pass.name() + " draws a cube map: " + unsupported);
            for (const Input &input : pass.inputs)
                if (input.kind == InputKind::Cubemap)
                    fail(pass.name() + ", channel " + std::to_string(input.channel) + " reads a cube map" +
                         (input.file.empty() ? "" : " (" + input.file + ")") + ": " + unsupported);
        }
    }

    // The production has one music: the sound pass's, or else the first music file found.
    void chooseMusic()
    {
        // With a sound pass no music file is looked for, and _musicSource stays empty; channelOf()
        // then warns for each music input that it is not played.
        if (_project.sound()) {
            _music = SoundTrack;
            return;
        }
        for (const Pass *pass : _project.framePasses())
            for (const Input &input : pass->inputs) {
                // The search follows framePasses() and each pass's inputs, which are sorted by
                // channel, so "first" is the lowest channel of the first buffer that has usable
                // music.
                if (input.kind != InputKind::Music && input.kind != InputKind::MusicStream)
                    continue;
                const auto source = found(input);
                const auto name = source ? musicName(source->filename().string()) : std::nullopt;
                // A file that is missing, or of a kind musicName() does not know, does not end the
                // search: a later input may still give the music.
                if (name) {
                    _music = *name;
                    // The input's path is kept as the project writes it, so that channelOf() can
                    // tell other channels that read the same music, and not warn about them.
                    _musicSource = input.file;
                    copies.emplace_back(*name, *source);
                    return;
                }
            }
    }

    // Looks for the path's last part directly in the media folder, not in folders below it.
    // Without a media folder, for a name that is not plain, or for something that is no regular
    // file, the answer is empty. The error code keeps a failing lookup from throwing: it counts as
    // not found.
    std::optional<fs::path> found(const Input &input) const
    {
        const auto name = plainName(input.file);
        if (!_media || !name)
            return std::nullopt;
        const fs::path file = *_media / *name;
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            return std::nullopt;
        return file;
    }

    // Gives lines such as "Image, channel 0: /media/a/x.png is not in the media folder"; an input
    // without a path is called "the input".
    void warn(const Pass &pass, const Input &input, const std::string &what)
    {
        const std::string subject = input.file.empty() ? "the input" : input.file;
        warnings.push_back(pass.name() + ", channel " + std::to_string(input.channel) + ": " + subject + " " + what);
    }

    // A grey stand-in at media/name, written once however many channels read it.
    std::string placeholder(const std::string &name)
    {
        const std::string file = std::string(MediaFolder) + "/" + name;
        // Two channels that read the same missing file share one entry, so it is written and
        // listed once.
        if (std::find(placeholders.begin(), placeholders.end(), file) == placeholders.end())
            placeholders.push_back(file);
        return file;
    }

    // Only textures need this strict form, since their file keeps its name in the production.
    // Videos and volumes fall back to a fixed name instead of failing.
    std::string mediaName(const Pass &pass, const Input &input) const
    {
        const auto name = plainName(input.file);
        if (!name)
            fail(pass.name() + ", channel " + std::to_string(input.channel) + ": the file \"" + input.file +
                 "\" does not end in a plain file name");
        return *name;
    }

    // Chooses what a channel reads and notes on the way what that needs: a copy, a placeholder or
    // a warning. It can throw for a texture without a plain name, which is before write() has made
    // the staging folder.
    Channel channelOf(const Pass &pass, const Input &input)
    {
        Channel channel;
        channel.filter = input.filter;
        channel.wrap = input.wrap;
        const std::string stand = "; a grey placeholder stands in";
        const std::string musicInstead = _music ? "; the channel reads the production's music, " + *_music
                                                : "; the channel reads the production's music, which is silence";
        switch (input.kind) {
        case InputKind::Buffer:
            // Both must hold: the input names a buffer, and the project has a pass that draws it.
            // Otherwise the channel keeps the kind it was constructed with, and the warning tells
            // which of the two failed.
            if (input.buffer && _project.buffer(*input.buffer)) {
                channel.kind = Channel::Kind::Pass;
                channel.name = passName(*_project.buffer(*input.buffer));
            } else {
                warn(pass, input,
                     input.buffer ? "reads Buffer " + std::string(1, char('A' + *input.buffer)) +
                                        ", which the project does not have; the channel stays black"
                                  : "names no buffer A to D; the channel stays black");
            }
            break;
        case InputKind::Keyboard:
            channel.kind = Channel::Kind::Keyboard;
            break;
        case InputKind::Texture: {
            const std::string name = mediaName(pass, input);
            channel.kind = Channel::Kind::Image;
            channel.flip = input.vflip;
            channel.name = std::string(MediaFolder) + "/" + name;
            if (const auto source = found(input)) {
                // Media are found by their last part alone, so "/media/a/x.png" and
                // "/media/b/x.png" are the same file here, and one copy serves both.
                if (std::none_of(copies.begin(), copies.end(), [&](const auto &copy) { return copy.first == channel.name; }))
                    copies.emplace_back(channel.name, *source);
            } else {
                placeholder(name);
                warn(pass, input, "is not in the media folder" + stand);
            }
            break;
        }
        case InputKind::Video:
            channel.kind = Channel::Kind::Image;
            channel.flip = input.vflip;
            // The extension is added to the whole name: "clip.mp4" gives "media/clip.mp4.png",
            // which shows that it is a still image. A path without a plain name gives
            // "media/video.png".
            channel.name = placeholder(plainName(input.file).value_or("video") + ".png");
            warn(pass, input, "is a video, which is not supported" + stand);
            break;
        case InputKind::Volume:
            channel.kind = Channel::Kind::Image;
            channel.name = placeholder(plainName(input.file).value_or("volume") + ".png");
            warn(pass, input, "is a 3D texture, which is not supported" + stand);
            break;
        case InputKind::Webcam:
            channel.kind = Channel::Kind::Image;
            channel.name = placeholder("webcam.png");
            warn(pass, input, "is the webcam, which is not supported" + stand);
            break;
        case InputKind::Mic:
            channel.kind = Channel::Kind::Music;
            warn(pass, input, "is the microphone, which is not supported" + musicInstead);
            break;
        case InputKind::Music:
        case InputKind::MusicStream:
            channel.kind = Channel::Kind::Music;
            // The order of these tests matters: the file chosen as the production's music needs no
            // warning, and a missing file is ruled out before found(input) is dereferenced. What
            // reaches the last branch is there and playable, but was not the first.
            if (_project.sound())
                warn(pass, input, "is not played: the sound pass makes the music" + musicInstead);
            else if (_musicSource && input.file == *_musicSource)
                break;
            else if (!found(input))
                warn(pass, input, "is not in the media folder" + musicInstead);
            else if (!musicName(found(input)->filename().string()))
                warn(pass, input, "is not MP3, Ogg, Opus, FLAC or WAV" + musicInstead);
            else
                warn(pass, input, "is another music than the production's one" + musicInstead);
            break;
        // Does not come up here: refuseCubeMaps() has thrown for such an input before any channel
        // is made.
        case InputKind::Cubemap:
            break;
        }
        return channel;
    }

    // The shader's name must match the one writeCode() gives the file; both build it from
    // passName() and ".frag". The channel can serve as an index because readInput() lets only 0 to
    // 3 through.
    PassList::Pass passOf(const Pass &pass)
    {
        PassList::Pass result;
        result.name = passName(pass);
        result.shader = result.name + ".frag";
        // Shadertoy's buffers are float RGBA at the output's size: PassList's defaults.
        for (const Input &input : pass.inputs)
            result.channels[std::size_t(input.channel)] = channelOf(pass, input);
        return result;
    }

    std::string codeOf(const Pass &pass) const
    {
        return (_project.common() ? "#include \"" + std::string(CommonFile) + "\"\n" : std::string()) +
               withNewline(pass.code);
    }

    // Common is written only when the project has it, the same condition under which codeOf()
    // includes it.
    void writeCode()
    {
        if (const Pass *common = _project.common())
            texts.emplace_back(CommonFile, withNewline(common->code));
        for (const Pass *pass : _project.framePasses())
            texts.emplace_back(passName(*pass) + ".frag", codeOf(*pass));
        if (const Pass *sound = _project.sound())
            texts.emplace_back(SoundFile, codeOf(*sound));
    }

    // Builds production.ini from what the earlier steps have left in _music and placeholders;
    // called sooner, it would miss entries.
    std::string settings() const
    {
        std::ostringstream text;
        text << "; Imported from Shadertoy";
        const auto letterOrDigit = [](char c) { return TextScanner::isLetter(c) || TextScanner::isDigit(c); };
        // The id goes into a comment without quotes, so it is left out unless it is letters and
        // digits only: a newline in it would begin a line that is read as a setting.
        if (TextScanner::consistsOf(_project.id(), letterOrDigit))
            text << " (its project " << _project.id() << ")";
        text << ". The passes are in " << PassList::FileName << ".\n";
        // Without a name the folder's stands in, as for any production.
        if (!_project.name().empty())
            text << "title = "
                 << iniString(_project.name() + (_project.author().empty() ? "" : " by " + _project.author()))
                 << "\n";
        if (!_music) {
            text << "\n; Without music the production plays this many seconds.\n";
            text << "length = " << SilentLength << "\n";
        }
        if (!placeholders.empty()) {
            text << "\n; Grey stand-ins for the media that were not found: put the real files in their place.\n";
            text << "placeholders = ";
            // Commas make this a list to QSettings. The names need no quotes, as plainName() lets
            // no comma, space or quote through and the fixed names have none.
            for (std::size_t i = 0; i < placeholders.size(); ++i)
                text << (i ? ", " : "") << placeholders[i];
            text << "\n";
        }
        return text.str();
    }

    // Refers to the caller's project, not to a copy.
    const ShadertoyProject &_project;
    std::string _json;
    std::optional<fs::path> _media;
    // The production's music file, and the media path it comes from.
    std::optional<std::string> _music;
    // Set only together with _music, and only when the music is a file and not a sound pass's.
    std::optional<std::string> _musicSource;
};

} // namespace

// Refuses a bad target or media folder first, before the JSON is read, and completes the plan
// before the staging folder is made. After that the order is texts, copies, placeholders, sound
// and commit.
ShadertoyImport::Result ShadertoyImport::write(const fs::path &json, const fs::path &folder,
                                               const std::optional<fs::path> &media,
                                               const std::function<void()> &betweenSteps)
{
    // The callback may be empty, and calling an empty std::function would throw. What the callback
    // itself throws is not caught here, and so ends the import.
    const auto step = [&betweenSteps] {
        if (betweenSteps)
            betweenSteps();
    };
    const fs::path target = Production(folder).folder();
    requireNewOrEmptyFolder(target, "an import");
    if (media) {
        std::error_code error;
        if (!fs::is_directory(*media, error))
            throw std::runtime_error("The media folder " + quoted(*media) +
                                     (fs::exists(*media, error) ? " is not a folder" : " does not exist"));
    }
    const ShadertoyProject project = ShadertoyProject::read(json);
    // The plan refers to the project above, so the two stay in this order and scope.
    const Plan plan(project, json.string(), media);

    StagingFolder staging(target);
    for (const auto &[name, bytes] : plan.texts) {
        step();
        staging.write(name, bytes);
    }
    for (const auto &[name, source] : plan.copies) {
        step();
        staging.copy(name, source);
    }
    if (!plan.placeholders.empty()) {
        // Encoded only when a placeholder is needed, and once for all of them.
        const std::string grey = greyPng();
        for (const std::string &name : plan.placeholders) {
            step();
            staging.write(name, grey);
        }
    }
    // Comes after the texts because it compiles sound.glsl from the staging folder, where the
    // common.glsl it may include has to lie beside it.
    if (const ShadertoyProject::Pass *sound = project.sound()) {
        step();
        // Named in a message by its place in the production, not in the work folder.
        try {
            // The track's length is the sample rate times the seconds. betweenSteps goes along, so
            // that the caller can also stop the import during the render.
            SoundPassRenderer::render(staging.path() / SoundFile, json.filename().string() + ": " + sound->name(),
                                      staging.path() / SoundTrack, SoundPassRenderer::SampleRate * SoundPassRenderer::Seconds,
                                      betweenSteps);
        } catch (const SoundPassRenderer::WriteFailure &failure) {
            // Names the track by its place in the target, since the staging folder's path would
            // mean nothing to the user. Other exceptions of the render pass through as they are.
            throw std::runtime_error((target / SoundTrack).string() + ": " + failure.cause());
        }
    }
    // The last chance for the callback to stop the import: after commit() the production is in
    // place.
    step();
    staging.commit();
    return {plan.warnings, plan.placeholders};
}
