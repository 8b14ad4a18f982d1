// The #include expansion over a set of files the fuzzer writes into a production folder
// (the input split at lines "//== NAME": the first part is main.frag), beside a file just
// outside the folder and a link inside it that leads there. Cycles, depth and paths out of
// the folder must end in error() or a text, never a crash or a hang; nothing outside the
// folder is read or named; and every line of the text maps back through mapLog() to a
// file the source read.

#include "render/dialects/shadertoydialect.h"
#include "render/shadersource.h"
#include "scratchfolder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char *Secret = "outsideTheProductionFolder";

// A name the fuzzer gives a file, kept inside the folder; empty when it cannot be.
fs::path fileName(const std::string &text)
{
    std::string name;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '-')
            name += c;
    const fs::path path = fs::path(name).lexically_normal();
    if (path.empty() || path.is_absolute() || *path.begin() == ".." || path.filename().empty() ||
        path.filename() == "." || path == "secret.glsl")
        return {};
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool laidOut = [] {
        ScratchFolder::write("outside.glsl", std::string("float ") + Secret + ";\n");
        fs::create_directories(ScratchFolder::path() / "production");
        return true;
    }();
    (void)laidOut;
    const fs::path root = ScratchFolder::path() / "production";
    for (const auto &entry : fs::directory_iterator(root))
        fs::remove_all(entry.path());
    fs::create_symlink("../outside.glsl", root / "secret.glsl");

    const std::string input(reinterpret_cast<const char *>(data), size);
    fs::path name = "main.frag";
    std::size_t at = 0;
    bool first = true;
    while (at <= input.size()) {
        const std::size_t mark = input.find("//== ", at);
        const std::string text = input.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        // A name the system refuses (too long, a folder already) makes no file.
        std::error_code error;
        if (!name.empty() && (first || !fs::exists(root / name, error))) {
            fs::create_directories((root / name).parent_path(), error);
            std::error_code absent;
            if (!error && !fs::is_directory(root / name, absent)) {
                try {
                    ScratchFolder::write(fs::path("production") / name, text);
                } catch (const std::exception &) {
                }
            }
        }
        first = false;
        if (mark == std::string::npos)
            break;
        const std::size_t end = input.find('\n', mark);
        name = fileName(input.substr(mark + 5, end == std::string::npos ? std::string::npos : end - mark - 5));
        at = end == std::string::npos ? input.size() + 1 : end + 1;
    }

    // The main file is missing only when the fuzzer's names made a folder of it.
    std::optional<ShaderSource> read;
    try {
        read.emplace(root / "main.frag", root);
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(std::string(error.what()).starts_with((root / "main.frag").string() + ": "));
        return 0;
    }
    const ShaderSource &source = *read;
    for (const fs::path &file : source.files()) {
        const fs::path relative = file.lexically_relative(root);
        FUZZ_ASSERT(!relative.empty() && *relative.begin() != "..");
    }
    // The outside file's words reach nothing unless the fuzzer wrote them itself.
    const bool secretGiven = input.find(Secret) != std::string::npos;
    for (const auto &[file, text] : source.sources()) {
        FUZZ_ASSERT(!file.starts_with(".."));
        FUZZ_ASSERT(secretGiven || text.find(Secret) == std::string::npos);
    }
    if (source.error()) {
        FUZZ_ASSERT(source.text().empty());
        return 0;
    }
    FUZZ_ASSERT(secretGiven || source.text().find(Secret) == std::string::npos);

    // Mesa's place of each line of the text names a file read (or the wrapper) and a line of it.
    std::size_t lines = 0;
    for (const char c : source.text())
        lines += c == '\n';
    const std::size_t step = lines / 64 + 1;
    for (std::size_t line = 1; line <= lines; line += step) {
        const std::string mapped = source.mapLog("0:" + std::to_string(line) + "(7): error: x");
        const std::size_t colon = mapped.rfind(":7: error: x");
        FUZZ_ASSERT(colon != std::string::npos);
        const std::string place = mapped.substr(0, colon);
        const std::size_t split = place.rfind(':');
        FUZZ_ASSERT(split != std::string::npos);
        const std::string file = place.substr(0, split);
        FUZZ_ASSERT(source.sources().contains(file));
        // A file's own line; the wrapper's #version, which its text does not hold, is its line 0.
        const int number = std::stoi(place.substr(split + 1));
        const std::string &text = source.sources().at(file);
        const int fileLines = int(std::count(text.begin(), text.end(), '\n')) + 1;
        FUZZ_ASSERT(number <= fileLines);
        FUZZ_ASSERT(number >= 1 || (number == 0 && file == ShadertoyDialect::WrapperName));
    }
    return 0;
}
