// The Rocket decoder fed the editor's stream in chunks whose sizes the fuzzer's bytes
// choose (taken from the input's end; the stream is its front). Whatever the split, it
// must decode what the whole stream decodes at once: the same commands, then the same
// failure or the same unfinished command. Every command's fields are within what the
// decoder promises, and a failed stream stays failed.

#include "sync/rocketprotocol.h"
#include "scratchfolder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <vector>

namespace {

struct Decoded
{
    std::vector<RocketProtocol::Command> commands;
    bool failed = false;
    QString error;
    bool midCommand = false;
};

void take(RocketProtocol &decoder, int trackCount, Decoded &decoded)
{
    while (const auto command = decoder.next()) {
        if (const auto *key = std::get_if<RocketProtocol::SetKey>(&*command)) {
            FUZZ_ASSERT(key->track >= 0 && key->track < trackCount);
            FUZZ_ASSERT(key->row >= 0);
            FUZZ_ASSERT(std::isfinite(key->value));
            FUZZ_ASSERT(key->interpolation >= 0 && key->interpolation <= RocketProtocol::LastInterpolation);
        } else if (const auto *deletion = std::get_if<RocketProtocol::DeleteKey>(&*command)) {
            FUZZ_ASSERT(deletion->track >= 0 && deletion->track < trackCount);
            FUZZ_ASSERT(deletion->row >= 0);
        } else if (const auto *row = std::get_if<RocketProtocol::SetRow>(&*command)) {
            FUZZ_ASSERT(row->row >= 0);
        } else if (std::holds_alternative<RocketProtocol::Greeted>(*command)) {
            FUZZ_ASSERT(decoded.commands.empty());
        }
        FUZZ_ASSERT(!decoder.failed());
        decoded.commands.push_back(*command);
    }
}

void finish(const RocketProtocol &decoder, Decoded &decoded)
{
    decoded.failed = decoder.failed();
    decoded.error = decoder.error();
    decoded.midCommand = decoder.midCommand();
    FUZZ_ASSERT(decoded.failed == !decoded.error.isEmpty());
    FUZZ_ASSERT(!(decoded.failed && decoded.midCommand));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int trackCount = input.ConsumeIntegralInRange<int>(0, 8);
    std::vector<std::string> chunks;
    std::string stream;
    while (input.remaining_bytes() > 0) {
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 64);
        chunks.push_back(input.ConsumeBytesAsString(length));
        stream += chunks.back();
    }

    RocketProtocol split;
    split.setTrackCount(trackCount);
    Decoded bySplit;
    for (const std::string &chunk : chunks) {
        split.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        take(split, trackCount, bySplit);
    }
    finish(split, bySplit);

    RocketProtocol whole;
    whole.setTrackCount(trackCount);
    whole.feed(QByteArrayView(stream.data(), qsizetype(stream.size())));
    Decoded atOnce;
    take(whole, trackCount, atOnce);
    finish(whole, atOnce);

    FUZZ_ASSERT(bySplit.commands == atOnce.commands);
    FUZZ_ASSERT(bySplit.failed == atOnce.failed);
    FUZZ_ASSERT(bySplit.error == atOnce.error);
    FUZZ_ASSERT(bySplit.midCommand == atOnce.midCommand);

    // A stream that failed takes nothing more, whatever comes after.
    if (split.failed()) {
        split.feed(RocketProtocol::greetingAnswer() + RocketProtocol::setRow(1));
        FUZZ_ASSERT(!split.next() && split.failed() && split.error() == bySplit.error);
    }

    // What the program sends for a track decodes back to its name.
    const QString name = QString::fromUtf8(stream.data(), qsizetype(stream.size()));
    const QByteArray request = RocketProtocol::getTrack(name);
    const QByteArray utf8 = name.toUtf8();
    FUZZ_ASSERT(request.size() == 5 + utf8.size());
    FUZZ_ASSERT(request[0] == char(RocketProtocol::GetTrackCommand));
    const quint32 length = quint32(quint8(request[1])) << 24 | quint32(quint8(request[2])) << 16 |
                           quint32(quint8(request[3])) << 8 | quint32(quint8(request[4]));
    FUZZ_ASSERT(length == quint32(utf8.size()) && request.mid(5) == utf8);
    return 0;
}
