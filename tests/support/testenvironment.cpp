/*
 * Redirects the process's home and XDG folders into one temporary folder. prepare() must run
 * before scratch(), which dereferences the pointer it sets.
 */
#include "testenvironment.h"

#include <cstdlib>
#include <memory>

namespace {
// Static, so the folder is removed when the program exits normally.
std::unique_ptr<QTemporaryDir> scratchDir;
}

void TestEnvironment::prepare()
{
    scratchDir = std::make_unique<QTemporaryDir>();
    scratchDir->setAutoRemove(true);
    const std::string root = scratchDir->path().toStdString();
    for (const char *name : {"config", "data", "cache", "home"})
        std::filesystem::create_directories(std::filesystem::path(root) / name);
    // The final 1 replaces a value the user's environment already has.
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
}

std::filesystem::path TestEnvironment::scratch()
{
    return scratchDir->path().toStdString();
}
