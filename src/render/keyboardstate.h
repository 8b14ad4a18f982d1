#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

// The render window's keys as Shadertoy's keyboard texture holds them: 256 × 3 bytes, a
// column per key by the browser's JavaScript keyCode (65 for A, 37 for Left...), row 0
// 255 while the key is held, row 1 255 in the frame it went down, row 2 flipped at each
// press. The loops feed it the window's key events; KeyboardInput uploads it once a frame
// and then starts the next frame, which ends the presses. No clock and no GL: a test
// feeds it presses directly.
class KeyboardState
{
public:
    static constexpr int Width = 256;
    static constexpr int Height = 3;
    using Texels = std::array<std::uint8_t, Width * Height>;

    // The JavaScript keyCode of an SDL key (letters and digits by their characters, the
    // arrows, the modifiers either side, F1 to F12, the keypad, the punctuation of a US
    // layout); -1 for a key a browser has no code for.
    static int keyCodeOf(SDL_Keycode key);

    // The key of that code went down, or up. A key held down and pressed again (a repeat)
    // is the same press.
    void press(int code);
    void release(int code);
    // A key event of the window (repeats ignored); any other event is not the keyboard's.
    void handle(const SDL_Event &event);

    // Rows bottom first: row 0 held, row 1 pressed in this frame, row 2 toggled.
    const Texels &texels() const { return _texels; }
    // Whether the texels changed since the frame began.
    bool changed() const { return _changed; }
    // The frame's texels are taken: the presses of this frame are over.
    void nextFrame();

private:
    std::uint8_t &_at(int row, int code) { return _texels[std::size_t(row * Width + code)]; }

    Texels _texels{};
    bool _changed = false;
};
