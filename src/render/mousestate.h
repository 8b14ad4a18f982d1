#pragma once

#include "render/rendersettings.h"

#include <SDL.h>

#include <array>

// The render window's pointer as Shadertoy's iMouse gives it: xy the position in pixels of
// the picture, from its bottom-left corner, while the left button is held (it stays where
// the button went up); zw where the button went down. z is positive while the button is
// held and negative after, w positive only in the frame of the click: |z| and |w| keep
// the click's place, their signs the state. All 0 before the first click. The loops feed
// it the window's events; MouseInput takes its value once a frame and then starts the next
// frame. No clock and no GL: a test feeds it positions directly.
class MouseState
{
public:
    // Positions in pixels of the picture, from its bottom-left corner.
    void press(float x, float y);
    void move(float x, float y);
    void release();
    // A pointer event of a window of size window (SDL's points) showing a picture of size
    // output; any other event is not the pointer's.
    void handle(const SDL_Event &event, Resolution window, Resolution output);

    // iMouse in the frame being drawn.
    std::array<float, 4> value() const;
    // The frame's value is taken: the click, if there was one, is over.
    void nextFrame() { _clicked = false; }

private:
    float _x = 0.0f;
    float _y = 0.0f;
    float _clickX = 0.0f;
    float _clickY = 0.0f;
    bool _held = false;
    bool _clicked = false;
};
