#pragma once

#include "render/passlist.h"

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A project saved from Shadertoy as JSON: the API's {"Shader": {...}} or the bare shader
// object, in the spellings Shadertoy has used over the years (an input's kind in "type"
// or "ctype", its file in "filepath" or "src", ids as numbers or as strings, vflip as a
// string or a boolean). It reads and checks what the file says and keeps it as Shadertoy
// means it; turning it into a production is ShadertoyImport's.
//
// Passes are known by Shadertoy's own names ("Image", "Buffer A", "Common", "Sound",
// "Cube A"), made from their kind and not from the file's text, so that every message
// names a pass as Shadertoy's editor shows it.
class ShadertoyProject
{
public:
    enum class PassKind { Image, Buffer, Common, Sound, Cubemap };

    // What feeds a channel.
    enum class InputKind { Texture, Cubemap, Buffer, Keyboard, Music, MusicStream, Video, Webcam, Mic, Volume };

    static constexpr int ChannelCount = 4;
    static constexpr int BufferCount = 4;

    struct Input
    {
        int channel = 0;
        InputKind kind = InputKind::Texture;
        // The buffer it reads, 0 (A) to 3 (D); none when the id and the file name no
        // buffer Shadertoy has.
        std::optional<int> buffer;
        // As written: "/media/a/<hash>.png", or a stream's address; may be empty.
        std::string file;
        PassList::Filter filter = PassList::Filter::Mipmap;
        PassList::Wrap wrap = PassList::Wrap::Repeat;
        // Shadertoy's vflip: the image upright, its first row at the top.
        bool vflip = true;
    };

    struct Pass
    {
        PassKind kind = PassKind::Image;
        // For a buffer, which one: 0 (A) to 3 (D).
        int buffer = -1;
        std::string code;
        // In the order of their channels.
        std::vector<Input> inputs;

        // "Image", "Buffer A", "Common", "Sound" or "Cube A".
        std::string name() const;
    };

    // Throws std::runtime_error naming the file: "shader.json:3:17: unterminated string"
    // for JSON that does not parse, "shader.json: ..." for one that is no Shadertoy project
    // (no renderpass list, no image pass, a pass without code, two of a pass that Shadertoy
    // has once) and when the file cannot be read.
    static ShadertoyProject read(const std::filesystem::path &file);
    // The same for the file's bytes; file is the name the messages give it.
    static ShadertoyProject parse(const QByteArray &json, const std::string &file);

    // Shadertoy's id, such as "XsXXDn"; may be empty.
    const std::string &id() const { return _id; }
    const std::string &name() const { return _name; }
    const std::string &author() const { return _author; }
    const std::string &description() const { return _description; }

    // Every pass, in the order the file lists them.
    const std::vector<Pass> &passes() const { return _passes; }
    // The passes a frame runs, in Shadertoy's order whatever the file's: the buffers
    // present, A to D, then the image.
    std::vector<const Pass *> framePasses() const;
    const Pass &image() const;
    // Null when the project has none.
    const Pass *common() const;
    const Pass *sound() const;
    const Pass *buffer(int index) const;

private:
    const Pass *_find(PassKind kind) const;

    std::string _id;
    std::string _name;
    std::string _author;
    std::string _description;
    std::vector<Pass> _passes;
};
