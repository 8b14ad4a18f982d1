// A production's production.ini as its readers take it: the tempo, the length without
// music, the placeholders' list and the title. A value is either what its key wants
// (positive and finite; a positive integer; items without blanks, none empty) or a
// std::runtime_error naming the file and the key; a file that is not INI names the file.

#include "common/production.h"
#include "common/settingsfile.h"
#include "music/silentclock.h"
#include "music/tempo.h"
#include "scratchfolder.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace {

// Runs read; a refusal must name the file (and the key, when given).
template<typename Read>
void refusedOrTaken(const std::filesystem::path &ini, const char *key, Read read)
{
    try {
        read();
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        FUZZ_ASSERT(message.starts_with(ini.string() + ": "));
        if (key && message.find("not a valid INI file") == std::string::npos)
            FUZZ_ASSERT(message.find(std::string(": ") + key + " \"") != std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::filesystem::path folder = ScratchFolder::path() / "production";
    const std::filesystem::path ini = ScratchFolder::write("production/production.ini", input);

    refusedOrTaken(ini, nullptr, [&] {
        const Tempo fallback{90.0, 3, 4};
        const Tempo tempo = Tempo::read(ini, fallback);
        FUZZ_ASSERT(std::isfinite(tempo.beatsPerMinute) && tempo.beatsPerMinute > 0.0);
        FUZZ_ASSERT(tempo.rowsPerBeat > 0);
        FUZZ_ASSERT(tempo.beatsPerBar == fallback.beatsPerBar);
        FUZZ_ASSERT(tempo.isValid());
    });
    refusedOrTaken(ini, "length", [&] {
        const double length = SilentClock::readLength(ini);
        FUZZ_ASSERT(std::isfinite(length) && length > 0.0);
    });
    refusedOrTaken(ini, nullptr, [&] {
        const SettingsFile settings(ini);
        for (const char *key : {"bpm", "rows_per_beat", "length"}) {
            refusedOrTaken(ini, key, [&] {
                if (const auto number = settings.positiveNumber(key))
                    FUZZ_ASSERT(std::isfinite(*number) && *number > 0.0);
            });
            refusedOrTaken(ini, key, [&] {
                if (const auto number = settings.positiveInteger(key))
                    FUZZ_ASSERT(*number > 0);
            });
        }
        for (const std::string &item : settings.list("placeholders")) {
            FUZZ_ASSERT(!item.empty());
            FUZZ_ASSERT(item.find(',') == std::string::npos);
        }
    });
    // The title is production.ini's, or the folder's name; never empty.
    FUZZ_ASSERT(!Production(folder).title().empty());
    return 0;
}
