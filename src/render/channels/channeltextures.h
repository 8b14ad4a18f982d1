#pragma once

#include "render/gltexture.h"
#include "render/imagetexture.h"

#include <epoxy/gl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PassTarget;
class ShaderInputs;

// The textures the channels of one load may read, for the channel sources to pick from:
// the passes' targets, the images of the production's folder (each file loaded once for
// each of its two row orders, however many channels read it), the music and keyboard
// textures of the shader inputs, and a black one for a channel with no input. Made at
// each load on the render thread with the context current; the images and the black
// texture go with it.
class ChannelTextures
{
public:
    // targets: each pass's, null for the last (it draws the picture). inputs outlive this.
    ChannelTextures(std::filesystem::path folder, std::vector<const PassTarget *> targets,
                    const ShaderInputs &inputs);
    ChannelTextures(const ChannelTextures &) = delete;
    ChannelTextures &operator=(const ChannelTextures &) = delete;

    const PassTarget *target(int pass) const { return _targets[std::size_t(pass)]; }
    // The image file, relative to the production's folder, upright or as stored. Throws
    // std::runtime_error naming a file that cannot be loaded.
    const ImageTexture &image(const std::string &name, bool upright);
    const ShaderInputs &inputs() const { return _inputs; }
    // Transparent black, 1x1.
    GLuint black() const { return _black.name(); }

private:
    std::filesystem::path _folder;
    std::vector<const PassTarget *> _targets;
    const ShaderInputs &_inputs;
    std::map<std::pair<std::string, bool>, std::unique_ptr<ImageTexture>> _images;
    static constexpr GLubyte Black[4] = {0, 0, 0, 0};
    GlTexture _black;
};
