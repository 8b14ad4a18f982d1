#pragma once

#include "render/channels/imagechannel.h"
#include "render/channels/keyboardchannel.h"
#include "render/channels/musicchannel.h"
#include "render/channels/nochannel.h"
#include "render/channels/passchannel.h"

#include <tuple>

// Every kind of input a channel reads, in the order a message lists them, none last: a new
// kind is a class of its own (a ChannelSource with its ChannelWord) and one entry here.
// The words are taken from the classes alone (ChannelWords), the sources made from them
// where the channels are bound (ChannelSource::all()).
using ChannelKinds = std::tuple<PassChannel, ImageChannel, MusicChannel, KeyboardChannel, NoChannel>;
