// The output-name and format rules of an export, on a name from the input (its first
// byte picks the save dialog's filter and the quality). None of them may crash; a name
// accepted gives ffmpeg arguments that name the output (and a sequence's music) only
// through fileArgument, so that no name is taken for a protocol or an option; a sequence's
// music is a .wav beside the images; and a completed name stays completed.

#include "video/exportformat.h"
#include "scratchfolder.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int filter = int(data[0] % 8) - 1;
    const int qualityChoice = int(data[0] >> 3) - 4;
    const std::string name(reinterpret_cast<const char *>(data + 1), size - 1);

    FUZZ_ASSERT(ExportFormat::fileArgument(name) == "file:" + name);
    const std::string completed = ExportFormat::completeName(name, filter);
    FUZZ_ASSERT(completed.starts_with(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0)));
    if (ExportFormat::fromOutput(completed))
        FUZZ_ASSERT(ExportFormat::completeName(completed, filter) == completed);
    // A name without a '%' of its own is completed into one that chooses a format.
    if (!name.empty() && name.find('%') == std::string::npos)
        FUZZ_ASSERT(ExportFormat::fromOutput(completed).has_value());

    const std::optional<ExportFormat> format = ExportFormat::fromOutput(name);
    if (!format)
        return 0;
    FUZZ_ASSERT(ExportFormat::completeName(name, filter) == name);
    FUZZ_ASSERT(!format->description().empty());
    std::optional<int> quality;
    if (const auto range = format->quality()) {
        FUZZ_ASSERT(range->lowest <= range->standard && range->standard <= range->highest);
        FUZZ_ASSERT(format->checkQuality(range->standard).empty());
        const int value = range->standard + qualityChoice * 9;
        if (format->checkQuality(value).empty())
            quality = value;
        else
            FUZZ_ASSERT(value < range->lowest || value > range->highest);
    }
    std::vector<std::string> files = {ExportFormat::fileArgument(name)};
    if (format->kind() == ExportFormat::Kind::PngSequence) {
        const std::string music = format->musicFile(name);
        FUZZ_ASSERT(music.ends_with(".wav") && music != name);
        FUZZ_ASSERT(music.find('%') == std::string::npos);
        files.push_back(ExportFormat::fileArgument(music));
    }
    const std::vector<std::string> arguments = format->outputArguments(name, quality, int(size));
    FUZZ_ASSERT(arguments.size() >= 2);
    // Every file is written as "-y FILE", and nothing else follows a "-y".
    std::size_t named = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "-y")
            continue;
        FUZZ_ASSERT(i + 1 < arguments.size());
        FUZZ_ASSERT(std::find(files.begin(), files.end(), arguments[i + 1]) != files.end());
        ++named;
    }
    FUZZ_ASSERT(named == files.size());
    FUZZ_ASSERT(arguments.back() == files.front() || arguments.back() == files.back());
    return 0;
}
