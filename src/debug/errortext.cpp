#include "debug/errortext.h"

#include "common/textlines.h"
#include "common/utf8.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
constexpr SDL_Color Yellow{255, 255, 0, 255};
constexpr SDL_Color Red{255, 0, 0, 255};
// Tab stops for logs that quote indented source lines.
constexpr int TabWidth = 4;

struct SurfaceFreer
{
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// The picture's lines: one more than the text's newlines, so that a text ending in one
// ends with an empty line, as the text would show; tabs expanded, columns counting
// characters, not UTF-8 bytes.
std::vector<std::string> pictureLines(const std::string &text)
{
    std::vector<std::string> lines = splitLines(text, CarriageReturn::Drop);
    if (text.empty() || text.back() == '\n')
        lines.emplace_back();
    for (std::string &line : lines) {
        std::string expanded;
        int column = 0;
        for (const char byte : line) {
            if (byte == '\t') {
                const int spaces = TabWidth - column % TabWidth;
                expanded.append(std::size_t(spaces), ' ');
                column += spaces;
            } else {
                expanded.push_back(byte);
                if (!isContinuationByte(byte))
                    ++column;
            }
        }
        line = std::move(expanded);
    }
    return lines;
}
}

void ErrorText::FontCloser::operator()(TTF_Font *font) const
{
    TTF_CloseFont(font);
    TTF_Quit();
}

ErrorText::ErrorText(const std::filesystem::path &fontFile, int size)
{
    if (TTF_Init() != 0)
        throw std::runtime_error(fontFile.string() + ": cannot start the font library: " + TTF_GetError());
    TTF_Font *font = TTF_OpenFont(fontFile.c_str(), size);
    if (!font) {
        const std::string cause = TTF_GetError();
        TTF_Quit();
        throw std::runtime_error(fontFile.string() + ": cannot open the font: " + cause);
    }
    _font.reset(font);
}

int ErrorText::columnWidth() const
{
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(_font.get(), "M", &width, &height) != 0 || width <= 0)
        return FontSize / 2;
    return width;
}

int ErrorText::lineHeight() const
{
    // Some fonts' glyph boxes are taller than their line skip; lines must not overlap.
    return std::max(TTF_FontLineSkip(_font.get()), TTF_FontHeight(_font.get()));
}

ErrorText::Image ErrorText::render(const std::string &text) const
{
    const std::vector<std::string> lines = pictureLines(text);
    std::vector<Surface> rendered;
    int width = 0;
    for (const std::string &line : lines) {
        // An empty line has nothing to draw (the library refuses zero-width text), and a
        // line the library cannot render stays blank: the rest of the log still matters.
        Surface surface(line.empty() ? nullptr : TTF_RenderUTF8_Shaded(_font.get(), line.c_str(), Yellow, Red));
        if (surface)
            width = std::max(width, surface->w);
        rendered.push_back(std::move(surface));
    }

    Image image;
    image.width = width;
    image.height = lineHeight() * int(lines.size());
    if (width == 0)
        return image;

    Surface canvas(SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!canvas)
        throw std::runtime_error(std::string("cannot make the error text's picture: ") + SDL_GetError());
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, Red.r, Red.g, Red.b, Red.a));
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        if (!rendered[i])
            continue;
        SDL_SetSurfaceBlendMode(rendered[i].get(), SDL_BLENDMODE_NONE);
        SDL_Rect target{0, int(i) * lineHeight(), 0, 0};
        SDL_BlitSurface(rendered[i].get(), nullptr, canvas.get(), &target);
    }

    const std::size_t rowBytes = std::size_t(image.width) * 4;
    image.rgba.resize(rowBytes * std::size_t(image.height));
    const auto *pixels = static_cast<const std::uint8_t *>(canvas->pixels);
    for (int row = 0; row < image.height; ++row)
        std::memcpy(image.rgba.data() + std::size_t(row) * rowBytes,
                    pixels + std::size_t(image.height - 1 - row) * std::size_t(canvas->pitch), rowBytes);
    return image;
}
