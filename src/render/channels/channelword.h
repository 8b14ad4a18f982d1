#pragma once

#include "render/passlist.h"

// A kind of input a pass's channel reads, as passes.ini words it: "pass NAME", "image
// FILE", "music"... No GL in it: the reader of passes.ini, its writer and the check know
// the kinds by their words alone, and the source that reads each kind (ChannelSource)
// holds its word as one of these.
struct ChannelWord
{
    // What follows the word: nothing, a pass's name, or a file of the production's folder.
    enum class Argument { None, Name, File };

    PassList::Channel::Kind kind;
    const char *word;
    Argument argument = Argument::None;
};
