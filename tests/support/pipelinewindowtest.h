#pragma once

#include "render/glwindow.h"
#include "render/pipeline.h"
#include "render/rendersettings.h"
#include "support/renderfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The render tests' fixture: a Pipeline drawing in a small window of its own, on the
// test's thread, for a production folder named after the test (which is also the
// program's resource directory). SDL's video is up for the test and down after it, the
// pipeline and its window gone before it.
class PipelineWindowTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // What a run of width × height pixels plays: the folder's graphics.frag, the folder.
    RenderSettings settingsOf(int width, int height) const;
    // A window of the settings' resolution and a pipeline of them; the ones before go first.
    void open(const RenderSettings &settings);
    // A file of the folder, its folders made if need be, replaced if it is there.
    void write(const std::filesystem::path &name, const std::string &text) const;
    void draw(int frame, double seconds = 0.0);

    // The picture a channel reads from the pass of the last load: RGBA floats, rows from
    // the bottom.
    std::vector<float> picture(int pass) const;
    std::array<float, 4> texel(int pass, int x, int y) const;

    static std::string testName();

    RenderFolder folder{testName()};
    std::unique_ptr<GlWindow> window;
    std::unique_ptr<Pipeline> pipeline;
};
