/*
 * Checks how the text of a passes.ini becomes a PassList, and what is reported when it cannot.
 * Most tests hand text to PassList::parse along with a scratch folder that really holds the named
 * shaders and image, because parsing refuses names that do not exist there. Good input is checked
 * field by field and by writing it out with text() and parsing that again. Bad input goes through
 * faultOf, which turns the thrown error into a string to compare with a table. The last test
 * builds real folders with symbolic links and goes through PassList::read instead.
 */
#include "render/passlist.h"

#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// A production folder with the files the passes below name.
fs::path folderWithFiles()
{
    // Every call uses the same folder, so tests may call this as often as they like:
    // create_directories accepts folders that exist, and the files are simply written again.
    const fs::path folder = TestEnvironment::scratch() / "passlist";
    fs::create_directories(folder / "textures");
    // Each stream is a temporary, closed at the end of its statement, so the files are on disk
    // before the folder is returned. One byte is enough even for the .png, since parse accepts
    // these files without valid contents.
    for (const char *name : {"scene.frag", "blur.frag", "image.frag", "textures/noise.png"})
        std::ofstream(folder / name) << "x";
    return folder;
}

// Gives the message of the std::runtime_error that parse throws. Any other exception type, such as
// the std::out_of_range of a failed number conversion, is not caught here and fails the calling
// test.
std::string faultOf(const std::string &text)
{
    try {
        PassList::parse(text, folderWithFiles());
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    // No expected message begins like this, so a bad text that parses without complaint fails its
    // comparison.
    return "(no fault)";
}

TEST(PassListTest, ReadsEveryKeyOfAHandWrittenFile)
{
    const std::string text = R"(; a chain of three
history = 8

[scene]
shader = scene.frag
size = 1/2            ; half the output
format = rgba16f
channel0 = pass scene
channel1 = image textures/noise.png
channel1.filter = mipmap
channel1.wrap = repeat
channel1.flip = no
channel2 = music
channel3 = keyboard

[blur]
shader = blur.frag
size = 640x360
format = rgba8
run = once
channel0 = pass scene   # this frame's

[image]
shader = image.frag
size = output
run = every frame
channel0 = pass scene
channel1 = pass blur
channel1.filter = nearest
)";
    const PassList list = PassList::parse(text, folderWithFiles());
    // ASSERT rather than EXPECT: the lines below index up to passes()[2], which must not run on a
    // shorter list.
    ASSERT_EQ(list.passes().size(), 3u);
    EXPECT_EQ(list.history(), 8);

    const auto &scene = list.passes()[0];
    EXPECT_EQ(scene.name, "scene");
    EXPECT_EQ(scene.shader, "scene.frag");
    EXPECT_EQ(scene.line, 4);
    // A fraction applies to both sides of the output: half of 1920x1080 is 960x540.
    EXPECT_EQ(scene.size.of({1920, 1080}), (Resolution{960, 540}));
    EXPECT_EQ(scene.format, PassList::Format::Rgba16F);
    EXPECT_FALSE(scene.once);
    EXPECT_EQ(scene.channels[0].kind, PassList::Channel::Kind::Pass);
    // A pass named by a channel is kept as its index in passes(). Scene is first, so reading
    // itself gives 0.
    EXPECT_EQ(scene.channels[0].pass, 0);
    EXPECT_EQ(scene.channels[1].kind, PassList::Channel::Kind::Image);
    EXPECT_EQ(scene.channels[1].name, "textures/noise.png");
    EXPECT_EQ(scene.channels[1].filter, PassList::Filter::Mipmap);
    EXPECT_EQ(scene.channels[1].wrap, PassList::Wrap::Repeat);
    EXPECT_FALSE(scene.channels[1].flip);
    EXPECT_TRUE(scene.channels[2].flip) << "upright unless told";
    EXPECT_EQ(scene.channels[2].kind, PassList::Channel::Kind::Music);
    EXPECT_EQ(scene.channels[3].kind, PassList::Channel::Kind::Keyboard);

    const auto &blur = list.passes()[1];
    // A size in pixels stays as written whatever the output is, unlike the fraction of scene.
    EXPECT_EQ(blur.size.of({1920, 1080}), (Resolution{640, 360}));
    EXPECT_EQ(blur.format, PassList::Format::Rgba8);
    EXPECT_TRUE(blur.once);
    // A channel the file does not mention is still there, with the kind None.
    EXPECT_EQ(blur.channels[1].kind, PassList::Channel::Kind::None);

    const auto &image = list.passes()[2];
    // The image section sets no format, so this is the default. The wrap checked below is likewise
    // the default, as only the filter of that channel is set.
    EXPECT_EQ(image.format, PassList::Format::Rgba32F);
    EXPECT_EQ(image.channels[1].pass, 1);
    EXPECT_EQ(image.channels[1].filter, PassList::Filter::Nearest);
    EXPECT_EQ(image.channels[1].wrap, PassList::Wrap::Clamp);

    // Scene reads itself: it keeps a previous frame; the pass that runs once keeps its one
    // picture; image is read by none.
    EXPECT_TRUE(list.keepsPreviousFrame(0));
    // Blur is read by image, which runs after it, so no reader needs an older picture of it.
    EXPECT_FALSE(list.keepsPreviousFrame(1));
    EXPECT_FALSE(list.keepsPreviousFrame(2));
    EXPECT_TRUE(list.readsPreviousFrames());

    // What text() writes reads back as the same passes.
    const PassList again = PassList::parse(list.text(), folderWithFiles());
    // Stops here if passes were lost, since the loop indexes both lists with the same i.
    ASSERT_EQ(again.passes().size(), 3u);
    EXPECT_EQ(again.history(), 8);
    // Compares what a pass means, field by field. The line of each pass is left out, so text() is
    // free to lay the file out differently from the hand-written one.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto &a = list.passes()[i];
        const auto &b = again.passes()[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.shader, b.shader);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.once, b.once);
        for (int c = 0; c < PassList::ChannelCount; ++c) {
            EXPECT_EQ(a.channels[c].kind, b.channels[c].kind) << a.name << " " << c;
            EXPECT_EQ(a.channels[c].name, b.channels[c].name);
            EXPECT_EQ(a.channels[c].pass, b.channels[c].pass);
            EXPECT_EQ(a.channels[c].filter, b.channels[c].filter);
            EXPECT_EQ(a.channels[c].wrap, b.channels[c].wrap);
            EXPECT_EQ(a.channels[c].flip, b.channels[c].flip);
        }
    }
}

// text() writes a pass's fraction in digits that read back as the very same size.
TEST(PassListTest, TheTextKeepsEveryFractionExactly)
{
    // Thirds and sevenths have no finite decimal form, and 1/16384 is 0.00006103515625, which six
    // decimals would cut to 0.000061. 1/1 is the largest fraction, as 3/2 is refused.
    for (const char *size : {"1/3", "1/7", "0.1234567", "1/16384", "0.5", "1/1"}) {
        // The size goes on the first of two passes because the last one must keep the output's
        // size; with a single pass the fraction itself would be a fault.
        const std::string text = std::string("[a]\nshader = scene.frag\nsize = ") + size +
                                 "\n[b]\nshader = image.frag\nchannel0 = pass a\n";
        const PassList list = PassList::parse(text, folderWithFiles());
        const PassList again = PassList::parse(list.text(), folderWithFiles());
        // Compares the sizes themselves and not of() for some output, where rounding to whole
        // pixels could hide a small difference.
        EXPECT_EQ(again.passes()[0].size, list.passes()[0].size) << size << " was written\n" << list.text();
        // Writing must also settle at once: the text of the list read back is the same, character
        // for character.
        EXPECT_EQ(again.text(), list.text());
    }
}

TEST(PassListTest, OrderDecidesWhichFrameAChannelReads)
{
    // b reads a, which ran before it (this frame); a reads b, which runs after it (previous).
    const PassList list = PassList::parse("[a]\nshader = scene.frag\nchannel0 = pass b\n"
                                          "[b]\nshader = blur.frag\nchannel0 = pass a\n"
                                          "[image]\nshader = image.frag\nchannel0 = pass b\n",
                                          folderWithFiles());
    // Only b has a reader placed before it, so only b must keep its last picture. The reader of a
    // is b, which comes later, and image has no reader.
    EXPECT_FALSE(list.keepsPreviousFrame(0));
    EXPECT_TRUE(list.keepsPreviousFrame(1));
    EXPECT_FALSE(list.keepsPreviousFrame(2));
    EXPECT_EQ(list.history(), std::nullopt) << "every frame from 0 by default";

    const PassList chain = PassList::parse("[a]\nshader = scene.frag\n[b]\nshader = image.frag\nchannel0 = pass a\n",
                                           folderWithFiles());
    // The one channel here reads a pass that has already run in the same frame, so nothing older
    // is needed.
    EXPECT_FALSE(chain.readsPreviousFrames());
}

// Spaces in brackets go with them, a fraction may start at its point, and a channel's
// number may have leading zeros.
TEST(PassListTest, FormsReadAsWritten)
{
    // The tab and spaces are dropped from the name, .25 of 1920x1080 is 480x270, channel00 is
    // channel 0 and channel003 is channel 3.
    const PassList list = PassList::parse("[\t scene ]\nshader = scene.frag\nsize = .25\nchannel00 = music\n"
                                          "channel003.filter = nearest\n[image]\nshader = image.frag\n",
                                          folderWithFiles());
    const auto &scene = list.passes()[0];
    EXPECT_EQ(scene.name, "scene");
    EXPECT_EQ(scene.size.of({1920, 1080}), (Resolution{480, 270}));
    EXPECT_EQ(scene.channels[0].kind, PassList::Channel::Kind::Music);
    // Channel 3 is given no source, yet its filter is kept: the settings of a channel do not
    // depend on its kind.
    EXPECT_EQ(scene.channels[3].filter, PassList::Filter::Nearest);
}

// Lines of tens of megabytes, a comment, a pass's name and a size, are read in one pass.
TEST(PassListTest, LinesOfTensOfMegabytesAreRead)
{
    // A reader that recursed once for each character would run out of stack on lines this long.
    const std::string name(30'000'000, 'p');
    const PassList list = PassList::parse("; " + std::string(30'000'000, '-') + "\n[" + name + "]\nshader = image.frag\n",
                                          folderWithFiles());
    ASSERT_EQ(list.passes().size(), 1u);
    EXPECT_EQ(list.passes()[0].name, name);
    EXPECT_EQ(list.passes()[0].line, 2);

    const std::string digits(30'000'000, '7');
    // The form, digits over digits, is right, so the complaint is about the value: the number is
    // far above 1, and far beyond the range of a double.
    EXPECT_TRUE(faultOf("[a]\nshader = image.frag\nsize = " + digits + "/2\n")
                    .starts_with("passes.ini:3: the size \"" + digits + "/2\" is not a fraction of the output"));
    // The ending .x is not a known setting, so the whole key is unknown. With a known ending such
    // as .wrap, a number this large is reported as outside the channels 0 to 3.
    EXPECT_TRUE(faultOf("[a]\nshader = image.frag\nchannel" + digits + ".x = 1\n")
                    .starts_with("passes.ini:3: unknown key \"channel" + digits + ".x\""));
}

TEST(PassListTest, NoFileIsNoPasses)
{
    // A production without the file is no error: read returns an empty optional and does not
    // throw.
    EXPECT_EQ(PassList::read(TestEnvironment::scratch() / "no such production"), std::nullopt);
}

TEST(PassListTest, EveryFaultNamesTheFileAndLine)
{
    // Kept in a named string because the table stores only a pointer to its characters, which must
    // stay valid until the loop is done.
    static const std::string hugeSize = "[a]\nshader = image.frag\nsize = " + std::string(400, '9') + "\n";
    struct Case
    {
        const char *text;
        // The beginning of the message; the rest may be left out, as the comparison uses
        // starts_with.
        const char *fault;
    };
    const Case cases[] = {
        {"[a]\nshader = missing.frag\n", "passes.ini:2: the shader \"missing.frag\" of the pass \"a\" does not exist"},
        {"[a]\nsize = output\n", "passes.ini:1: the pass \"a\" names no shader (shader = FILE)"},
        {"[a]\nshader = image.frag\nchannel0 = pass nowhere\n", "passes.ini:3: no pass is named \"nowhere\""},
        {"[a]\nshader = image.frag\nchannel1 = image textures/none.png\n",
         "passes.ini:3: the image \"textures/none.png\" does not exist"},
        {"[a]\nshader = image.frag\nchannel4 = music\n", "passes.ini:3: channel4: a pass has the channels 0 to 3"},
        {"[a]\nshader = image.frag\nsize = huge\n",
         "passes.ini:3: the size \"huge\" is not output, a fraction such as 1/2, or WIDTHxHEIGHT"},
        {"[a]\nshader = image.frag\nsize = 0x360\n", "passes.ini:3: the size \"0x360\" must be 1 to 16384 pixels"},
        {"[a]\nshader = image.frag\nsize = 3/2\n", "passes.ini:3: the size \"3/2\" is not a fraction of the output"},
        {"[a]\nshader = image.frag\nformat = rgb565\n",
         "passes.ini:3: the format \"rgb565\" is not rgba8, rgba16f or rgba32f"},
        {"[a]\nshader = scene.frag\n\n[a]\nshader = image.frag\n",
         "passes.ini:4: a second pass named \"a\" (the first is on line 1)"},
        {"; nothing but a comment\n", "passes.ini:1: no pass is declared"},
        {"[a]\nshader = scene.frag\nrun = once\n",
         "passes.ini:1: the last pass, \"a\", runs once: the last pass draws the picture every frame"},
        {"[a]\nshader = ../outside.frag\n", "passes.ini:2: the shader \"../outside.frag\" is not a file of the production"},
        {"[a]\nshader = /etc/passwd\n", "passes.ini:2: the shader \"/etc/passwd\" is not a file of the production"},
        {"[a]\nshader = scene.frag\n[b]\nshader = image.frag\nsize = 1/2\n",
         "passes.ini:3: the last pass, \"b\", draws the picture at the output's size"},
        {"[a]\nshader = scene.frag\nchannel2 = pass b\n[b]\nshader = image.frag\n",
         "passes.ini:3: no channel reads the last pass, \"b\""},
        {"[a b]\nshader = image.frag\n", "passes.ini:1: the pass name \"a b\" may hold only letters"},
        {"[a]\nshader = image.frag\nchannel0 = buffer a\n",
         "passes.ini:3: channel0 \"buffer a\" is not pass NAME, image FILE, music, keyboard or none"},
        {"[a]\nshader = image.frag\nchannel0.filter = cubic\n",
         "passes.ini:3: channel0.filter \"cubic\" is not nearest, linear or mipmap"},
        {"[a]\nshader = image.frag\nchannel0.wrap = mirror\n", "passes.ini:3: channel0.wrap \"mirror\" is not clamp"},
        {"[a]\nshader = image.frag\nchannel0.flip = maybe\n", "passes.ini:3: channel0.flip \"maybe\" is not yes or no"},
        {"[a]\nshader = image.frag\nshadr = x.frag\n", "passes.ini:3: unknown key \"shadr\""},
        {"shader = image.frag\n", "passes.ini:1: \"shader\" belongs in a [pass]"},
        {"history = soon\n[a]\nshader = image.frag\n", "passes.ini:1: history \"soon\" is not a number of frames"},
        {"[a]\r\nshader = image.frag\r\njust words\r\n", "passes.ini:3: \"just words\" is neither a [pass] nor"},
        // The forms of a section, a size and a channel's key, exactly.
        {"[a]]\nshader = image.frag\n", "passes.ini:1: \"[a]]\" is neither a [pass] nor"},
        {"[a] x\nshader = image.frag\n", "passes.ini:1: \"[a] x\" is neither a [pass] nor"},
        {"[ ]\nshader = image.frag\n", "passes.ini:1: the pass name \"\" may hold only letters"},
        {"[a.b]\nshader = image.frag\n", "passes.ini:1: the pass name \"a.b\" may hold only letters"},
        {"[a]\nshader = image.frag\nsize = 5.\n", "passes.ini:3: the size \"5.\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = .\n", "passes.ini:3: the size \".\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = 0.5.5\n", "passes.ini:3: the size \"0.5.5\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = -0.5\n", "passes.ini:3: the size \"-0.5\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = 640x\n", "passes.ini:3: the size \"640x\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = 640 x 360\n", "passes.ini:3: the size \"640 x 360\" is not output"},
        {"[a]\nshader = image.frag\nsize = 1/2x\n", "passes.ini:3: the size \"1/2x\" is not output, a fraction"},
        {"[a]\nshader = image.frag\nsize = 0/2\n", "passes.ini:3: the size \"0/2\" is not a fraction of the output"},
        {"[a]\nshader = image.frag\nsize = 99999999999x360\n",
         "passes.ini:3: the size \"99999999999x360\" must be 1 to 16384 pixels"},
        {"[a]\nshader = image.frag\nchannel = music\n", "passes.ini:3: unknown key \"channel\""},
        {"[a]\nshader = image.frag\nchannel0.filterx = linear\n", "passes.ini:3: unknown key \"channel0.filterx\""},
        {"[a]\nshader = image.frag\nchannel0. = linear\n", "passes.ini:3: unknown key \"channel0.\""},
        {"[a]\nshader = image.frag\nchannel-1 = music\n", "passes.ini:3: unknown key \"channel-1\""},
        {"[a]\nshader = image.frag\nchannel99999999999.wrap = clamp\n",
         "passes.ini:3: channel99999999999: a pass has the channels 0 to 3"},
        // Digits beyond a double's range are a size like any other text, not an exception.
        {hugeSize.c_str(), "passes.ini:3: the size \"999"},
    };
    // The streamed text is evaluated only on failure, so faultOf normally runs once per case.
    for (const Case &c : cases)
        EXPECT_TRUE(faultOf(c.text).starts_with(c.fault)) << c.text << "\ngave: " << faultOf(c.text);
}

// Every file passes.ini names, and passes.ini itself, is read only where it lies in the
// production folder once its symbolic links are followed, as an include is; a folder
// named as a file is called one. The folder itself may be reached through a link.
TEST(PassListTest, FilesItNamesStayInsideTheFolderWhateverTheirLinks)
{
    const fs::path base = TestEnvironment::scratch() / "passlist-boundary";
    const fs::path outside = base / "outside";
    const std::string passes = "[a]\nshader = image.frag\nchannel0 = image textures/noise.png\n";
    struct Case
    {
        const char *name;
        // Changes the freshly built production folder into the case, before read sees it.
        std::function<void(const fs::path &folder)> make;
        std::string fault; // after "passes.ini"; empty for none
    };
    // The message gives the folder with its links resolved. weakly_canonical is used because the
    // folder may not exist yet at this point, where canonical would throw.
    const std::string out = " leads outside the production folder " + fs::weakly_canonical(base / "production").string();
    const Case cases[] = {
        {"shader linked out",
         [&](const fs::path &folder) {
             // The old file has to go first, as create_symlink throws when the name is taken.
             fs::remove(folder / "image.frag");
             fs::create_symlink(outside / "image.frag", folder / "image.frag");
         },
         ":2: the shader \"image.frag\" of the pass \"a\"" + out},
        {"image linked out",
         [&](const fs::path &folder) {
             fs::remove(folder / "textures/noise.png");
             // A relative target counts from the folder that holds the link: from
             // production/textures, two steps up is the base, next to outside.
             fs::create_symlink("../../outside/noise.png", folder / "textures/noise.png");
         },
         ":3: the image \"textures/noise.png\"" + out},
        {"sub-folder linked out",
         [&](const fs::path &folder) {
             // The link itself is the folder here, not the file named. noise.png does exist behind
             // it, so the fault can only be about where it lies.
             fs::remove_all(folder / "textures");
             fs::create_directory_symlink(outside, folder / "textures");
         },
         ":3: the image \"textures/noise.png\"" + out},
        {"passes.ini linked out",
         [&](const fs::path &folder) {
             // The file outside has the same text as the one replaced, so its contents cannot
             // cause the fault. The expected message has no line number, since it concerns the
             // whole file.
             fs::remove(folder / "passes.ini");
             fs::create_symlink(outside / "passes.ini", folder / "passes.ini");
         },
         out},
        {"shader is a folder",
         [&](const fs::path &folder) {
             fs::remove(folder / "image.frag");
             fs::create_directory(folder / "image.frag");
         },
         ":2: the shader \"image.frag\" of the pass \"a\" is a folder, not a file"},
        {"image is a folder",
         [&](const fs::path &folder) {
             fs::remove(folder / "textures/noise.png");
             fs::create_directory(folder / "textures/noise.png");
         },
         ":3: the image \"textures/noise.png\" is a folder, not a file"},
        {"links inside to inside",
         [&](const fs::path &folder) {
             // Both the shader and the folder of the image are reached through links, but their
             // targets stay within production, so no fault is expected.
             fs::rename(folder / "image.frag", folder / "real.frag");
             fs::create_symlink("real.frag", folder / "image.frag");
             fs::rename(folder / "textures", folder / "images");
             fs::create_directory_symlink("images", folder / "textures");
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so the links of one cannot reach the next. remove_all
        // deletes a link itself and does not follow it.
        fs::remove_all(base);
        fs::create_directories(base / "production/textures");
        fs::create_directories(outside);
        // The same shader and passes.ini go into both folders, so links leading outside find real
        // files and are not refused as missing.
        for (const fs::path &at : {base / "production", outside}) {
            std::ofstream(at / "image.frag") << "void main() {}\n";
            std::ofstream(at / "passes.ini") << passes;
        }
        std::ofstream(base / "production/textures/noise.png") << "x";
        std::ofstream(outside / "noise.png") << "x";
        c.make(base / "production");
        // The folder as given and through a link to it: the boundary is the folder itself.
        fs::create_directory_symlink("production", base / "link");
        for (const fs::path &folder : {base / "production", base / "link"}) {
            SCOPED_TRACE(folder.filename().string());
            std::string fault = "(no fault)";
            try {
                // The returned list is not looked at; only whether read throws, and with what
                // message, matters here.
                PassList::read(folder);
            } catch (const std::runtime_error &error) {
                fault = error.what();
            }
            // The whole message must match, not just its beginning. Both ways to the folder expect
            // the same text, because the message names the resolved folder and never the link.
            EXPECT_EQ(fault, c.fault.empty() ? "(no fault)" : "passes.ini" + c.fault);
        }
    }
}

} // namespace
