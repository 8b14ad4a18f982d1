/*
 * Builds a window and a Pipeline for a test, draws frames with them and reads a pass's texture
 * back into memory. A test calls open() before draw(), picture() or texel(), which use the
 * pipeline without checking that there is one.
 */
#include "support/pipelinewindowtest.h"

#include "render/passchain.h"
#include "render/passtarget.h"

#include <SDL.h>

#include <fstream>

void PipelineWindowTest::SetUp()
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
}

void PipelineWindowTest::TearDown()
{
    pipeline.reset();
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

RenderSettings PipelineWindowTest::settingsOf(int width, int height) const
{
    RenderSettings settings;
    settings.resolution = {width, height};
    settings.shader = folder.shader();
    settings.folder = folder.path();
    return settings;
}

void PipelineWindowTest::open(const RenderSettings &settings)
{
    // Assigning the new objects directly would construct them while the old ones were still alive.
    // The pipeline goes before the window it drew in.
    pipeline.reset();
    window.reset();
    GlWindow::Options options;
    options.width = settings.resolution.first;
    options.height = settings.resolution.second;
    window = std::make_unique<GlWindow>(options);
    pipeline = std::make_unique<Pipeline>(settings);
}

void PipelineWindowTest::write(const std::filesystem::path &name, const std::string &text) const
{
    // name must be relative: joining an absolute path would discard the folder and write
    // elsewhere.
    std::filesystem::create_directories((folder.path() / name).parent_path());
    std::ofstream(folder.path() / name, std::ios::trunc) << text;
}

void PipelineWindowTest::draw(int frame, double seconds)
{
    pipeline->setTime(seconds);
    pipeline->draw(frame);
}

std::vector<float> PipelineWindowTest::picture(int pass) const
{
    const PassTarget *target = pipeline->chain()->target(pass);
    const auto [width, height] = target->size();
    std::vector<float> texels(std::size_t(width) * height * 4);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target->texture());
    // Rows of four floats are multiples of 16 bytes, so this alignment adds no padding. Texture
    // unit 0 is left active and bound to the target.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

std::array<float, 4> PipelineWindowTest::texel(int pass, int x, int y) const
{
    const std::vector<float> texels = picture(pass);
    const int width = pipeline->chain()->target(pass)->size().first;
    // At width 8, texel (3, 2) begins at (2 * 8 + 3) * 4 = 76. Each call reads back the whole
    // picture, so a test of many texels does better with one picture().
    const std::size_t at = (std::size_t(y) * width + x) * 4;
    return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

std::string PipelineWindowTest::testName()
{
    return testing::UnitTest::GetInstance()->current_test_info()->name();
}
