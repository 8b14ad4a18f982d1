// The import of a Shadertoy project into a scratch folder, with a folder of media that
// holds an image and a music file. A project with a sound pass is left out: rendering it
// takes an OpenGL context. An import either writes a production whose passes.ini and
// production.ini read back, every shader and image they name there, and nothing outside
// its folder; or it throws std::runtime_error and leaves nothing behind.

#include "common/production.h"
#include "common/settingsfile.h"
#include "render/passlist.h"
#include "shadertoy/shadertoyimport.h"
#include "shadertoy/shadertoyproject.h"
#include "scratchfolder.h"

#include <QString>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::set<fs::path> everything(const fs::path &folder)
{
    std::set<fs::path> paths;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        paths.insert(entry.path());
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<ShadertoyProject> project;
    try {
        project = ShadertoyProject::parse(bytes, "shader.json");
        if (project->sound())
            return 0;
    } catch (const std::runtime_error &) {
    }

    ScratchFolder::clear();
    const fs::path json = ScratchFolder::write("shader.json", std::string_view(bytes.constData(), size_t(size)));
    const fs::path media = ScratchFolder::path() / "media";
    ScratchFolder::write("media/tex.png", "not really a PNG");
    ScratchFolder::write("media/song.mp3", "not really an MP3");
    const fs::path folder = ScratchFolder::path() / "out" / "production";
    const std::set<fs::path> before = everything(ScratchFolder::path());

    ShadertoyImport::Result result;
    try {
        result = ShadertoyImport::write(json, folder, media);
    } catch (const std::runtime_error &) {
        FUZZ_ASSERT(everything(ScratchFolder::path()) == before);
        return 0;
    }

    // Only the production is new.
    for (const fs::path &path : everything(ScratchFolder::path())) {
        if (before.contains(path))
            continue;
        const fs::path relative = path.lexically_relative(folder);
        FUZZ_ASSERT(path == folder.parent_path() || (!relative.empty() && *relative.begin() != ".."));
        FUZZ_ASSERT(!fs::is_symlink(path));
    }

    std::optional<PassList> passes;
    try {
        passes = PassList::read(folder);
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "the imported passes.ini does not read back: %s\n", error.what());
        std::abort();
    }
    FUZZ_ASSERT(passes.has_value());
    for (const PassList::Pass &pass : passes->passes()) {
        FUZZ_ASSERT(fs::is_regular_file(folder / pass.shader));
        for (const PassList::Channel &channel : pass.channels)
            if (channel.kind == PassList::Channel::Kind::Image)
                FUZZ_ASSERT(fs::is_regular_file(folder / channel.name));
    }
    try {
        const SettingsFile settings(folder / "production.ini");
        const std::vector<std::string> placeholders = settings.list("placeholders");
        FUZZ_ASSERT(placeholders == result.placeholders);
        for (const std::string &placeholder : placeholders)
            FUZZ_ASSERT(fs::is_regular_file(folder / placeholder));
        settings.positiveNumber("length");
        // The title stands as Shadertoy gives it, whatever characters it holds.
        FUZZ_ASSERT(project.has_value());
        // Control characters, which an ini line cannot hold, become spaces.
        std::string named = project->name() + (project->author().empty() ? "" : " by " + project->author());
        std::replace_if(named.begin(), named.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
        const QString title = QString::fromStdString(named).trimmed();
        if (!project->name().empty() && !title.isEmpty() && Production(folder).title() != title.toStdString()) {
            std::fprintf(stderr, "the title \"%s\" reads back as \"%s\"\n", qPrintable(title),
                         Production(folder).title().c_str());
            std::abort();
        }
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "the imported production.ini does not read back: %s\n", error.what());
        std::abort();
    }
    return 0;
}
