/*
 * Checks how a shader file on disk becomes one text for the compiler, and how places in a compiler
 * log lead back to the files. Each test writes a small folder through makeFolder, constructs a
 * ShaderSource on a shader in it, and reads the result through its accessors. An include that
 * fails shows in error() and leaves text() empty, while mapLog() translates a log by the line
 * origins of the expanded text. The folders are real ones under the scratch directory, so links,
 * missing files and folders in a file's place behave as the file system makes them.
 */
#include "render/shadersource.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// A resource folder of the named test with these files (by their path in it), and a file
// outside it, beside the folder.
fs::path makeFolder(const std::string &name, const std::map<std::string, std::string> &files)
{
    // The name becomes both the folder and the start of the outside file's name, so tests that
    // point outside depend on it: "link" gives link/ and, beside it, link-outside.glsl.
    const fs::path root = TestEnvironment::scratch() / "shadersource" / name;
    fs::remove_all(root.parent_path() / (name + "-outside.glsl"));
    // Clearing the whole folder keeps files and links of an earlier run, or of the previous row in
    // a loop that reuses the name, from being found by an include. A link in it is removed without
    // touching its target.
    fs::remove_all(root);
    // This also creates the shared parent, which must exist before the outside file can be written
    // beside the folder.
    fs::create_directories(root);
    std::ofstream(root.parent_path() / (name + "-outside.glsl")) << "float outside() { return 1.0; }\n";
    for (const auto &[path, text] : files) {
        fs::create_directories((root / path).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a ShaderSource reads it.
        std::ofstream(root / path) << text;
    }
    // The path is not resolved, which is why tests that compare it with files() pass it through
    // fs::canonical first.
    return root;
}

TEST(ShaderSourceTest, IncludesAreInsertedRelativeToTheirFileAtAnyDepth)
{
    // An include resolves from the folder of the file that holds it: b.glsl is found beside
    // lib/a.glsl, and ../common.glsl leads from lib/ back to the root. The row also mixes in
    // blanks around the #, a trailing comment, a carriage return, directives inside comments, and
    // a lib/b.glsl without a final line break.
    const fs::path root = makeFolder("nested", {
        {"graphics.frag", "#version 130\n#include \"lib/a.glsl\"\n  #  include \"common.glsl\" // again\r\n"
                          "// #include \"none.glsl\"\n/* #include \"none.glsl\"\n*/void main() {}\n"},
        {"lib/a.glsl", "float a;\n#include \"b.glsl\"\n"},
        {"lib/b.glsl", "#include \"../common.glsl\"\nfloat b;"},
        {"common.glsl", "float common;\n"},
    });
    const ShaderSource source(root / "graphics.frag");
    ASSERT_FALSE(source.error()) << *source.error();
    EXPECT_FALSE(source.isShadertoy());
    // A directive leaves no line of its own, and its comment and carriage return go with it. A
    // line break is supplied after "float b;", or the next file's text would join that line. The
    // second include of common.glsl is inserted again, as nothing limits a file to one insertion.
    EXPECT_EQ(source.text(), "#version 130\n"
                             "float a;\n"
                             "float common;\n"
                             "float b;\n"
                             "float common;\n"
                             "// #include \"none.glsl\"\n"
                             "/* #include \"none.glsl\"\n"
                             "*/void main() {}\n");
    // Each line of the text is named by the file and line it came from.
    EXPECT_EQ(source.mapLog("0:1(1): a\n0:2(1): b\n0:3(1): c\n0:4(2): d\n0:5(1): e\n0:8(3): f"),
              "graphics.frag:1:1: a\nlib/a.glsl:1:1: b\ncommon.glsl:1:1: c\nlib/b.glsl:2:2: d\n"
              "common.glsl:1:1: e\ngraphics.frag:6:3: f");
    // common.glsl is inserted twice but has one entry here: graphics.frag, lib/a.glsl, lib/b.glsl
    // and common.glsl make four.
    EXPECT_EQ(source.sources().size(), 4u);
    // The stored text is the file's own, with its directive and without the added line break, so
    // its line numbers are those mapLog() gives.
    EXPECT_EQ(source.sources().at("lib/b.glsl"), "#include \"../common.glsl\"\nfloat b;");
    EXPECT_EQ(source.files().size(), 4u);
    EXPECT_EQ(source.files().front(), fs::canonical(root) / "graphics.frag");
}

// The place named is that of the directive that failed, which may lie in an included file and not
// in the shader.
TEST(ShaderSourceTest, AnIncludeThatCannotBeFollowedNamesItsFileAndLine)
{
    struct Case
    {
        const char *name;
        std::map<std::string, std::string> files;
        std::string message;
    };
    // A cycle is printed from the file that is reached again, so graphics.frag is absent from the
    // chain of the "cycle" row. In the "outside" row, ../../ climbs from lib/ past the root to
    // outside-outside.glsl, which makeFolder has written: the refusal is about where the file is,
    // not about its absence.
    const Case cases[] = {
        {"missing",
         {{"graphics.frag", "#version 130\n\n#include \"lib/none.glsl\"\n"}},
         "graphics.frag:3: the include \"lib/none.glsl\" names no file: lib/none.glsl does not exist"},
        {"cycle",
         {{"graphics.frag", "#include \"lib/a.glsl\"\n"},
          {"lib/a.glsl", "float a;\n#include \"b.glsl\"\n"},
          {"lib/b.glsl", "#include \"a.glsl\"\n"}},
         "lib/b.glsl:1: the include \"a.glsl\" makes a cycle: lib/a.glsl -> lib/b.glsl -> lib/a.glsl"},
        {"itself", {{"graphics.frag", "#include \"graphics.frag\"\n"}},
         "graphics.frag:1: the include \"graphics.frag\" makes a cycle: graphics.frag -> graphics.frag"},
        {"outside",
         {{"graphics.frag", "#include \"lib/a.glsl\"\n"}, {"lib/a.glsl", "\n#include \"../../outside-outside.glsl\"\n"}},
         "lib/a.glsl:2: the include \"../../outside-outside.glsl\" leads outside the production folder"},
        {"absolute", {{"graphics.frag", "#include \"/etc/hostname\"\n"}},
         "graphics.frag:1: the include \"/etc/hostname\" leads outside the production folder"},
        {"unquoted", {{"graphics.frag", "#include <lib/a.glsl>\n"}},
         "graphics.frag:1: #include needs a file's path in double quotes, not \"<lib/a.glsl>\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The "outside" row needs its own name as the folder's, since its include spells out the
        // file makeFolder derives from it.
        const fs::path root = makeFolder(c.name, c.files);
        const ShaderSource source(root / "graphics.frag");
        ASSERT_TRUE(source.error());
        // Comparing the start alone lets a message go on with details that a row does not list. A
        // message shorter than expected still fails, because substr stops at its end.
        EXPECT_EQ(source.error()->substr(0, c.message.size()), c.message) << *source.error();
        EXPECT_TRUE(source.text().empty());
    }
}

// The shader itself stays inside the folder as its includes do, and a folder or a NUL
// character is named where it is; the folder reached through a link is whole.
TEST(ShaderSourceTest, TheShaderAndItsIncludesAreFilesOfTheFolder)
{
    struct Case
    {
        const char *name;
        std::map<std::string, std::string> files;
        std::function<void(const fs::path &root)> make;
        // A shader that itself leads outside makes the constructor throw, whereas a bad include is
        // kept in error(); a row fills in at most one of the two.
        std::string thrown; // the exception's message
        std::string error;  // error()'s start; both empty for a text
    };
    // The message holds the resolved folder, so the scratch path is resolved here too. The same
    // expected text then serves for the folder and for the link to it.
    const auto out = [](const std::string &name) {
        return " leads outside the production folder " + fs::weakly_canonical(TestEnvironment::scratch()).string() +
               "/shadersource/" + name;
    };
    // The NUL row passes its length, 19, because a string built from the bare literal would end at
    // the NUL: 9 characters for the first line, 5 for "float", the NUL, and 4 for the rest.
    const Case cases[] = {
        {"shader linked out",
         {},
         [](const fs::path &root) { fs::create_symlink("../shader linked out-outside.glsl", root / "graphics.frag"); },
         "graphics.frag" + out("shader linked out"), ""},
        {"include is a folder",
         {{"graphics.frag", "#include \"lib\"\n"}, {"lib/a.glsl", "float a;\n"}},
         nullptr, "", "graphics.frag:1: the include \"lib\" is a folder, not a file"},
        {"NUL in an include",
         {{"graphics.frag", "#include \"lib/a.glsl\"\nvoid main() {}\n"}, {"lib/a.glsl", std::string("float a;\nfloat\0 b;\n", 19)}},
         nullptr, "", "lib/a.glsl:2: the file holds a NUL character, which a shader may not hold"},
        {"links inside to inside",
         {{"real.frag", "#include \"library/a.glsl\"\nvoid main() {}\n"}, {"lib/a.glsl", "float a;\n"}},
         [](const fs::path &root) {
             // A relative target is resolved from the folder that holds the link, so both links
             // here stay inside the root.
             fs::create_symlink("real.frag", root / "graphics.frag");
             fs::create_directory_symlink("lib", root / "library");
         },
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = makeFolder(c.name, c.files);
        // Rows with nullptr hold an empty std::function, and calling one would throw.
        if (c.make)
            c.make(root);
        // As given and through a link to the folder.
        const fs::path link = root.parent_path() / (std::string(c.name) + "-link");
        // The link lies beside the root, where makeFolder does not clear it, and creating a link
        // over an existing one from an earlier run would throw.
        fs::remove(link);
        fs::create_directory_symlink(root.filename(), link);
        for (const fs::path &folder : {root, link}) {
            SCOPED_TRACE(folder.filename().string());
            try {
                const ShaderSource source(folder / "graphics.frag", folder);
                // Control gets here when the constructor did not throw, so a row that expects an
                // exception fails on this line.
                EXPECT_EQ(c.thrown, "");
                EXPECT_EQ(source.error().value_or("").substr(0, c.error.size()), c.error);
                // For a row without an error the comparison above is of two empty strings and
                // proves nothing. This one does the work, as a failed include would leave the text
                // empty.
                EXPECT_EQ(source.text().empty(), !c.error.empty());
            } catch (const std::runtime_error &error) {
                // An unexpected exception fails here too, since its message differs from the row's
                // empty one.
                EXPECT_EQ(error.what(), c.thrown);
            }
        }
    }
}

// Files that each include the next twice double the text at every step: twenty of them
// would make a million lines, and the expansion stops at its bound instead.
TEST(ShaderSourceTest, IncludesThatDoubleTheTextStopAtTheBound)
{
    std::map<std::string, std::string> files = {{"graphics.frag", "#include \"f0.glsl\"\nvoid main() {}\n"}};
    // f0 to f19 each include their successor twice, so f20 would be inserted 2^20 = 1,048,576
    // times. It lies 21 files below the shader, so the test relies on MaxIncludeDepth being at
    // least 21; otherwise the nesting error would come instead of the bound on lines.
    for (int i = 0; i < 20; ++i) {
        const std::string next = "#include \"f" + std::to_string(i + 1) + ".glsl\"\n";
        files["f" + std::to_string(i) + ".glsl"] = next + next;
    }
    files["f20.glsl"] = "float x;\n";
    const fs::path root = makeFolder("doubling", files);
    const ShaderSource source(root / "graphics.frag");
    ASSERT_TRUE(source.error());
    EXPECT_NE(source.error()->find("makes the shader longer than 100000 lines"), std::string::npos) << *source.error();
    EXPECT_TRUE(source.text().empty());
}

TEST(ShaderSourceTest, ALinkLeadingOutsideIsRefusedAndAMissingFileIsWatched)
{
    const fs::path root = makeFolder("link", {{"graphics.frag", "#include \"lib/link.glsl\"\n"}});
    fs::create_directories(root / "lib");
    // The path in the directive stays inside the folder as written; it is the link's target that
    // leads out, so the check has to follow links.
    fs::create_symlink(root.parent_path() / "link-outside.glsl", root / "lib/link.glsl");
    const ShaderSource linked(root / "graphics.frag");
    ASSERT_TRUE(linked.error());
    EXPECT_NE(linked.error()->find("graphics.frag:1: the include \"lib/link.glsl\" leads outside"), std::string::npos)
        << *linked.error();

    // This removes the link and not its target, which turns the same directive into one that names
    // a missing file.
    fs::remove(root / "lib/link.glsl");
    const ShaderSource missing(root / "graphics.frag");
    ASSERT_TRUE(missing.error());
    // The file that was not found is still listed, last, so a caller that watches files() can
    // notice when it appears. The root alone is made canonical, because fs::canonical fails on a
    // path that does not exist.
    EXPECT_EQ(missing.files().back(), fs::canonical(root) / "lib/link.glsl");
}

TEST(ShaderSourceTest, ShadertoyShadersAreTheOnesDefiningMainImageAndNoMain)
{
    // The last row has mainImage in the included file alone, so the kind must be decided on the
    // expanded text and not on the shader's own file.
    const std::pair<const char *, bool> cases[] = {
        {"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n", true},
        {"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\nvoid main() { }\n", false},
        {"// void mainImage(out vec4 c, in vec2 p)\nvoid main() { }\n", false},
        {"/* void main() */ void mainImage (out vec4 c, in vec2 p) { c = vec4(1.0); }\n", true},
        {"void mainImageOf() { }\nvoid main() { }\n", false},
        {"#include \"image.glsl\"\n", true},
    };
    for (const auto &[text, shadertoy] : cases) {
        SCOPED_TRACE(text);
        const fs::path root = makeFolder("kind", {{"graphics.frag", text},
                                                  {"image.glsl", "void mainImage(out vec4 c, in vec2 p) { }\n"}});
        const ShaderSource source(root / "graphics.frag");
        EXPECT_EQ(source.isShadertoy(), shadertoy);
        // This looks for the main of the wrapper, which is laid out over several lines. The rows
        // write their own main on one line, so they cannot match it by accident.
        EXPECT_EQ(source.text().find("void main()\n{\n    vec4 colour") != std::string::npos, shadertoy);
    }
}

// What counts as an include directive and as its path, and what is code that only looks
// like one.
TEST(ShaderSourceTest, IncludeDirectivesAreReadExactly)
{
    struct Case
    {
        const char *line;
        const char *message; // none: the line is kept as code, or its include inserted
    };
    // The message quotes whatever follows the word include, which explains the runs of quotes: for
    // an empty path the rest is two quotes, shown inside two more. The last row begins and ends
    // with a quote but has others between, and a path may not contain one.
    const Case cases[] = {
        {"#include\"lib.glsl\"", nullptr},
        {"\t#\tinclude   \"lib.glsl\"  \t", nullptr},
        {"#includes \"lib.glsl\"", nullptr},
        {"#include_next \"lib.glsl\"", nullptr},
        {"x #include \"lib.glsl\"", nullptr},
        {"#include", "graphics.frag:1: #include needs a file's path in double quotes, not \"\""},
        {"#include \"\"", "graphics.frag:1: #include needs a file's path in double quotes, not \"\"\"\""},
        {"#include \"lib.glsl\" x", "graphics.frag:1: #include needs a file's path in double quotes, not \"\"lib.glsl\" x\""},
        {"#include \"lib.glsl", "graphics.frag:1: #include needs a file's path in double quotes, not \"\"lib.glsl\""},
        {"#include(\"lib.glsl\")", "graphics.frag:1: #include needs a file's path in double quotes, not \"(\"lib.glsl\")\""},
        {"#include \"a\"b\"\"", "graphics.frag:1: #include needs a file's path in double quotes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path root = makeFolder("directives", {{"graphics.frag", std::string(c.line) + "\nvoid main() {}\n"},
                                                        {"lib.glsl", "float lib;\n"}});
        const ShaderSource source(root / "graphics.frag");
        if (c.message) {
            ASSERT_TRUE(source.error());
            EXPECT_EQ(source.error()->substr(0, std::string(c.message).size()), c.message) << *source.error();
        } else {
            ASSERT_FALSE(source.error()) << *source.error();
            const bool included = source.text().find("float lib;") != std::string::npos;
            // Either the file's text has replaced the directive or the line is still there as
            // code. For "#includes" both sides are false: "float lib;" is absent and the line is
            // found.
            EXPECT_EQ(included, source.text().find(c.line) == std::string::npos) << source.text();
        }
    }
}

// A declared #version stays the first line of a Shadertoy shader, the wrapper's uniforms
// after it, and decides how the colour is written; one after other code is none.
TEST(ShaderSourceTest, TheVersionDirectiveIsTheTextsFirst)
{
    struct Case
    {
        const char *code;
        const char *first; // the text up to the wrapper's uniforms
        // True when the wrapper writes gl_FragColor, false when it writes to an output it declares
        // itself.
        bool fragColor;
    };
    // Blank lines and comments may come before the directive and stay in front of it. In the rows
    // where no directive counts, the text starts with the wrapper's own version, 330, and the
    // shader's code follows after the uniforms.
    const Case cases[] = {
        {"#version 120\n", "#version 120\n", true},
        {"\n  \n#version 300 es\n", "\n  \n#version 300 es\n", false},
        {"# \tversion\t 120\n", "# \tversion\t 120\n", true},
        {"/* a comment first */ #version 120 // and after\n", "/* a comment first */ #version 120 // and after\n", true},
        // "es" follows the number after blanks, whatever comes after it.
        {"#version 100 esx\n", "#version 100 esx\n", false},
        {"#version 100es\n", "#version 100es\n", true},
        // A number too large for an int is GLSL 1.10's.
        {"#version 99999999999\n", "#version 99999999999\n", true},
        {"float before;\n#version 120\n", "#version 330\n", false},
        {"#versions 120\n", "#version 330\n", false},
        {"#version\n", "#version 330\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const fs::path root =
            makeFolder("version", {{"graphics.frag", std::string(c.code) + "void mainImage(out vec4 c, in vec2 p) { }\n"}});
        const ShaderSource source(root / "graphics.frag");
        ASSERT_TRUE(source.isShadertoy());
        EXPECT_EQ(source.text().substr(0, source.text().find("uniform vec3 iResolution;")), c.first);
        // The rows' mainImage has an empty body, so an assignment to gl_FragColor can come from
        // the wrapper alone.
        EXPECT_EQ(source.text().find("gl_FragColor = ") != std::string::npos, c.fragColor);
    }
}

// Lines of tens of megabytes, a comment in the shader and a place in the log, are read in
// one pass over them.
TEST(ShaderSourceTest, LinesOfTensOfMegabytesAreRead)
{
    const std::string comment = "// " + std::string(30'000'000, 'x') + "\n";
    // One shader has its long line in a comment, the other has 30 million blanks before its
    // version directive. A scan that started again at each blank would need some 4.5 * 10^14
    // steps.
    const fs::path root = makeFolder("long", {{"graphics.frag", comment + "void mainImage(out vec4 c, in vec2 p) { }\n"},
                                              {"spaces.frag", std::string(30'000'000, ' ') + "#version 120\n" + comment}});
    const ShaderSource source(root / "graphics.frag");
    ASSERT_FALSE(source.error()) << *source.error();
    EXPECT_TRUE(source.isShadertoy());
    EXPECT_NE(source.text().find(comment), std::string::npos);

    const ShaderSource spaces(root / "spaces.frag");
    ASSERT_FALSE(spaces.error()) << *spaces.error();
    // rfind with position 0 tests whether the text starts with this string, without searching
    // further along it.
    EXPECT_EQ(spaces.text().rfind(std::string(30'000'000, ' ') + "#version 120\n", 0), 0u);
    const std::string blanks(30'000'000, ' ');
    // Blanks are put after a place and then before one. The second place also ends the log, with
    // no column and no text behind it.
    EXPECT_EQ(spaces.mapLog("0:2(5):" + blanks), "spaces.frag:2:5:" + blanks);
    EXPECT_EQ(spaces.mapLog(blanks + "0(1)"), blanks + "spaces.frag:1");
}

// Includes nest to MaxIncludeDepth files below the shader, and no further.
TEST(ShaderSourceTest, IncludesNestToTheirBound)
{
    const int depth = ShaderSource::MaxIncludeDepth;
    std::map<std::string, std::string> files{{"graphics.frag", "#include \"1.glsl\"\nvoid main() {}\n"},
                                             {"deep.frag", "#include \"2.glsl\"\nvoid main() {}\n"}};
    // File i includes file i + 1, up to the last one, depth + 1, which holds code. With a depth of
    // 3, graphics.frag would reach 4.glsl at level 4, one too many, while deep.frag skips 1.glsl
    // and reaches it at level 3.
    for (int i = 1; i <= depth + 1; ++i)
        files[std::to_string(i) + ".glsl"] =
            i <= depth ? "#include \"" + std::to_string(i + 1) + ".glsl\"\n" : "float last;\n";
    const fs::path root = makeFolder("depth", files);

    // deep.frag's chain is one shorter: 2.glsl is 1 deep there, the last file depth deep.
    const ShaderSource within(root / "deep.frag");
    ASSERT_FALSE(within.error()) << *within.error();
    EXPECT_NE(within.text().find("float last;"), std::string::npos);

    const ShaderSource beyond(root / "graphics.frag");
    ASSERT_TRUE(beyond.error());
    // The error is placed at the directive that goes one level too far, in the deepest file still
    // allowed.
    EXPECT_EQ(*beyond.error(), std::to_string(depth) + ".glsl:1: the include \"" + std::to_string(depth + 1) +
                                   ".glsl\" is nested deeper than the " + std::to_string(depth) +
                                   " levels of includes allowed");
}

TEST(ShaderSourceTest, TheLogNamesEachFileAndItsLine)
{
    const fs::path root = makeFolder("log", {{"graphics.frag", "float before;\n#include \"lib/noise.glsl\"\nfloat after;\n"},
                                             {"lib/noise.glsl", "float noise;\nfloat more;\n"}});
    const ShaderSource source(root / "graphics.frag");
    // The text's lines: graphics.frag 1, lib/noise.glsl 1 and 2, graphics.frag 3. The source
    // string's number plays no part: Mesa gives some errors the wrong one.
    const std::pair<std::string, std::string> cases[] = {
        {"0:3(12): error: `x' undeclared", "lib/noise.glsl:2:12: error: `x' undeclared"},
        {"1:3(12): error: `x' undeclared", "lib/noise.glsl:2:12: error: `x' undeclared"},
        {"0:1(1): preprocessor error: y\n0:4(5): error: z",
         "graphics.frag:1:1: preprocessor error: y\ngraphics.frag:3:5: error: z"},
        {"0(2) : error C0000: x", "lib/noise.glsl:1 : error C0000: x"},
        {"ERROR: 0:4: x\n", "ERROR: graphics.frag:3: x\n"},
        // What comes before and after a place stays, blank lines too.
        {"  0:2(3): a\n\nWARNING:  0:4: b\n", "  lib/noise.glsl:1:3: a\n\nWARNING:  graphics.frag:3: b\n"},
        // A line the text does not have is left as it is.
        {"0:9(12): error: w", "0:9(12): error: w"},
        {"error: no main", "error: no main"},
    };
    // A column in parentheses becomes a third field, so 0:3(12) turns into lib/noise.glsl:2:12.
    // Places without a column, such as 0(2) and 0:4:, get the file and line alone.
    for (const auto &[log, mapped] : cases)
        EXPECT_EQ(source.mapLog(log), mapped);
}

} // namespace
