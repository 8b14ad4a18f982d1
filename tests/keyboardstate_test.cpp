#include "render/keyboardstate.h"

#include <gtest/gtest.h>

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Keycode key, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.repeat = repeat;
    return event;
}

int at(const KeyboardState &state, int row, int code)
{
    return state.texels()[std::size_t(row * KeyboardState::Width + code)];
}

// The browser's codes, which shaders written for Shadertoy test keys by.
TEST(KeyboardStateTest, KeysHaveTheBrowsersCodes)
{
    const std::pair<SDL_Keycode, int> cases[] = {
        {SDLK_a, 65}, {SDLK_z, 90}, {SDLK_0, 48}, {SDLK_9, 57}, {SDLK_LEFT, 37}, {SDLK_UP, 38},
        {SDLK_RIGHT, 39}, {SDLK_DOWN, 40}, {SDLK_SPACE, 32}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13},
        {SDLK_ESCAPE, 27}, {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17},
        {SDLK_LALT, 18}, {SDLK_RALT, 18}, {SDLK_F1, 112}, {SDLK_F12, 123}, {SDLK_KP_0, 96}, {SDLK_KP_9, 105},
        {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_PAGEUP, 33}, {SDLK_HOME, 36}, {SDLK_DELETE, 46},
        {SDLK_COMMA, 188}, {SDLK_QUOTE, 222}, {SDLK_F13, -1}, {SDLK_AUDIOPLAY, -1},
    };
    for (const auto &[key, code] : cases)
        EXPECT_EQ(KeyboardState::keyCodeOf(key), code) << SDL_GetKeyName(key);
}

// Row 0 follows the key; row 1 holds a press for the frame it happened in; row 2 flips at
// each press. A repeat is no press, and a key up of a key not down changes nothing.
TEST(KeyboardStateTest, RowsFollowThePressesFrameByFrame)
{
    KeyboardState state;
    EXPECT_FALSE(state.changed());
    state.handle(keyEvent(SDL_KEYDOWN, SDLK_a));
    state.handle(keyEvent(SDL_KEYDOWN, SDLK_a, 1));
    state.handle(keyEvent(SDL_KEYUP, SDLK_b));
    EXPECT_TRUE(state.changed());
    EXPECT_EQ(at(state, 0, 65), 255);
    EXPECT_EQ(at(state, 1, 65), 255);
    EXPECT_EQ(at(state, 2, 65), 255);
    EXPECT_EQ(at(state, 0, 66), 0);

    state.nextFrame();
    EXPECT_TRUE(state.changed()) << "the press's end must reach the texture";
    EXPECT_EQ(at(state, 0, 65), 255);
    EXPECT_EQ(at(state, 1, 65), 0);
    state.handle(keyEvent(SDL_KEYDOWN, SDLK_a, 1));
    EXPECT_EQ(at(state, 1, 65), 0) << "a repeat is no press";
    state.nextFrame();
    EXPECT_FALSE(state.changed());

    state.handle(keyEvent(SDL_KEYUP, SDLK_a));
    state.handle(keyEvent(SDL_KEYDOWN, SDLK_a));
    EXPECT_EQ(at(state, 2, 65), 0) << "toggled back";
    state.handle(keyEvent(SDL_MOUSEMOTION, SDLK_c));
    EXPECT_EQ(at(state, 0, 67), 0) << "not a key event";
}

} // namespace
