#include "app/starterproduction.h"

#include "common/production.h"
#include "common/resourcedirectory.h"
#include "common/textfile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The starter's text files: the same names in the resource directory's starter folder
// and in the production.
constexpr std::array<const char *, 4> TextFiles = {Production::ShaderFile, "palette.glsl", Production::SettingsFile,
                                                   Production::TracksFile};

std::string quoted(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

// What one call has made, removed again unless the call completes: the files and the
// folders, the last made first, so that a folder is empty by the time it is removed. A
// folder that is not (something else was put there meanwhile) stays, with what is not ours.
class Undo
{
public:
    Undo() = default;
    ~Undo()
    {
        if (_kept)
            return;
        for (const fs::path &path : std::views::reverse(_made)) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    Undo(const Undo &) = delete;
    Undo &operator=(const Undo &) = delete;

    void made(fs::path path) { _made.push_back(std::move(path)); }
    void keep() { _kept = true; }

private:
    std::vector<fs::path> _made;
    bool _kept = false;
};

// A production is started in a folder of its own: one that holds anything may be another
// production, and nothing of it may be overwritten or mixed with the starter.
void requireEmpty(const fs::path &folder)
{
    const std::string wanted = ": a new production needs a new or empty folder";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error(quoted(folder) + " exists and is not a folder" + wanted);
    const fs::directory_iterator entries(folder, error);
    if (error)
        throw std::runtime_error("Cannot read the folder " + quoted(folder) + ": " + error.message());
    if (entries != fs::directory_iterator())
        throw std::runtime_error("The folder " + quoted(folder) + " exists and is not empty" + wanted);
}

// Makes folder and the missing folders above it, the outermost first.
void makeFolders(const fs::path &folder, Undo &undo)
{
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; at != at.root_path() && !fs::exists(fs::status(at, error)); at = at.parent_path())
        missing.push_back(at);
    for (const fs::path &at : std::views::reverse(missing)) {
        // False without an error when another process made it first: that one is not ours.
        if (fs::create_directory(at, error))
            undo.made(at);
        if (error) {
            const std::string step = at == folder ? std::string() : " (making " + quoted(at) + ")";
            throw std::runtime_error("Cannot make the folder " + quoted(folder) + step + ": " + error.message());
        }
    }
}

// A file created by this call, never one that was there: created as any program creates
// a file, read and write for all less the user's umask, whatever the source's permissions.
void writeNewFile(const fs::path &file, const std::string &bytes, Undo &undo)
{
    const auto failure = [&file](int error) {
        return std::runtime_error(file.string() + ": cannot write the file: " + std::strerror(error));
    };
    struct Closer
    {
        void operator()(std::FILE *stream) const { std::fclose(stream); }
    };
    errno = 0;
    std::unique_ptr<std::FILE, Closer> stream(std::fopen(file.c_str(), "wbx"));
    if (!stream)
        throw failure(errno);
    undo.made(file);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size())
        throw failure(errno ? errno : EIO);
    // The last buffered bytes are written at the close, where a full disk can refuse them.
    errno = 0;
    if (std::fclose(stream.release()) != 0)
        throw failure(errno ? errno : EIO);
}

} // namespace

void StarterProduction::write(const fs::path &folder)
{
    const fs::path target = Production(folder).folder();
    std::error_code error;
    const bool existed = fs::exists(fs::status(target, error));
    if (existed)
        requireEmpty(target);

    // Every source is read before anything is made: a missing one leaves no trace.
    std::vector<std::pair<std::string, std::string>> files;
    for (const char *name : TextFiles)
        files.emplace_back(name, readTextFile(ResourceDirectory::file(std::string(ResourceFolder) + "/" + name)));
    const Production installed = Production::installed();
    const fs::path music = installed.music();
    files.emplace_back(music.filename().string(), readTextFile(music));
    for (const char *name : Production::ImageFiles)
        files.emplace_back(name, readTextFile(installed.file(name)));

    Undo undo;
    if (!existed)
        makeFolders(target, undo);
    for (const auto &[name, bytes] : files) {
        const fs::path file = target / name;
        makeFolders(file.parent_path(), undo);
        writeNewFile(file, bytes, undo);
    }
    undo.keep();
}
