/*
 * Fills the temporary folder with copied assets, a shader and a tone, and points the resource
 * lookup there only once they are in place.
 */
#include "benchproduction.h"

#include "common/resourcedirectory.h"
#include "support/tone.h"

#include <fstream>
#include <stdexcept>
#include <string>

BenchProduction::BenchProduction(double musicSeconds)
{
    const std::filesystem::path resources = folder();
    const std::filesystem::path source = MORVELIN_SOURCE_RESOURCES;
    std::filesystem::create_directories(resources / "textures");
    for (const char *file : {"pallisto.ico", "textures/credits.png", "textures/outline.png"})
        std::filesystem::copy_file(source / file, resources / file);
    // The unnamed stream closes at the semicolon, which flushes the shader to its file.
    std::ofstream(resources / "graphics.frag") << TrivialShader;
    Tone::make(resources / "track.mp3", musicSeconds);
    ResourceDirectory::setPath(resources);
}
