/*
 * Reads a Shadertoy project's JSON into passes and their inputs, and refuses with an exception
 * what the rest of the program could not use. read() loads the file and hands its bytes to
 * parse(), which unwraps the API's answer, goes through the passes and calls readInput() for each
 * input. Small tables turn the JSON's words into enum values, and idOf() brings ids written as
 * numbers or as strings into one form. What parse() returns keeps rules that callers rely on:
 * there is an image pass, no pass comes twice, and each pass's inputs are sorted with no channel
 * repeated.
 */
#include "shadertoy/shadertoyproject.h"

#include "common/textfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using PassKind = ShadertoyProject::PassKind;
using InputKind = ShadertoyProject::InputKind;

// One entry of a table that maps a word of the JSON to an enum value; wordOf() searches such
// tables.
template <typename Value>
struct Word
{
    // Compared as Latin-1, so the words must keep to that set.
    const char *text;
    Value value;
};

// The message for an unknown type in parse() lists these words by hand, so a new entry belongs
// there too.
const Word<PassKind> PassKinds[] = {{"image", PassKind::Image},
                                    {"buffer", PassKind::Buffer},
                                    {"common", PassKind::Common},
                                    {"sound", PassKind::Sound},
                                    {"cubemap", PassKind::Cubemap}};

// These words too are repeated by hand, in readInput()'s message for an unknown input type.
const Word<InputKind> InputKinds[] = {
    {"texture", InputKind::Texture}, {"cubemap", InputKind::Cubemap},         {"buffer", InputKind::Buffer},
    {"keyboard", InputKind::Keyboard}, {"music", InputKind::Music},           {"musicstream", InputKind::MusicStream},
    {"video", InputKind::Video},     {"webcam", InputKind::Webcam},           {"mic", InputKind::Mic},
    {"volume", InputKind::Volume}};

// Filters and Wraps hold the values a sampler may give; a word outside them is an error in
// readInput(), not a default.
const Word<PassList::Filter> Filters[] = {
    {"nearest", PassList::Filter::Nearest}, {"linear", PassList::Filter::Linear}, {"mipmap", PassList::Filter::Mipmap}};
const Word<PassList::Wrap> Wraps[] = {{"clamp", PassList::Wrap::Clamp}, {"repeat", PassList::Wrap::Repeat}};

// The match is exact, case included: "Linear" is not "linear". Taking the table by reference lets
// the compiler deduce its length N.
template <typename Value, std::size_t N>
std::optional<Value> wordOf(const QString &text, const Word<Value> (&words)[N])
{
    for (const auto &word : words)
        if (text == QLatin1String(word.text))
            return word.value;
    return std::nullopt;
}

// The ids by which Shadertoy names its buffers: numbers in the API's older answers,
// short strings in its newer ones.
constexpr std::array<int, ShadertoyProject::BufferCount> BufferNumbers = {257, 258, 259, 260};
// Both arrays are indexed by the buffer's number, so their order must agree: 257 and the first
// string are buffer A, 260 and the last are D.
constexpr std::array<const char *, ShadertoyProject::BufferCount> BufferIds = {"4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8"};
// A buffer's file as its inputs name it: /media/previz/buffer00.png for A.
constexpr const char *BufferFilePrefix = "/media/previz/buffer0";

// An id as a number, when it is one or a string of digits; otherwise its text.
struct Id
{
    // Empty when the id is not a whole number that fits; the text is still there for messages and
    // for the string ids.
    std::optional<qint64> number;
    QString text;
};

// Both 257 and "257" come out with number 257 and text "257", so callers need not care which form
// the JSON used. A value that is neither a number nor a string, or is missing, gives an Id with no
// number and an empty text.
Id idOf(const QJsonValue &value)
{
    Id id;
    if (value.isDouble()) {
        // A number that is not whole, or lies beyond qint64 (2^63 and up), is no id:
        // toInteger() would make it 0, a channel and a buffer it is not.
        const double number = value.toDouble();
        const bool whole = std::isfinite(number) && std::trunc(number) == number;
        // A whole number is printed without a fraction or exponent. Anything else gets 17
        // significant digits, enough to tell any two doubles apart, so that a message can show
        // what the file held.
        id.text = QString::number(number, whole ? 'f' : 'g', whole ? 0 : 17);
        // The lower bound is included and the upper is not: -2^63 fits in qint64 while 2^63 is one
        // too many.
        if (whole && number >= -0x1p63 && number < 0x1p63)
            id.number = value.toInteger();
    } else if (value.isString()) {
        id.text = value.toString();
        bool ok = false;
        // Text that is not a number leaves ok false, and the id then has only its text.
        const qint64 number = id.text.toLongLong(&ok);
        if (ok)
            id.number = number;
    }
    return id;
}

// Accepts either form of id, the number or the string, and gives 0 to 3 for A to D. The number is
// tested for presence first, as a string id has none.
std::optional<int> bufferOfId(const Id &id)
{
    for (int i = 0; i < ShadertoyProject::BufferCount; ++i)
        if ((id.number && *id.number == BufferNumbers[i]) || id.text == QLatin1String(BufferIds[i]))
            return i;
    return std::nullopt;
}

std::optional<int> bufferOfFile(const QString &file)
{
    // "/media/previz/buffer00.png" .. "buffer03.png"
    const QString prefix = BufferFilePrefix;
    // The five characters after the prefix are one digit and ".png", so the size check leaves
    // exactly one character between the prefix and the extension.
    if (!file.startsWith(prefix) || !file.endsWith(".png") || file.size() != prefix.size() + 5)
        return std::nullopt;
    // The prefix already ends in the first "0", so "buffer03.png" gives 3 here. A character that
    // is no digit gives -1 and is refused below.
    const int index = file[prefix.size()].digitValue();
    if (index < 0 || index >= ShadertoyProject::BufferCount)
        return std::nullopt;
    return index;
}

std::optional<int> bufferOfName(const QString &name)
{
    // "Buffer A" .. "Buffer D", as the editor's tabs say.
    if (name.size() != 8 || !name.startsWith("Buffer "))
        return std::nullopt;
    // "Buffer C" gives 'C' - 'A' = 2. A lower-case letter lands far above the range, and a
    // character outside Latin-1 becomes 0 and lands below it.
    const int index = name.back().toLatin1() - 'A';
    if (index < 0 || index >= ShadertoyProject::BufferCount)
        return std::nullopt;
    return index;
}

// Used only for a pass that has no "type" at all; the name of its tab then has to tell the kind.
std::optional<PassKind> passKindOfName(const QString &name)
{
    if (name == "Image")
        return PassKind::Image;
    if (name == "Common")
        return PassKind::Common;
    if (name == "Sound")
        return PassKind::Sound;
    // Only the beginning counts, so "Cube A" is recognised whatever follows the word.
    if (name.startsWith("Cube"))
        return PassKind::Cubemap;
    if (bufferOfName(name))
        return PassKind::Buffer;
    return std::nullopt;
}

// The line and the column, both from 1, of a byte offset into UTF-8 text; the column
// counts characters, as an editor shows it.
std::pair<int, int> placeOf(const QByteArray &text, qsizetype offset)
{
    // Keeps the loop within the text, whatever offset the parser reports.
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// A key that is missing or holds something other than a string gives an empty string, not an
// error.
std::string text(const QJsonObject &object, const char *key)
{
    return object.value(key).toString().toStdString();
}

// What is wrong with the file, in a message that names it.
class Faults
{
public:
    explicit Faults(std::string file) : _file(std::move(file)) {}

    [[noreturn]] void fail(const std::string &what) const { throw std::runtime_error(_file + ": " + what); }
    // For faults in the structure of the project; fail() alone serves those inside a pass or an
    // input.
    [[noreturn]] void notAProject(const std::string &why) const { fail("is not a Shadertoy project: " + why); }

private:
    std::string _file;
};

// Reads one input, or throws with the pass and, once it is known, the channel in the message. The
// channel therefore comes first. Sampler values start from defaults that depend on the kind, and
// are replaced only where the JSON has the key.
ShadertoyProject::Input readInput(const QJsonValue &value, const std::string &pass, const Faults &faults)
{
    if (!value.isObject())
        faults.fail(pass + ": an input is not an object");
    const QJsonObject object = value.toObject();
    ShadertoyProject::Input input;

    const Id channel = idOf(object.value("channel"));
    // Later code uses the channel as an array index, so the range is settled here, while the value
    // is still a qint64 and before it is narrowed to int.
    if (!channel.number || *channel.number < 0 || *channel.number >= ShadertoyProject::ChannelCount)
        faults.fail(pass + ": an input's channel \"" + channel.text.toStdString() + "\" is not 0 to 3");
    input.channel = int(*channel.number);
    const std::string where = pass + ", channel " + std::to_string(input.channel);

    // Whether "type" is present decides, not what it holds: a "type" that is no string reads as
    // empty and is refused, even if "ctype" has a valid word.
    const QString kindName = object.contains("type") ? object.value("type").toString() : object.value("ctype").toString();
    const auto kind = wordOf(kindName, InputKinds);
    if (!kind)
        faults.fail(where + ": the input type \"" + kindName.toStdString() +
                    "\" is not one Shadertoy has (texture, cubemap, buffer, keyboard, music, musicstream, video, "
                    "webcam, mic or volume)");
    input.kind = *kind;
    input.file = (object.contains("filepath") ? object.value("filepath") : object.value("src")).toString().toStdString();
    if (input.kind == InputKind::Buffer) {
        // The id is tried first, the file's name second. If neither names a buffer the field stays
        // empty without an error, and the import later warns and leaves the channel black.
        input.buffer = bufferOfId(idOf(object.value("id")));
        if (!input.buffer)
            input.buffer = bufferOfFile(QString::fromStdString(input.file));
    }

    // Shadertoy's defaults: a texture repeats and is mipmapped; the rest is read as it is.
    const bool texture = input.kind == InputKind::Texture;
    input.filter = texture ? PassList::Filter::Mipmap : PassList::Filter::Linear;
    input.wrap = texture ? PassList::Wrap::Repeat : PassList::Wrap::Clamp;
    input.vflip = true;
    // Without a "sampler" this is an empty object, none of the keys below is found, and the
    // defaults stay.
    const QJsonObject sampler = object.value("sampler").toObject();
    if (sampler.contains("filter")) {
        const QString filter = sampler.value("filter").toString();
        const auto found = wordOf(filter, Filters);
        if (!found)
            faults.fail(where + ": the filter \"" + filter.toStdString() + "\" is not nearest, linear or mipmap");
        input.filter = *found;
    }
    if (sampler.contains("wrap")) {
        const QString wrap = sampler.value("wrap").toString();
        const auto found = wordOf(wrap, Wraps);
        if (!found)
            faults.fail(where + ": the wrap \"" + wrap.toStdString() + "\" is not clamp or repeat");
        input.wrap = *found;
    }
    if (sampler.contains("vflip")) {
        const QJsonValue vflip = sampler.value("vflip");
        // Both the JSON value true and the string "true" are accepted. toString() of any other
        // type is empty, so a number such as 1 is refused.
        if (vflip.isBool())
            input.vflip = vflip.toBool();
        else if (vflip.toString() == "true" || vflip.toString() == "false")
            input.vflip = vflip.toString() == "true";
        else
            faults.fail(where + ": vflip is neither true nor false");
    }
    return input;
}

} // namespace

// The name used in messages and warnings. For a buffer it has the form bufferOfName() reads back:
// number 1 gives "Buffer B".
std::string ShadertoyProject::Pass::name() const
{
    switch (kind) {
    case PassKind::Image:
        return "Image";
    case PassKind::Buffer:
        return std::string("Buffer ") + char('A' + buffer);
    case PassKind::Common:
        return "Common";
    case PassKind::Sound:
        return "Sound";
    case PassKind::Cubemap:
        return "Cube A";
    }
    // Reached only if kind holds none of the listed values.
    return {};
}

// The length is passed along, so a zero byte in the file does not cut the text short before the
// parser sees it.
ShadertoyProject ShadertoyProject::read(const fs::path &file)
{
    const std::string bytes = readTextFile(file);
    return parse(QByteArray(bytes.data(), qsizetype(bytes.size())), file.string());
}

// Takes the JSON's bytes, and the file's name only for messages. The first fault throws, so a
// caller gets either a whole project or none.
ShadertoyProject ShadertoyProject::parse(const QByteArray &json, const std::string &file)
{
    const Faults faults(file);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        // Written as FILE:LINE:COLUMN, the form a compiler uses, in place of the parser's byte
        // offset.
        const auto [line, column] = placeOf(json, error.offset);
        throw std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                                 error.errorString().toStdString());
    }
    if (!document.isObject())
        faults.notAProject("its JSON is not an object");
    // The project is accepted both inside a "Shader" object and as the top-level object itself.
    // "Error" is looked at only when there is no such wrapper.
    QJsonObject shader = document.object();
    // The API's answer wraps the project; for an unknown id or key it is an error instead.
    if (shader.value("Shader").isObject())
        shader = shader.value("Shader").toObject();
    else if (shader.value("Error").isString())
        faults.notAProject("it is Shadertoy's error \"" + text(shader, "Error") + "\"");
    // An empty list is refused along with a missing one, so the loop below has at least one pass
    // to read.
    if (!shader.value("renderpass").isArray() || shader.value("renderpass").toArray().isEmpty())
        faults.notAProject("it has no \"renderpass\" list");

    ShadertoyProject project;
    // Optional: without "info" the four texts are empty, and the import then writes no title.
    const QJsonObject info = shader.value("info").toObject();
    project._id = text(info, "id");
    project._name = text(info, "name");
    project._author = text(info, "username");
    project._description = text(info, "description");

    const QJsonArray passes = shader.value("renderpass").toArray();
    for (qsizetype index = 0; index < passes.size(); ++index) {
        // Counted from 1 for the messages, as the pass's own name is not known yet.
        const std::string numbered = "renderpass " + std::to_string(index + 1);
        if (!passes[index].isObject())
            faults.notAProject(numbered + " is not an object");
        const QJsonObject object = passes[index].toObject();
        const QString name = object.value("name").toString();
        const QString kindName = object.value("type").toString();
        // A "type" that is present but unknown is an error, and the tab's name is not tried in its
        // place.
        const auto kind = object.contains("type") ? wordOf(kindName, PassKinds) : passKindOfName(name);
        if (!kind)
            faults.notAProject(numbered + " is of the type \"" + kindName.toStdString() +
                               "\", which is not image, buffer, common, sound or cubemap");
        Pass pass;
        pass.kind = *kind;
        if (pass.kind == PassKind::Buffer) {
            // A buffer is the one its output names; the tab's name for files that have none.
            const QJsonArray outputs = object.value("outputs").toArray();
            // The name is tried only when there are no outputs. An output with an unknown id is an
            // error even if the tab says "Buffer A", since the two would contradict each other.
            std::optional<int> buffer;
            if (!outputs.isEmpty())
                buffer = bufferOfId(idOf(outputs[0].toObject().value("id")));
            if (!buffer && outputs.isEmpty())
                buffer = bufferOfName(name);
            if (!buffer)
                faults.notAProject(numbered + ", a buffer, writes to no buffer A to D");
            pass.buffer = *buffer;
        }
        // Needs kind and buffer to be set, so it comes after the block above; from here on
        // messages use this name and not the number.
        const std::string passName = pass.name();
        // Buffers clash only when they have the same letter: A beside B is fine, a second A is
        // not. Lookups by kind or by buffer number rely on there being one match.
        for (const Pass &other : project._passes)
            if (other.kind == pass.kind && other.buffer == pass.buffer)
                faults.notAProject("it has two passes " + passName);
        if (!object.value("code").isString())
            faults.notAProject("the pass " + passName + " has no code");
        // The std::string keeps its length, so a NUL inside the code is still there for the search
        // below to find.
        pass.code = object.value("code").toString().toStdString();
        // A compiler stops reading at a NUL: the rest of the pass would be lost without a word.
        if (const std::size_t nul = pass.code.find('\0'); nul != std::string::npos)
            faults.fail(passName + ": its code holds a NUL character on line " +
                        std::to_string(std::count(pass.code.begin(), pass.code.begin() + std::ptrdiff_t(nul), '\n') + 1) +
                        ", which a shader may not hold");

        // A pass without an "inputs" list gives an empty array, and so has no inputs.
        for (const QJsonValue &value : object.value("inputs").toArray()) {
            Input input = readInput(value, passName, faults);
            // The import stores inputs by channel, where a second one would silently replace the
            // first.
            for (const Input &other : pass.inputs)
                if (other.channel == input.channel)
                    faults.fail(passName + ", channel " + std::to_string(input.channel) + ": two inputs");
            pass.inputs.push_back(std::move(input));
        }
        // The JSON may list inputs in any order. Sorted, warnings come in the order of the
        // channels, and the first music found does not depend on how the file was written.
        std::sort(pass.inputs.begin(), pass.inputs.end(),
                  [](const Input &a, const Input &b) { return a.channel < b.channel; });
        project._passes.push_back(std::move(pass));
    }
    // image() dereferences the result of _find() without a test, and framePasses() calls it, so a
    // project must not leave here without an image pass.
    if (!project._find(PassKind::Image))
        faults.notAProject("it has no image pass");
    return project;
}

// The order in which a frame is drawn: the buffers present, A to D, then the image, whatever order
// the JSON had. The pointers lead into _passes, so they hold only while the project lives and is
// not changed.
std::vector<const ShadertoyProject::Pass *> ShadertoyProject::framePasses() const
{
    std::vector<const Pass *> order;
    for (int i = 0; i < BufferCount; ++i)
        if (const Pass *pass = buffer(i))
            order.push_back(pass);
    order.push_back(&image());
    return order;
}

// Relies on parse() having refused a project without an image pass.
const ShadertoyProject::Pass &ShadertoyProject::image() const
{
    return *_find(PassKind::Image);
}

const ShadertoyProject::Pass *ShadertoyProject::common() const
{
    return _find(PassKind::Common);
}

const ShadertoyProject::Pass *ShadertoyProject::sound() const
{
    return _find(PassKind::Sound);
}

// Null when the project has no such buffer, which is how the import tells that an input reads one
// that is not there.
const ShadertoyProject::Pass *ShadertoyProject::buffer(int index) const
{
    const auto found = std::find_if(_passes.begin(), _passes.end(), [index](const Pass &pass) {
        return pass.kind == PassKind::Buffer && pass.buffer == index;
    });
    return found == _passes.end() ? nullptr : &*found;
}

// Gives the first pass of the kind, or null. That is enough for kinds that occur once; buffers
// share a kind and are looked up by number in buffer().
const ShadertoyProject::Pass *ShadertoyProject::_find(PassKind kind) const
{
    const auto found =
        std::find_if(_passes.begin(), _passes.end(), [kind](const Pass &pass) { return pass.kind == kind; });
    return found == _passes.end() ? nullptr : &*found;
}
