#include "launcher/information.h"
#include "app/main.h"
#include "common/resourcedirectory.h"
#include "support/dialoganswer.h"
#include "support/testenvironment.h"

#include <QMessageBox>

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The shell with the project's resources and a shader that does not build, started in
// Release mode as the launcher's Start does. What the message box of the failure says is
// read from the box itself, which is then dismissed.
TEST(FailureMessageBox, ShowsTheShadersLog)
{
    const fs::path resources = TestEnvironment::scratch() / "resources";
    fs::copy(MORVELIN_SOURCE_RESOURCES, resources, fs::copy_options::recursive);
    // graphics.frag draws only without the production's own passes.
    fs::remove(resources / "passes.ini");
    std::ostringstream shader;
    shader << "#version 130\nvoid main() {\n    float sum = 0.0;\n";
    for (int n = 0; n < 30; ++n)
        shader << "    sum += missingThing" << n << ";\n";
    shader << "    gl_FragColor = vec4(sum);\n}\n";
    std::ofstream(resources / "graphics.frag", std::ios::trunc) << shader.str();
    ResourceDirectory::setPath(resources);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();

    QString shown;
    DialogAnswer answer("the failure's message box", [&](QMessageBox *box) {
        shown = box->text();
        box->accept();
    });
    Main shell;
    testing::internal::CaptureStdout();
    shell.updateFromSelector(Information({64, 64}, true, true, false, PlayerType::Release, 1, std::nullopt));
    const bool answered = answer.wait();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answered);
    EXPECT_EQ(shell.exitStatus(), 1);

    // The box holds the first lines of the log standard output holds, and counts the rest.
    ASSERT_EQ(printed.rfind("Shader compiler errored:\n", 0), 0u) << printed;
    std::istringstream log(printed.substr(std::string("Shader compiler errored:\n").size()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        if (!line.empty())
            lines.push_back(line);
    ASSERT_GT(lines.size(), 12u) << printed;
    const std::string text = shown.toStdString();
    EXPECT_EQ(text.rfind((resources / "graphics.frag").string() + ": the shader did not build:\n", 0), 0u) << text;
    for (std::size_t n = 0; n < 12; ++n)
        EXPECT_NE(text.find(lines[n]), std::string::npos) << lines[n] << " is not in:\n" << text;
    EXPECT_EQ(text.find(lines[12]), std::string::npos) << text;
    EXPECT_NE(text.find("(" + std::to_string(lines.size() - 12) + " more lines of the log on standard output)"),
              std::string::npos)
        << text;
}

} // namespace
