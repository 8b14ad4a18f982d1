#include "benchproduction.h"

#include "resourcedirectory.h"

#include <cstdlib>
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
    std::ofstream(resources / "graphics.frag") << TrivialShader;
    const std::string tone = "ffmpeg -v error -y -f lavfi -i sine=duration=" + std::to_string(musicSeconds) + " '" +
                             (resources / "track.mp3").string() + "'";
    if (std::system(tone.c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make the benchmark's music");
    ResourceDirectory::setPath(resources);
}
