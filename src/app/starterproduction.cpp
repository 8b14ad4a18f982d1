#include "app/starterproduction.h"

#include "common/production.h"
#include "common/resourcedirectory.h"
#include "render/fixedgraph.h"
#include "common/textfile.h"
#include "shadertoy/stagingfolder.h"

#include <array>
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

} // namespace

void StarterProduction::write(const fs::path &folder, const std::function<void()> &betweenFiles)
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
    for (const FixedGraph::Image &image : FixedGraph::Images)
        files.emplace_back(image.file, readTextFile(installed.file(image.file)));

    // Written beside the target and renamed into place: a write that fails, or a run
    // that ends halfway, leaves no half-made production.
    StagingFolder staging(target);
    for (const auto &[name, bytes] : files) {
        if (betweenFiles)
            betweenFiles();
        staging.write(name, bytes);
    }
    if (betweenFiles)
        betweenFiles();
    staging.commit();
}
