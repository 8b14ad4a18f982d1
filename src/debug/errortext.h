#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Turns a shader's error log into a picture for the error screen: yellow text on red,
// one picture line per log line, as RGBA bytes with the bottom row first, the order in
// which glDrawPixels reads them. Owns its font and a reference to the font library, so
// the library stays up as long as any of these lives.
class ErrorText
{
public:
    static constexpr int FontSize = 24;

    struct Image
    {
        int width = 0;
        int height = 0;
        // width * height pixels of 4 bytes (red, green, blue, alpha), bottom row first.
        std::vector<std::uint8_t> rgba;
    };

    // Throws std::runtime_error naming the file when the font cannot be opened.
    explicit ErrorText(const std::filesystem::path &fontFile, int size = FontSize);

    // Tabs become spaces; an empty line keeps its height, so empty text is one line high
    // (and 0 wide). A line the font library cannot draw stays blank.
    Image render(const std::string &text) const;

    // The height of one line of text in the picture.
    int lineHeight() const;
    // The advance of one character of this monospaced font.
    int columnWidth() const;

private:
    struct FontCloser
    {
        void operator()(TTF_Font *font) const;
    };

    std::unique_ptr<TTF_Font, FontCloser> _font;
};
