#pragma once

#include "sync/syncstore.h"

#include <string_view>

// The ranges a shader's text gives the values of its sync tracks, for the control
// window's sliders: a comment on the line that declares a uniform, or a member of a
// struct a uniform is made of, saying "range LOW HIGH":
//   uniform float fog;        // range 0 2
//   uniform vec3 skyColor;    // range 0 1
//   struct CamT { vec3 pos;   // range -10 10
//                 float fov; };
//   uniform CamT Cam;         gives Cam:pos (and so Cam:pos.x to .z) -10 to 10
// The ranges are by track name without a vector's component. A range whose LOW is not
// below its HIGH, or that is not two numbers, is not one.
//
// The text is read once, line by line, without backtracking, whatever the length of its
// lines: shaders minified onto one line are common.
class UniformRanges
{
public:
    static SyncStore::Ranges read(std::string_view source);
};
