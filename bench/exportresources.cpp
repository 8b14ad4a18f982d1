/*
 * Fills a folder with what an export needs, and mutes output by swapping descriptors 1 and 2,
 * which also covers child processes that inherit them.
 */
#include "exportresources.h"

#include "support/tone.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

// Blue swings between 0 and 1 with time; at iTime 0 and uv.x 0 it is 0.5.
const char *const CheapShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
void main() {
    vec2 uv = gl_FragCoord.xy / iResolution;
    gl_FragColor = vec4(uv.x, uv.y, 0.5 + 0.5 * sin(iTime * 3.0 + uv.x * 6.0), 1.0);
})";

} // namespace

void writeCheapResources(const std::filesystem::path &folder, double toneSeconds)
{
    std::filesystem::create_directories(folder / "textures");
    std::ofstream(folder / "graphics.frag") << CheapShader;
    // Overwriting lets the same folder be filled again; copy_file would otherwise throw.
    std::filesystem::copy_file(std::filesystem::path(MORVELIN_SOURCE_RESOURCES) / "pallisto.ico",
                               folder / "pallisto.ico", std::filesystem::copy_options::overwrite_existing);
    for (const char *name : {"textures/credits.png", "textures/outline.png"}) {
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 37, 19, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 90, 160, 30, 255));
        IMG_SavePNG(surface, (folder / name).string().c_str());
        SDL_FreeSurface(surface);
    }
    Tone::make(folder / "track.mp3", toneSeconds);
}

Quiet::Quiet()
{
    // Text still buffered goes out now, or it would later be flushed into /dev/null.
    std::cout.flush();
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int i = 0; i < 2; ++i) {
        _saved[i] = dup(i + 1);
        dup2(null, i + 1);
    }
    close(null);
}

Quiet::~Quiet()
{
    // Flushed before the descriptors return, so text buffered during the silence is dropped, not
    // shown late.
    std::cout.flush();
    std::fflush(stdout);
    for (int i = 0; i < 2; ++i) {
        dup2(_saved[i], i + 1);
        close(_saved[i]);
    }
}
