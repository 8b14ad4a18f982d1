#pragma once

#include "render/passlist.h"

#include <array>
#include <string>

// The words passes.ini gives a channel's input ("channel0 = pass scene", "= image
// FILE", "= music"...), one line for each kind of input: the reader, the writer of the
// file, the check's report and the Shadertoy import all take them from here, so a new
// kind of input is one line more.
class ChannelWords
{
public:
    // What follows the word: nothing, a pass's name, or a file of the production's folder.
    enum class Argument { None, Name, File };

    struct Word
    {
        PassList::Channel::Kind kind;
        const char *text;
        Argument argument;
    };

    static constexpr std::array<Word, 5> Words{{
        {PassList::Channel::Kind::Pass, "pass", Argument::Name},
        {PassList::Channel::Kind::Image, "image", Argument::File},
        {PassList::Channel::Kind::Music, "music", Argument::None},
        {PassList::Channel::Kind::Keyboard, "keyboard", Argument::None},
        {PassList::Channel::Kind::None, "none", Argument::None},
    }};

    // The word written as text; null for none such.
    static const Word *find(const std::string &text);
    static const Word &of(PassList::Channel::Kind kind);
    // The channel as passes.ini writes it after "channelN = ": "pass scene", "music".
    static std::string text(const PassList::Channel &channel);
    // Every form, for a message: "pass NAME, image FILE, music, keyboard or none".
    static std::string usage();
};
