#include "render/mousestate.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Mouse = std::array<float, 4>;

SDL_Event buttonEvent(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event motionEvent(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// Shadertoy's iMouse, step by step: the signs of z and w carry the button's state and the
// click's frame, their sizes the click's place.
TEST(MouseStateTest, FollowsShadertoysConvention)
{
    struct Step
    {
        const char *name;
        void (*act)(MouseState &);
        Mouse value;
    };
    const Step steps[] = {
        {"nothing yet", [](MouseState &) {}, {0, 0, 0, 0}},
        {"moved without a button", [](MouseState &m) { m.move(5, 6); }, {0, 0, 0, 0}},
        {"pressed", [](MouseState &m) { m.press(10, 20); }, {10, 20, 10, 20}},
        {"dragged, a frame later", [](MouseState &m) { m.move(12, 25); }, {12, 25, 10, -20}},
        {"released", [](MouseState &m) { m.release(); }, {12, 25, -10, -20}},
        {"moved after", [](MouseState &m) { m.move(40, 40); }, {12, 25, -10, -20}},
        {"pressed and released in one frame", [](MouseState &m) { m.press(3, 4); m.release(); }, {3, 4, -3, 4}},
        {"the frame after", [](MouseState &) {}, {3, 4, -3, -4}},
    };
    MouseState mouse;
    for (const Step &step : steps) {
        step.act(mouse);
        EXPECT_EQ(mouse.value(), step.value) << step.name;
        mouse.nextFrame();
    }
}

// The window's points become the picture's pixels, from its bottom-left corner, whatever
// the window's size; other buttons are not the pointer Shadertoy knows.
TEST(MouseStateTest, WindowPointsBecomePicturePixels)
{
    MouseState mouse;
    const Resolution window{960, 540};
    const Resolution picture{1920, 1080};
    mouse.handle(buttonEvent(SDL_MOUSEBUTTONDOWN, 10, 40, SDL_BUTTON_RIGHT), window, picture);
    EXPECT_EQ(mouse.value(), (Mouse{0, 0, 0, 0}));
    mouse.handle(buttonEvent(SDL_MOUSEBUTTONDOWN, 10, 40), window, picture);
    EXPECT_EQ(mouse.value(), (Mouse{20, 1000, 20, 1000}));
    mouse.handle(motionEvent(959, 0), window, picture);
    EXPECT_EQ(mouse.value(), (Mouse{1918, 1080, 20, 1000}));
    mouse.handle(buttonEvent(SDL_MOUSEBUTTONUP, 959, 539), window, picture);
    EXPECT_EQ(mouse.value(), (Mouse{1918, 1080, -20, 1000}));
}

} // namespace
