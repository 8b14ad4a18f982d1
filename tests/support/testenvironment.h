#pragma once

#include <QTemporaryDir>

#include <filesystem>

// Process-wide set-up shared by every test program: a temporary home for settings and
// caches, so that nothing a test writes reaches the user's own files.
class TestEnvironment
{
public:
    // Call first thing in main, before any Qt application object exists.
    static void prepare();
    // A folder that lives until the test program ends.
    static std::filesystem::path scratch();
};
