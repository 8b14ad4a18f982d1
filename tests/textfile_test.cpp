// The bound on what a text file may hold, for a file that says its size and for a device
// that never ends.

#include "common/textfile.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string failureOf(const fs::path &file)
{
    try {
        readTextFile(file);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no failure)";
}

TEST(TextFileTest, AFileLargerThanTheBoundIsRefusedNamingItAndTheBound)
{
    const fs::path file = TestEnvironment::scratch() / "textfile" / "large.frag";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "void main() {}\n";
    const std::string tooLarge = ": cannot read the file: it holds more than 64 MiB, the most a text file may hold";

    fs::resize_file(file, LargestTextFile);
    EXPECT_EQ(readTextFile(file).size(), LargestTextFile);
    fs::resize_file(file, LargestTextFile + 1);
    EXPECT_EQ(failureOf(file), file.string() + tooLarge);
    fs::remove(file);

    // A device says no size: it is counted as it is read.
    EXPECT_EQ(failureOf("/dev/zero"), "/dev/zero" + tooLarge);
}

} // namespace
