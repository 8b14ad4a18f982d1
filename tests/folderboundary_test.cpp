// The folder as the bound of what a run reads: a file is the folder's when, its links
// followed, it lies in the folder, however the folder and the file are spelled.

#include "common/folderboundary.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

using Fault = FolderBoundary::Fault;

TEST(FolderBoundaryTest, AFileIsTheFoldersWhenItsLinksLeadInside)
{
    const fs::path base = fs::weakly_canonical(TestEnvironment::scratch()) / "folderboundary";
    fs::remove_all(base);
    fs::create_directories(base / "demo/lib");
    fs::create_directories(base / "elsewhere");
    std::ofstream(base / "demo/a.glsl") << "x";
    std::ofstream(base / "elsewhere/b.glsl") << "x";
    fs::create_symlink("../elsewhere/b.glsl", base / "demo/out.glsl");
    fs::create_symlink("a.glsl", base / "demo/in.glsl");
    fs::create_symlink("../a.glsl", base / "demo/lib/up.glsl");
    fs::create_directory_symlink("../elsewhere", base / "demo/linked");
    // Pointing nowhere, a link reads nothing: it is a file that is not there.
    fs::create_symlink("../elsewhere/gone.glsl", base / "demo/dangling.glsl");
    fs::create_directory_symlink("demo", base / "link");

    struct Case
    {
        const char *file;
        Fault fault;
    };
    const Case cases[] = {
        {"a.glsl", Fault::None},
        {"in.glsl", Fault::None},
        {"lib/up.glsl", Fault::None},
        {"lib/../a.glsl", Fault::None},
        {"out.glsl", Fault::Outside},
        {"linked/b.glsl", Fault::Outside},
        {"../elsewhere/b.glsl", Fault::Outside},
        {"lib", Fault::Folder},
        {"none.glsl", Fault::Missing},
        {"dangling.glsl", Fault::Missing},
    };
    // The folder as it is, through a link, and with a trailing separator.
    for (const fs::path &folder : {base / "demo", base / "link", base / "link/"}) {
        SCOPED_TRACE(folder.string());
        const FolderBoundary boundary(folder);
        EXPECT_EQ(boundary.folder(), base / "demo");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(boundary.fault(c.file), c.fault);
            EXPECT_EQ(boundary.fault(folder / c.file), c.fault) << "named by its absolute path";
        }
        EXPECT_EQ(boundary.fault("/etc/hostname"), Fault::Outside);
    }

    const FolderBoundary boundary(base / "demo");
    const auto thrown = [&](const char *file, FolderBoundary::Missing missing) -> std::string {
        try {
            boundary.require(file, file, missing);
        } catch (const std::runtime_error &error) {
            return error.what();
        }
        return "(none)";
    };
    EXPECT_EQ(thrown("out.glsl", FolderBoundary::Missing::Allowed),
              "out.glsl leads outside the production folder " + (base / "demo").string());
    EXPECT_EQ(thrown("lib", FolderBoundary::Missing::Allowed), "lib is a folder, not a file");
    EXPECT_EQ(thrown("none.glsl", FolderBoundary::Missing::Allowed), "(none)");
    EXPECT_EQ(thrown("none.glsl", FolderBoundary::Missing::Fault), "none.glsl does not exist");
    EXPECT_EQ(thrown("a.glsl", FolderBoundary::Missing::Fault), "(none)");
}

} // namespace
