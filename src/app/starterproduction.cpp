#include "app/starterproduction.h"

#include "common/newfolder.h"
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

} // namespace

void StarterProduction::write(const fs::path &folder, const std::function<void()> &betweenFiles)
{
    const fs::path target = Production(folder).folder();
    requireNewOrEmptyFolder(target, "a new production");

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
