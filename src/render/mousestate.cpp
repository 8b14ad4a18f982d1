/*
 * Turns the window's left-button and motion events into a position, a click place and two flags,
 * from which value() builds the four numbers.
 */
#include "render/mousestate.h"

#include <cmath>

void MouseState::press(float x, float y)
{
    _x = _clickX = x;
    _y = _clickY = y;
    _held = true;
    _clicked = true;
}

void MouseState::move(float x, float y)
{
    if (!_held)
        return;
    _x = x;
    _y = y;
}

void MouseState::release()
{
    _held = false;
}

void MouseState::handle(const SDL_Event &event, Resolution window, Resolution output)
{
    const auto [windowWidth, windowHeight] = window;
    const auto [width, height] = output;
    // Both sizes are divisors below.
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    // As a browser gives a canvas's pointer: whole pixels, y up from the bottom edge.
    const auto place = [&](int x, int y) {
        // In an 800 × 600 window showing a 1600 × 1200 picture, the point (10, 590) becomes (20,
        // 20).
        return std::array<float, 2>{std::floor(float(x) * float(width) / float(windowWidth)),
                                    std::floor(float(height) - float(y) * float(height) / float(windowHeight))};
    };
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        const auto [x, y] = place(event.button.x, event.button.y);
        press(x, y);
    } else if (event.type == SDL_MOUSEMOTION) {
        const auto [x, y] = place(event.motion.x, event.motion.y);
        move(x, y);
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        release();
    }
}

std::array<float, 4> MouseState::value() const
{
    // _clicked outlives a release until nextFrame(), so a press and release within one frame still
    // give a positive w, with z already negative.
    return {_x, _y, _held ? _clickX : -_clickX, _clicked ? _clickY : -_clickY};
}
