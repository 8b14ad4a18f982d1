// Reading a Shadertoy project: the API's wrapper and the bare object, numeric and string
// ids, both spellings of an input's keys, read alike; the passes in Shadertoy's run
// order; JSON that is cut, malformed or no project refused with the file, and for a
// parse error the line and column.

#include "shadertoy/shadertoyproject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

using PassKind = ShadertoyProject::PassKind;
using InputKind = ShadertoyProject::InputKind;
using Filter = PassList::Filter;
using Wrap = PassList::Wrap;

const fs::path Fixtures = MORVELIN_SHADERTOY_FIXTURES;

// Parses from memory. "shader.json" is not opened; it is the name that messages carry, and the
// tests expect each one to begin with it.
std::string faultOf(const std::string &json)
{
    try {
        ShadertoyProject::parse(QByteArray::fromStdString(json), "shader.json");
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no fault)";
}

// Goes through read(), so the messages begin with the fixture's full path. An import or a parse
// that succeeds gives "(no fault)", which matches no expected text.
std::string fileFaultOf(const std::string &name)
{
    try {
        ShadertoyProject::read(Fixtures / name);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no fault)";
}

class SpellingTest : public testing::TestWithParam<const char *>
{
};

// The same project saved two ways: the API's answer (numeric ids, "ctype", "src", vflip
// as strings) and the bare object (string ids, "type", "filepath", vflip as booleans).
TEST_P(SpellingTest, ReadsTheSameProject)
{
    const ShadertoyProject project = ShadertoyProject::read(Fixtures / GetParam());
    EXPECT_EQ(project.id(), "Xt2GzK");
    EXPECT_EQ(project.name(), "Trails, \"ink\" & feedback");
    EXPECT_EQ(project.author(), "pallisto");
    // passes() holds what the file lists, Common included; framePasses() below leaves Common out
    // and so returns three.
    ASSERT_EQ(project.passes().size(), 4u);
    ASSERT_NE(project.common(), nullptr);
    EXPECT_NE(project.common()->code.find("vec4 tint()"), std::string::npos);
    // Parts a project lacks are null pointers, not errors. Buffers are counted from 0 for A, so 2
    // asks for Buffer C, which this project does not have.
    EXPECT_EQ(project.sound(), nullptr);
    EXPECT_EQ(project.buffer(2), nullptr);

    // The file lists Image, Buffer B, Buffer A, Common; a frame runs A, B, Image.
    const auto order = project.framePasses();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->name(), "Buffer A");
    EXPECT_EQ(order[1]->name(), "Buffer B");
    EXPECT_EQ(order[2]->name(), "Image");

    const ShadertoyProject::Pass &a = *order[0];
    ASSERT_EQ(a.inputs.size(), 2u);
    EXPECT_EQ(a.inputs[0].kind, InputKind::Buffer);
    // The number of the buffer, 0 for A to 3 for D, and not a position in passes(): Buffer A is
    // third in the file and still has the number 0.
    EXPECT_EQ(a.inputs[0].buffer, 0) << "Buffer A reads itself";
    EXPECT_EQ(a.inputs[1].kind, InputKind::Keyboard);
    EXPECT_EQ(a.inputs[1].filter, Filter::Nearest);
    EXPECT_EQ(order[1]->inputs.at(0).buffer, 0) << "Buffer B reads Buffer A";

    const auto &inputs = project.image().inputs;
    // Inputs are sorted by channel. With four of them on channels 0 to 3, an index here is also
    // the channel; with a gap between channels the two would differ, which is why each input
    // carries its own channel.
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].buffer, 1);
    EXPECT_EQ(inputs[0].filter, Filter::Linear);
    EXPECT_EQ(inputs[0].wrap, Wrap::Clamp);
    EXPECT_EQ(inputs[1].kind, InputKind::Texture);
    EXPECT_EQ(inputs[1].file, "/media/a/0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png");
    EXPECT_EQ(inputs[1].filter, Filter::Nearest);
    // One fixture spells vflip as a string, the other as a boolean. Had any non-empty string
    // counted as true, the API's "false" would fail here.
    EXPECT_FALSE(inputs[1].vflip);
    EXPECT_EQ(inputs[2].filter, Filter::Mipmap);
    EXPECT_EQ(inputs[2].wrap, Wrap::Repeat);
    EXPECT_TRUE(inputs[2].vflip);
    EXPECT_EQ(inputs[3].channel, 3);
    EXPECT_EQ(inputs[3].buffer, 0);
    EXPECT_EQ(inputs[3].wrap, Wrap::Repeat);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SpellingTest, testing::Values("api_numeric_ids.json", "bare_string_ids.json"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The name has to be free of dots for gtest, so the first letter of
                             // the file name picks it: 'a' gives "Api", 'b' gives "Bare".
                             return std::string(info.param[0] == 'a' ? "Api" : "Bare");
                         });

TEST(ShadertoyProjectTest, InputsOfOtherKindsAndDefaults)
{
    // A buffer known by its file alone, a texture without a sampler (Shadertoy's
    // defaults), an input and a pass known only by their older names.
    const ShadertoyProject project = ShadertoyProject::parse(R"({"renderpass": [
        {"name": "Image", "code": "x", "inputs": [
            {"channel": "2", "ctype": "buffer", "src": "/media/previz/buffer03.png"},
            {"channel": 1, "type": "texture", "filepath": "/media/a/n.png"},
            {"channel": 0, "type": "musicstream", "filepath": "https://soundcloud.com/someone/a-song"},
            {"channel": 3, "type": "webcam", "filepath": ""}]},
        {"name": "Buffer D", "code": "y"}]})",
                                                             "shader.json");
    const auto &inputs = project.image().inputs;
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].kind, InputKind::MusicStream) << "sorted by channel";
    // Defaults depend on the kind of input. A texture without a sampler gets mipmap, repeat and
    // vflip true, while the buffer on channel 2 gets linear.
    EXPECT_EQ(inputs[1].filter, Filter::Mipmap);
    EXPECT_EQ(inputs[1].wrap, Wrap::Repeat);
    EXPECT_TRUE(inputs[1].vflip);
    EXPECT_EQ(inputs[2].buffer, 3);
    EXPECT_EQ(inputs[2].filter, Filter::Linear);
    EXPECT_EQ(inputs[3].kind, InputKind::Webcam);
    // "Buffer D" has neither a type nor an output, so it can be recognised only by its name.
    ASSERT_NE(project.buffer(3), nullptr);
    EXPECT_EQ(project.framePasses().size(), 2u);
    // A project without "info" is accepted and its name left empty; whoever needs a title has to
    // handle that.
    EXPECT_TRUE(project.name().empty());
}

TEST(ShadertoyProjectTest, FilesThatDoNotParseNameTheirLineAndColumn)
{
    // Cut inside a key's string on line 10, after 12 spaces and "descrip.
    EXPECT_EQ(fileFaultOf("cut.json"), (Fixtures / "cut.json").string() + ":10:21: unterminated string");
    // The comma missing before "username" on line 3, whose column counts the É before it
    // as one character (two bytes), as an editor does.
    EXPECT_EQ(fileFaultOf("malformed.json"), (Fixtures / "malformed.json").string() + ":3:47: unterminated object");
    // Only the beginning is checked: the path has to come first, and the reason after it is left
    // open.
    EXPECT_EQ(fileFaultOf("absent.json").find((Fixtures / "absent.json").string()), 0u);
}

TEST(ShadertoyProjectTest, RefusesWhatIsNoProject)
{
    EXPECT_EQ(fileFaultOf("not_shadertoy.json"), (Fixtures / "not_shadertoy.json").string() +
                                                     ": is not a Shadertoy project: it has no \"renderpass\" list");
    struct Case
    {
        const char *name;
        std::string json;
        std::string fault;
    };
    const Case cases[] = {
        {"Empty", "", "shader.json:1:1: illegal value"},
        {"Array", "[1, 2]", "shader.json: is not a Shadertoy project: its JSON is not an object"},
        {"ApiError", R"({"Error": "Shader not found"})", "it is Shadertoy's error \"Shader not found\""},
        {"EmptyPasses", R"({"renderpass": []})", "it has no \"renderpass\" list"},
        {"NoImage", R"({"renderpass": [{"type": "buffer", "name": "Buffer A", "code": "x"}]})",
         "it has no image pass"},
        {"NoCode", R"({"renderpass": [{"type": "image", "name": "Image"}]})", "the pass Image has no code"},
        {"CodeNotText", R"({"renderpass": [{"type": "buffer", "outputs": [{"id": 258}], "code": 7}]})",
         "the pass Buffer B has no code"},
        {"TwoImages", R"({"renderpass": [{"type": "image", "code": "x"}, {"type": "image", "code": "y"}]})",
         "it has two passes Image"},
        {"TwoBufferA",
         R"({"renderpass": [{"type": "buffer", "outputs": [{"id": "4dXGR8"}], "code": "x"},
                            {"type": "buffer", "outputs": [{"id": 257}], "code": "y"}]})",
         "it has two passes Buffer A"},
        {"BufferOfNoBuffer", R"({"renderpass": [{"type": "buffer", "outputs": [{"id": 37}], "code": "x"}]})",
         "renderpass 1, a buffer, writes to no buffer A to D"},
        {"UnknownPassType", R"({"renderpass": [{"type": "shader", "code": "x"}]})",
         "renderpass 1 is of the type \"shader\""},
        {"PassNotObject", R"({"renderpass": ["image"]})", "renderpass 1 is not an object"},
        {"ChannelOutOfRange", R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 4, "type": "keyboard"}]}]})",
         "shader.json: Image: an input's channel \"4\" is not 0 to 3"},
        // 2^63 is past a 64-bit integer: it is no channel, not channel 0 again.
        {"ChannelPastAnyInteger",
         R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 0, "type": "keyboard"},
                                                                    {"channel": 9223372036854775808, "type": "mic"}]}]})",
         "shader.json: Image: an input's channel \"9223372036854775808\" is not 0 to 3"},
        {"ChannelNotWhole",
         R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 0, "type": "keyboard"},
                                                                    {"channel": 0.5, "type": "mic"}]}]})",
         "shader.json: Image: an input's channel \"0.5\" is not 0 to 3"},
        // A compiler would stop at the NUL and name a missing main, not the character.
        {"NulInCode",
         R"({"renderpass": [{"type": "image", "code": "x"},
                            {"type": "buffer", "outputs": [{"id": 258}], "code": "void f() {}\nvoid main() {}\u0000\n"}]})",
         "shader.json: Buffer B: its code holds a NUL character on line 2, which a shader may not hold"},
        {"TwoInputsOnAChannel",
         R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 1, "type": "keyboard"},
                                                                    {"channel": 1, "type": "mic"}]}]})",
         "Image, channel 1: two inputs"},
        {"UnknownInputType", R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 0, "type": "gamepad"}]}]})",
         "Image, channel 0: the input type \"gamepad\" is not one Shadertoy has"},
        {"UnknownFilter",
         R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 0, "type": "keyboard", "sampler": {"filter": "cubic"}}]}]})",
         "Image, channel 0: the filter \"cubic\" is not nearest, linear or mipmap"},
        {"VflipNeither",
         R"({"renderpass": [{"type": "image", "code": "x", "inputs": [{"channel": 0, "type": "keyboard", "sampler": {"vflip": "yes"}}]}]})",
         "Image, channel 0: vflip is neither true nor false"},
    };
    for (const Case &c : cases) {
        const std::string fault = faultOf(c.json);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
        EXPECT_EQ(fault.rfind("shader.json", 0), 0u) << c.name << ": " << fault;
    }
}

} // namespace
