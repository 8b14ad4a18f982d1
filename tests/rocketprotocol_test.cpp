// The sync editor's protocol on plain bytes: the encoders' exact bytes, a stream of every
// command decoded the same however it is cut, and a table of streams that must stop the
// decoder with a cause.

#include "sync/rocketprotocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Command = RocketProtocol::Command;

// A stream of the editor's as bytes: build(u8(0), u32(1), ...).
QByteArray u8(int value)
{
    // The cast keeps the low eight bits, so u8(0xff) gives the single byte ff whether char is
    // signed or not.
    return QByteArray(1, char(value));
}

QByteArray u32(quint32 value)
{
    // Hex text without leading zeros is padded to eight digits first, which fixes the length at
    // four bytes with the highest first: 5 becomes "5", then "00000005", then 00 00 00 05.
    // Unpadded, a small value would give fewer bytes and shift everything after it.
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(8, '0'));
}

QByteArray f32(float value)
{
    // The float's bits travel unchanged as an integer, so 1.0f goes out as 3f 80 00 00 and no
    // rounding can creep into the comparisons.
    return u32(std::bit_cast<quint32>(value));
}

// The fold over the comma operator appends the parts strictly from left to right. A literal such
// as "x" adds its characters without the terminating zero.
template<typename... Parts>
QByteArray build(const Parts &...parts)
{
    QByteArray bytes;
    (bytes.append(parts), ...);
    return bytes;
}

// What a decoder gave up before it ran out of bytes or stopped; an empty error means it never
// stopped.
struct Decoded
{
    std::vector<Command> commands;
    QString error;
};

// Feeds the chunks in turn, taking every command as soon as it is whole.
Decoded decode(const std::vector<QByteArray> &chunks, int trackCount)
{
    RocketProtocol protocol;
    // The count must be in place before the first feed, since commands that name a track are
    // checked against it as they are decoded.
    protocol.setTrackCount(trackCount);
    Decoded decoded;
    for (const QByteArray &chunk : chunks) {
        protocol.feed(chunk);
        // An empty result ends the loop both when more bytes are needed and when the decoder has
        // stopped. Only the error read after the last chunk tells the two apart.
        while (auto command = protocol.next())
            decoded.commands.push_back(*command);
    }
    decoded.error = protocol.error();
    return decoded;
}

// Every command once, in the widest ranges the program accepts.
const QByteArray EveryCommand = build(
    RocketProtocol::greetingAnswer(),
    u8(0), u32(2), u32(0x7fffffff), f32(-1.5f), u8(3),
    u8(0), u32(0), u32(12), f32(std::numeric_limits<float>::max()), u8(0),
    u8(1), u32(1), u32(7),
    u8(3), u32(0x01020304),
    u8(4), u8(1),
    u8(4), u8(0),
    u8(5));

// Entry for entry the meaning of EveryCommand, so a command added to one must be added to the
// other at the same place. The floats compare exactly because their bits were sent as they are.
const std::vector<Command> EveryCommandDecoded = {
    RocketProtocol::Greeted{},
    RocketProtocol::SetKey{2, 0x7fffffff, -1.5f, 3},
    RocketProtocol::SetKey{0, 12, std::numeric_limits<float>::max(), 0},
    RocketProtocol::DeleteKey{1, 7},
    RocketProtocol::SetRow{0x01020304},
    RocketProtocol::Pause{true},
    RocketProtocol::Pause{false},
    RocketProtocol::SaveTracks{},
};

} // namespace

TEST(RocketProtocolTest, EncodesWhatTheProgramSends)
{
    EXPECT_EQ(RocketProtocol::greeting(), QByteArray("hello, synctracker!"));
    EXPECT_EQ(RocketProtocol::greeting().size(), 19);
    // On the wire this is 02, then the length 00 00 00 05, then the five letters with no
    // terminator.
    EXPECT_EQ(RocketProtocol::getTrack("cam:x"), build(u8(2), u32(5), QByteArray("cam:x")));
    // The length counts the name's UTF-8 bytes, not its characters.
    EXPECT_EQ(RocketProtocol::getTrack(QString::fromUtf8("é")), build(u8(2), u32(2), QByteArray("\xc3\xa9")));
    EXPECT_EQ(RocketProtocol::getTrack(""), build(u8(2), u32(0)));
    EXPECT_EQ(RocketProtocol::setRow(0x01020304), QByteArray::fromHex("0301020304"));
    EXPECT_EQ(RocketProtocol::setRow(0xffffffff), QByteArray::fromHex("03ffffffff"));
}

TEST(RocketProtocolTest, EveryCutOfTheStreamDecodesTheSame)
{
    // Three tracks make 0 to 2 valid, and the first key in the stream sits on track 2, the highest
    // of them.
    const Decoded whole = decode({EveryCommand}, 3);
    EXPECT_EQ(whole.error, QString());
    EXPECT_EQ(whole.commands, EveryCommandDecoded);

    // Both ends are included, so a stream of n bytes is cut in n + 1 ways. At the first and last
    // cut one chunk is empty, which must change nothing.
    for (qsizetype cut = 0; cut <= EveryCommand.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const Decoded decoded = decode({EveryCommand.first(cut), EveryCommand.sliced(cut)}, 3);
        EXPECT_EQ(decoded.error, QString());
        EXPECT_EQ(decoded.commands, EveryCommandDecoded);
    }

    // One byte per chunk is the hardest cut: each command longer than a byte has to be gathered
    // over several feeds.
    std::vector<QByteArray> bytes;
    for (char byte : EveryCommand)
        bytes.push_back(QByteArray(1, byte));
    const Decoded oneByOne = decode(bytes, 3);
    EXPECT_EQ(oneByOne.error, QString());
    EXPECT_EQ(oneByOne.commands, EveryCommandDecoded);
}

TEST(RocketProtocolTest, UnfinishedCommandIsHeldUntilItsLastByte)
{
    RocketProtocol protocol;
    protocol.setTrackCount(1);
    protocol.feed(RocketProtocol::greetingAnswer());
    ASSERT_EQ(protocol.next(), Command(RocketProtocol::Greeted{}));
    EXPECT_FALSE(protocol.midCommand());

    // A key is 1 + 4 + 4 + 4 + 1 = 14 bytes. The first 13 are fed, so only the interpolation byte
    // is outstanding.
    const QByteArray key = build(u8(0), u32(0), u32(5), f32(0.25f), u8(1));
    protocol.feed(key.first(key.size() - 1));
    // An empty result alone could also mean a stopped decoder, so the two checks after it pin down
    // that this one is merely waiting.
    EXPECT_EQ(protocol.next(), std::nullopt);
    EXPECT_TRUE(protocol.midCommand());
    EXPECT_FALSE(protocol.failed());
    protocol.feed(key.last(1));
    EXPECT_EQ(protocol.next(), Command(RocketProtocol::SetKey{0, 5, 0.25f, 1}));
    EXPECT_FALSE(protocol.midCommand());
    EXPECT_EQ(protocol.next(), std::nullopt);
}

TEST(RocketProtocolTest, TracksAskedForLaterBecomeValid)
{
    RocketProtocol protocol;
    protocol.setTrackCount(1);
    protocol.feed(build(RocketProtocol::greetingAnswer(), u8(1), u32(0), u32(3)));
    EXPECT_EQ(protocol.next(), Command(RocketProtocol::Greeted{}));
    EXPECT_EQ(protocol.next(), Command(RocketProtocol::DeleteKey{0, 3}));
    // The count is raised on a running decoder. Track 1 becomes valid from here on, and the
    // greeting is not answered a second time.
    protocol.setTrackCount(2);
    protocol.feed(build(u8(1), u32(1), u32(4)));
    EXPECT_EQ(protocol.next(), Command(RocketProtocol::DeleteKey{1, 4}));
}

namespace {

// One faulty stream and what the decoder must have done by the time it stops.
struct BadStream
{
    std::string name;
    QByteArray bytes;           // after the answer to the greeting, unless it is the greeting's fault
    bool afterGreeting;
    QString cause;              // a part of the error
    // For example 3 in UnknownAfterGoodCommands: the answer, the save and the row change come out
    // before byte ff stops the decoder.
    std::size_t commandsBefore; // whole commands decoded before the fault, the answer counted
};

// Failures name the case, not its bytes.
void PrintTo(const BadStream &value, std::ostream *os)
{
    *os << value.name;
}

class RocketProtocolBadStreamTest : public testing::TestWithParam<BadStream>
{
};

} // namespace

TEST_P(RocketProtocolBadStreamTest, StopsWithTheCause)
{
    const BadStream &bad = GetParam();
    // With the answer put in front, the decoder is past the greeting when it meets the faulty
    // bytes; without it, the bytes stand in for the answer itself.
    const QByteArray stream = bad.afterGreeting ? RocketProtocol::greetingAnswer() + bad.bytes : bad.bytes;
    // Two tracks asked for; the same fault however the bytes come.
    for (const auto &chunks : {std::vector<QByteArray>{stream},
                               std::vector<QByteArray>{stream.first(stream.size() / 2), stream.sliced(stream.size() / 2)}}) {
        // Two tracks make 0 and 1 valid, so track 2 in the table is the first number that must be
        // refused.
        const Decoded decoded = decode(chunks, 2);
        EXPECT_TRUE(decoded.error.contains(bad.cause)) << decoded.error.toStdString();
        EXPECT_EQ(decoded.commands.size(), bad.commandsBefore);
    }

    // Stopped for good: later bytes, even good ones, yield nothing.
    RocketProtocol protocol;
    protocol.setTrackCount(2);
    protocol.feed(stream);
    // The fault is only met once the good commands ahead of it have been taken, so the stream is
    // drained before the state is checked.
    while (protocol.next()) {
    }
    ASSERT_TRUE(protocol.failed());
    // Byte 5 is a whole command by itself, so a decoder that was still running would return it at
    // once.
    protocol.feed(build(u8(5), u8(5)));
    EXPECT_EQ(protocol.next(), std::nullopt);
    EXPECT_FALSE(protocol.midCommand());
}

// The values that are not finite are given as raw bits, so a signalling pattern never passes
// through a float on its way into the stream. Row 0x80000000 is 2147483648, one more than a 32-bit
// int can hold.
INSTANTIATE_TEST_SUITE_P(
    Streams, RocketProtocolBadStreamTest,
    testing::Values(
        BadStream{"WrongAnswer", "hello, world!", false, "did not answer the greeting", 0},
        // A stranger is caught at its first wrong byte, without waiting for twelve.
        BadStream{"WrongFirstByte", "H", false, "did not answer the greeting", 0},
        BadStream{"UnknownCommand", u8(6), true, "unknown command byte 0x06", 1},
        BadStream{"GetTrackFromTheEditor", build(u8(2), u32(1), "x"), true, "unknown command byte 0x02", 1},
        BadStream{"UnknownAfterGoodCommands", build(u8(5), u8(3), u32(9), u8(0xff)), true, "unknown command byte 0xff", 3},
        BadStream{"Interpolation4", build(u8(0), u32(0), u32(1), f32(1.0f), u8(4)), true, "interpolation 4", 1},
        BadStream{"Interpolation7", build(u8(0), u32(0), u32(1), f32(1.0f), u8(7)), true, "interpolation 7", 1},
        BadStream{"PauseByte2", build(u8(4), u8(2)), true, "pause flag 2", 1},
        BadStream{"NaN", build(u8(0), u32(0), u32(1), u32(0x7fc00000), u8(0)), true, "0x7fc00000 is not a finite", 1},
        BadStream{"SignallingNaN", build(u8(0), u32(0), u32(1), u32(0xff800001), u8(0)), true, "0xff800001 is not a finite", 1},
        BadStream{"Infinity", build(u8(0), u32(0), u32(1), u32(0x7f800000), u8(0)), true, "0x7f800000 is not a finite", 1},
        BadStream{"MinusInfinity", build(u8(0), u32(0), u32(1), u32(0xff800000), u8(0)), true, "0xff800000 is not a finite", 1},
        BadStream{"KeyOnTrackNotAskedFor", build(u8(0), u32(2), u32(1), f32(1.0f), u8(0)), true, "track 2 was never asked for", 1},
        BadStream{"DeleteOnTrackNotAskedFor", build(u8(1), u32(0xffffffff), u32(1)), true, "track 4294967295 was never asked for", 1},
        BadStream{"KeyRowBeyondInt", build(u8(0), u32(0), u32(0x80000000), f32(1.0f), u8(0)), true, "row 2147483648", 1},
        BadStream{"SetRowBeyondInt", build(u8(3), u32(0xffffffff)), true, "row 4294967295", 1}),
    [](const testing::TestParamInfo<BadStream> &info) { return info.param.name; });

TEST(RocketProtocolTest, NoTrackIsValidBeforeOneIsAskedFor)
{
    // With a count of 0 even the lowest track number is out of range, and the message has to state
    // that count.
    const Decoded decoded = decode({build(RocketProtocol::greetingAnswer(), u8(1), u32(0), u32(0))}, 0);
    EXPECT_TRUE(decoded.error.contains("track 0 was never asked for (0 asked for so far)")) << decoded.error.toStdString();
}
