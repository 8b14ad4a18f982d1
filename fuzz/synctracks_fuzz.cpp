// The sync editor's file (sync.rocket) in either dialect. A file the reader takes must
// write back to the very bytes read; edited, it writes a file that reads back as the
// edited tracks in the same dialect and tempo; and the same tracks made anew write a
// <sync> file that reads back the same, and gives the same bytes when written again.
// A file it refuses is a std::runtime_error naming the file, never anything else.

#include "sync/synctracks.h"
#include "scratchfolder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string bytesOf(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

SyncTracks readOrStop(const std::filesystem::path &file)
{
    try {
        return SyncTracks::read(file);
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "a file written from tracks read does not read back: %s\n", error.what());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::filesystem::path file = ScratchFolder::write("sync.rocket", input);
    SyncTracks tracks;
    try {
        tracks = SyncTracks::read(file);
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(std::string(error.what()).starts_with(file.string() + ":"));
        return 0;
    }
    for (const SyncTrack &track : tracks.tracks()) {
        FUZZ_ASSERT(tracks.find(track.name()) == &track);
        for (std::size_t i = 0; i < track.keys().size(); ++i) {
            FUZZ_ASSERT(track.keys()[i].row >= 0);
            FUZZ_ASSERT(i == 0 || track.keys()[i - 1].row < track.keys()[i].row);
        }
    }
    if (tracks.beatsPerMinute())
        FUZZ_ASSERT(*tracks.beatsPerMinute() > 0.0);
    if (tracks.rowsPerBeat())
        FUZZ_ASSERT(*tracks.rowsPerBeat() > 0);

    const std::filesystem::path copy = ScratchFolder::path() / "copy.rocket";
    tracks.write(copy);
    FUZZ_ASSERT(bytesOf(copy) == input);

    // An edit the editor could make: a key set, one deleted, a track added, the rows changed.
    SyncTracks edited = tracks;
    if (!edited.tracks().empty()) {
        const std::string first = edited.tracks().front().name();
        edited.track(first).setKey({0, 0.25f, SyncTrack::Interpolation::Linear});
        const SyncTrack &last = edited.tracks().back();
        if (!last.keys().empty())
            edited.track(last.name()).deleteKey(last.keys().back().row);
    }
    edited.track("fuzz:added").setKey({3, -1.5e-7f, SyncTrack::Interpolation::Ramp});
    edited.setRows(edited.rows() == 1 ? 2 : 1);
    const std::filesystem::path editedFile = ScratchFolder::path() / "edited.rocket";
    edited.write(editedFile);
    const SyncTracks reread = readOrStop(editedFile);
    FUZZ_ASSERT(reread == edited);
    FUZZ_ASSERT(reread.dialect() == tracks.dialect());
    FUZZ_ASSERT(reread.beatsPerMinute() == tracks.beatsPerMinute());
    FUZZ_ASSERT(reread.rowsPerBeat() == tracks.rowsPerBeat());
    // The same edit made again writes the same bytes.
    edited.write(copy);
    FUZZ_ASSERT(bytesOf(copy) == bytesOf(editedFile));

    SyncTracks made;
    made.setRows(edited.rows());
    for (const SyncTrack &track : edited.tracks()) {
        SyncTrack &into = made.track(track.name());
        for (const SyncTrack::Key &key : track.keys())
            into.setKey(key);
    }
    const std::filesystem::path madeFile = ScratchFolder::path() / "made.rocket";
    made.write(madeFile);
    const SyncTracks madeBack = readOrStop(madeFile);
    FUZZ_ASSERT(madeBack == edited);
    FUZZ_ASSERT(madeBack.dialect() == SyncTracks::Dialect::Sync);
    const std::string madeBytes = bytesOf(madeFile);
    made.write(madeFile);
    FUZZ_ASSERT(bytesOf(madeFile) == madeBytes);
    return 0;
}
