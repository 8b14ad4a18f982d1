/*
 * Holds what a load's channels can read, loading images on demand and keeping them by name and row
 * order.
 */
#include "render/channels/channeltextures.h"

#include "render/shaderinterface.h"

ChannelTextures::ChannelTextures(std::filesystem::path folder, std::vector<const PassTarget *> targets,
                                 const ShaderInputs &inputs)
    : _folder(std::move(folder))
    , _targets(std::move(targets))
    , _inputs(inputs)
    , _black({1, 1}, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, {GL_RGBA, GL_UNSIGNED_BYTE, Black})
{
}

const ImageTexture &ChannelTextures::image(const std::string &name, bool upright)
{
    // Indexing inserts an empty entry for a new key, which the load then fills. If loading throws,
    // the entry stays null and the next request tries again.
    std::unique_ptr<ImageTexture> &image = _images[{name, upright}];
    if (!image)
        image = std::make_unique<ImageTexture>(_folder / name, TextureUnit::PassChannel0,
                                               upright ? ImageTexture::Rows::Upright : ImageTexture::Rows::AsStored,
                                               true);
    return *image;
}
