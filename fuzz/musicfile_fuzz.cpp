// The music's file, read by its content: the check that turns what a person can get
// wrong into one message, then the decoding of the whole music to the engine's rate. Any
// bytes either decode to samples at that rate or give a std::runtime_error naming the
// file; a small file never makes the reader take memory for the length its header claims
// (libFuzzer's -malloc_limit_mb catches that).

#include "music/musicfile.h"
#include "music/musicsamples.h"
#include "scratchfolder.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::filesystem::path file =
        ScratchFolder::write("track.mp3", std::string_view(reinterpret_cast<const char *>(data), size));
    try {
        MusicFile::check(file);
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(size == 0);
        FUZZ_ASSERT(std::string(error.what()) == "The music " + file.string() + " is empty");
        return 0;
    }
    FUZZ_ASSERT(size > 0);
    try {
        const MusicSamples samples(file);
        FUZZ_ASSERT(samples.rate() == MusicSamples::Rate);
        FUZZ_ASSERT(!samples.samples().empty());
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(std::string(error.what()).find("music " + file.string()) != std::string::npos);
    }
    return 0;
}
