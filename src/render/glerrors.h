#pragma once

#include <epoxy/gl.h>

#include <vector>

// Every error OpenGL has recorded since the last call, oldest first; OpenGL keeps them
// queued (one per kind), so reading only the first would hide the others.
std::vector<GLenum> takeGlErrors();

// Takes every error recorded (takeGlErrors) and tells whether running out of memory was
// among them: what a maker of textures and framebuffers asks once it has made them.
bool takeGlOutOfMemory();
