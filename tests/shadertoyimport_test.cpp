// Writing a Shadertoy project as a production: passes.ini read back with PassList in
// Shadertoy's order with every channel and sampler, the passes' files with Common's code
// included, the media copied or standing in as grey placeholders with one warning each,
// production.ini's title read back as the program reads it; cube maps and every other
// failure refused with nothing left behind, a folder that holds anything untouched.

#include "shadertoy/shadertoyimport.h"

#include "common/production.h"
#include "common/textfile.h"
#include "render/passlist.h"
#include "support/testenvironment.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Kind = PassList::Channel::Kind;
using Filter = PassList::Filter;
using Wrap = PassList::Wrap;

// The folder comes from a macro the build defines, so the tests find their fixtures whatever the
// working folder is.
const fs::path Fixtures = MORVELIN_SHADERTOY_FIXTURES;
// mediaFolder() creates a file of this name, so the import finds it and copies it.
const std::string FoundTexture = "0a40562379b63dfb89227e6d172f39fdce9022cba76623f1054a2c83d6c0ba5d.png";
// No test writes this name into a media folder, so the import has to warn and put a placeholder in
// its place.
const std::string MissingTexture = "8de3a3924cb95bd0e95a443fff0326c869f9d4979cd1d5b6e94e2a01f5be53e9.jpg";

// A new empty folder for one case: the productions go inside it, so that what an import
// leaves beside its target shows.
fs::path freshFolder(const std::string &name)
{
    // What an earlier run or case left is deleted first; otherwise the checks that count entries,
    // or expect an empty folder, would see old files. Removing a folder that does not exist is no
    // error. Two cases must not share a name, as the second would erase the first's.
    const fs::path folder = TestEnvironment::scratch() / "import" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    // The folders above the file are made as needed, so a caller can name a nested file such as
    // ".hidden/notes" directly. The stream is a temporary: it is flushed and closed at the end of
    // its statement, so the bytes can be read straight after the call.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every entry under folder, by its relative path: a folder as "/", a file as its bytes.
std::map<std::string, std::string> contents(const fs::path &folder)
{
    // The iterator gives entries in no fixed order; the map sorts them by path, so two snapshots
    // compare equal and a list of names can be checked against a literal one. Hidden entries are
    // included.
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        found[entry.path().lexically_relative(folder).string()] =
            entry.is_directory() ? "/" : readTextFile(entry.path());
    return found;
}

// A media folder with the one texture the fixtures' Image finds: a 37x19 picture.
fs::path mediaFolder()
{
    const fs::path media = TestEnvironment::scratch() / "media";
    if (!fs::exists(media / FoundTexture)) {
        fs::create_directories(media);
        QImage image(37, 19, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        EXPECT_TRUE(image.save(QString::fromStdString((media / FoundTexture).string()), "PNG"));
    }
    return media;
}

// Writes the project beside the "import" folder, not in it, so freshFolder() never deletes a
// project that a case has still to read. A name used twice overwrites the earlier file.
fs::path jsonFile(const std::string &name, const QJsonObject &project)
{
    const fs::path file = TestEnvironment::scratch() / "json" / name;
    writeFile(file, QJsonDocument(project).toJson().toStdString());
    return file;
}

// A project whose image reads these inputs.
QJsonObject imageReading(const QJsonArray &inputs, const QString &name = "Inputs", const QString &author = "pallisto")
{
    // There is one image pass and no Common pass, and the code has no newline at its end. An empty
    // inputs array gives the smallest project these tests import.
    return QJsonObject{
        {"info", QJsonObject{{"id", "ttIn"}, {"name", name}, {"username", author}}},
        {"renderpass", QJsonArray{QJsonObject{{"type", "image"},
                                              {"name", "Image"},
                                              {"code", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }"},
                                              {"inputs", inputs},
                                              {"outputs", QJsonArray{QJsonObject{{"id", 37}, {"channel", 0}}}}}}}};
}

// Builds one entry of a pass's "inputs". The id defaults to a null QJsonValue, and then the key is
// left out altogether instead of being written as null; only the buffer input passes one.
QJsonObject input(int channel, const QString &type, const QString &file, const QJsonValue &id = QJsonValue())
{
    QJsonObject object{{"channel", channel}, {"type", type}, {"filepath", file}};
    if (!id.isNull())
        object["id"] = id;
    return object;
}

// Turns the expected exception into text to compare. std::filesystem::filesystem_error derives
// from std::runtime_error, so it is caught here too; an exception of another type goes on to
// GoogleTest and fails the test.
std::string failureOf(const fs::path &json, const fs::path &folder, const std::optional<fs::path> &media = {})
{
    try {
        ShadertoyImport::write(json, folder, media);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    // An import that succeeds gives this text, which matches no expected message, so the caller's
    // comparison fails and shows why.
    return "(no failure)";
}

// The parameter is the file name of a fixture. Both fixtures must give the same production, so one
// set of expectations serves for the two.
class BuffersImportTest : public testing::TestWithParam<const char *>
{
};

TEST_P(BuffersImportTest, WritesThePassesInShadertoysOrder)
{
    // Each fixture gets its own parent folder, and the target inside it does not exist yet. The
    // last check of the test counts what the parent holds.
    const fs::path parent = freshFolder(std::string("buffers-") + GetParam());
    const fs::path folder = parent / "trails";
    const auto result = ShadertoyImport::write(Fixtures / GetParam(), folder, mediaFolder());

    // The whole list is compared, so a second warning, for the keyboard or the texture that was
    // found, would fail as well.
    EXPECT_EQ(result.warnings, std::vector<std::string>{"Image, channel 2: /media/a/" + MissingTexture +
                                                        " is not in the media folder; a grey placeholder stands in"});
    EXPECT_EQ(result.placeholders, std::vector<std::string>{"media/" + MissingTexture});

    const std::optional<PassList> list = PassList::read(folder);
    // These two ASSERTs end the test early: the code below dereferences the optional and indexes
    // three passes, which would be undefined behaviour on an unreadable or shorter list.
    ASSERT_TRUE(list);
    const auto &passes = list->passes();
    ASSERT_EQ(passes.size(), 3u);
    const std::string names[] = {"buffer_a", "buffer_b", "image"};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].name, names[i]);
        EXPECT_EQ(passes[i].shader, names[i] + ".frag");
        EXPECT_EQ(passes[i].format, PassList::Format::Rgba32F);
        EXPECT_EQ(passes[i].size.kind, PassList::Size::Kind::Output);
        EXPECT_FALSE(passes[i].once);
    }
    EXPECT_EQ(list->history(), std::nullopt);

    // Buffer A reads itself (its previous frame) and the keyboard.
    const auto &a = passes[0].channels;
    EXPECT_EQ(a[0].kind, Kind::Pass);
    // A channel's pass is an index into passes, here 0 for buffer_a itself. A pass that reads
    // itself can only get the previous frame's picture, so keepsPreviousFrame(0) must hold. Pass 1
    // is read only by the image, index 2, which comes after it, so it needs no earlier frame.
    EXPECT_EQ(a[0].pass, 0);
    EXPECT_EQ(a[1].kind, Kind::Keyboard);
    EXPECT_EQ(a[1].filter, Filter::Nearest);
    EXPECT_EQ(a[2].kind, Kind::None);
    EXPECT_TRUE(list->keepsPreviousFrame(0));
    // Buffer B reads this frame's Buffer A.
    EXPECT_EQ(passes[1].channels[0].pass, 0);
    EXPECT_FALSE(list->keepsPreviousFrame(1));

    const auto &image = passes[2].channels;
    EXPECT_EQ(image[0].kind, Kind::Pass);
    EXPECT_EQ(image[0].pass, 1);
    EXPECT_EQ(image[0].filter, Filter::Linear);
    EXPECT_EQ(image[0].wrap, Wrap::Clamp);
    // The two textures differ in filter, wrap and flip, so a sampler setting taken from the wrong
    // channel, or a fixed default, shows up here. Channel 2 keeps its sampler although its picture
    // is only a placeholder.
    EXPECT_EQ(image[1].kind, Kind::Image);
    EXPECT_EQ(image[1].name, "media/" + FoundTexture);
    EXPECT_EQ(image[1].filter, Filter::Nearest);
    EXPECT_EQ(image[1].wrap, Wrap::Clamp);
    EXPECT_FALSE(image[1].flip) << "vflip false: the file's first row at y 0";
    EXPECT_EQ(image[2].name, "media/" + MissingTexture);
    EXPECT_EQ(image[2].filter, Filter::Mipmap);
    EXPECT_EQ(image[2].wrap, Wrap::Repeat);
    EXPECT_TRUE(image[2].flip);
    EXPECT_EQ(image[3].pass, 0);
    EXPECT_EQ(image[3].filter, Filter::Nearest);
    EXPECT_EQ(image[3].wrap, Wrap::Repeat);

    // Each pass's code as it is, after Common's.
    EXPECT_EQ(readTextFile(folder / "common.glsl"), "vec4 tint()\n{\n    return vec4(0.2, 0.1, 0.0, 1.0);\n}\n");
    const std::string code = readTextFile(folder / "buffer_b.frag");
    // The include line goes in front of the pass's own code, which is otherwise unchanged, and the
    // file ends in one newline.
    EXPECT_EQ(code, "#include \"common.glsl\"\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord)\n{\n"
                    "    fragColor = 0.5 * texture(iChannel0, fragCoord / iResolution.xy);\n}\n");

    // The texture found is copied as it is; the one missing is a grey picture.
    EXPECT_EQ(readTextFile(folder / "media" / FoundTexture), readTextFile(mediaFolder() / FoundTexture));
    // The placeholder keeps the missing file's name, so the path in passes.ini needs no change.
    // The null check has to come first, since a null image has no pixel to read.
    const QImage grey(QString::fromStdString((folder / "media" / MissingTexture).string()));
    ASSERT_FALSE(grey.isNull());
    EXPECT_EQ(grey.pixel(0, 0), qRgb(128, 128, 128));

    // The title holds a comma and quotes, which have a meaning of their own in an INI value.
    // Reading it through Production shows that they were escaped when written.
    EXPECT_EQ(Production(folder).title(), "Trails, \"ink\" & feedback by pallisto");
    const QSettings settings(QString::fromStdString((folder / "production.ini").string()), QSettings::IniFormat);
    // Without music the length is written out. toInt() gives 0 for a key that is not there, so a
    // missing length fails here too.
    EXPECT_EQ(settings.value("length").toInt(), 60);
    // QSettings gives a list of one entry back as a plain string; toStringList() makes it a list
    // of one again.
    EXPECT_EQ(settings.value("placeholders").toStringList(), QStringList{"media/" + QString::fromStdString(MissingTexture)});

    // Nothing else is written, and nothing is left beside the folder.
    std::vector<std::string> files;
    for (const auto &[name, bytes] : contents(folder))
        files.push_back(name);
    // The names are in the map's sorted order, in which "media" comes before the files inside it.
    // A new file that the import writes has to be added at its sorted place.
    EXPECT_EQ(files, (std::vector<std::string>{"buffer_a.frag", "buffer_b.frag", "common.glsl", "image.frag", "media",
                                               "media/" + FoundTexture, "media/" + MissingTexture, "passes.ini",
                                               "production.ini"}));
    // One entry means the target alone; a work folder left beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);
}

// GoogleTest allows no dots in a test's name, so the file name cannot be used as it is. The first
// letter picks the name: "api_numeric_ids.json" gives "Api", anything else "Bare". A third fixture
// needs a name of its own here, because duplicates are refused.
INSTANTIATE_TEST_SUITE_P(Fixtures, BuffersImportTest, testing::Values("api_numeric_ids.json", "bare_string_ids.json"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] == 'a' ? "Api" : "Bare");
                         });

// Gives no media folder, which is allowed for a project whose passes have no inputs. The shader
// then has no include line, and neither common.glsl nor a media folder is made. The newline at the
// end is the import's, as the project's code has none.
TEST(ShadertoyImportTest, WithoutCommonThePassIsItsCodeAlone)
{
    const fs::path folder = freshFolder("plain") / "plain";
    ShadertoyImport::write(jsonFile("plain.json", imageReading({})), folder);
    EXPECT_EQ(readTextFile(folder / "image.frag"), "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    EXPECT_FALSE(fs::exists(folder / "common.glsl"));
    EXPECT_FALSE(fs::exists(folder / "media"));
}

TEST(ShadertoyImportTest, MusicAndTheInputsThatHaveNoFileOfTheirOwn)
{
    // This folder is the test's own, apart from the shared mediaFolder(). The song's bytes are no
    // real MP3: the import is expected to copy them without decoding.
    const fs::path media = freshFolder("music-media");
    writeFile(media / "song.mp3", "ID3 not really an MP3");
    writeFile(media / "clip.webm", "a video");
    // The image covers music that is found, music that is not, a video whose file exists, and a
    // buffer the project lacks. Only the first of them gives no warning.
    const QJsonArray inputs = {input(0, "music", "/media/a/song.mp3"),
                               input(1, "musicstream", "https://soundcloud.com/someone/a-song"),
                               input(2, "video", "/media/a/clip.webm"), input(3, "buffer", "", "4sXGR8")};
    // The buffer's inputs: two devices without a file, a 3D texture, and the same song the image
    // reads, which must still end up as one track.mp3.
    const QJsonArray others = {input(0, "webcam", ""), input(1, "mic", ""),
                               input(2, "volume", "/media/a/27012b4eadd0c3ce12498b867058e4f717ce79e10a99568cca461682d84a4b04.bin"),
                               input(3, "music", "/media/a/song.mp3")};
    QJsonObject project = imageReading(inputs);
    QJsonArray passes = project["renderpass"].toArray();
    // The buffer stands after the image in the project and has no name. The import is still
    // expected to put it first and to call it Buffer A in its warnings.
    passes.append(QJsonObject{{"type", "buffer"},
                              {"code", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0); }"},
                              {"inputs", others},
                              {"outputs", QJsonArray{QJsonObject{{"id", "4dXGR8"}, {"channel", 0}}}}});
    // toArray() returned a copy, so the longer array has to be put back or the project would keep
    // only its image pass.
    project["renderpass"] = passes;

    const fs::path folder = freshFolder("music") / "music";
    const auto result = ShadertoyImport::write(jsonFile("music.json", project), folder, media);
    EXPECT_EQ(readTextFile(folder / "track.mp3"), "ID3 not really an MP3");

    const std::string music = "; the channel reads the production's music, track.mp3";
    const std::string grey = "; a grey placeholder stands in";
    const std::string volume = "27012b4eadd0c3ce12498b867058e4f717ce79e10a99568cca461682d84a4b04.bin";
    // The warnings follow the order of the written passes, the buffer before the image, and within
    // a pass the order of the channels.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "Buffer A, channel 0: the input is the webcam, which is not supported" + grey,
                  "Buffer A, channel 1: the input is the microphone, which is not supported" + music,
                  "Buffer A, channel 2: /media/a/" + volume + " is a 3D texture, which is not supported" + grey,
                  "Image, channel 1: https://soundcloud.com/someone/a-song is not in the media folder" + music,
                  "Image, channel 2: /media/a/clip.webm is a video, which is not supported" + grey,
                  "Image, channel 3: the input reads Buffer C, which the project does not have; the channel stays "
                  "black"}));
    // Six warnings but three placeholders: the microphone and the missing song fall back to the
    // music, and the absent buffer leaves its channel empty. A file that is no picture gets ".png"
    // after its full name, so clip.webm becomes clip.webm.png.
    EXPECT_EQ(result.placeholders,
              (std::vector<std::string>{"media/webcam.png", "media/" + volume + ".png", "media/clip.webm.png"}));

    const std::optional<PassList> list = PassList::read(folder);
    ASSERT_TRUE(list);
    // Index 0 is the buffer and 1 the image, the reverse of their order in the project.
    const auto &buffer = list->passes()[0].channels;
    EXPECT_EQ(buffer[0].name, "media/webcam.png");
    EXPECT_EQ(buffer[1].kind, Kind::Music);
    EXPECT_EQ(buffer[3].kind, Kind::Music);
    const auto &image = list->passes()[1].channels;
    EXPECT_EQ(image[0].kind, Kind::Music);
    EXPECT_EQ(image[1].kind, Kind::Music);
    EXPECT_EQ(image[2].kind, Kind::Image);
    EXPECT_EQ(image[2].name, "media/clip.webm.png");
    EXPECT_EQ(image[3].kind, Kind::None);

    // With music the production's length is the music's.
    const QSettings settings(QString::fromStdString((folder / "production.ini").string()), QSettings::IniFormat);
    // The key must be absent, not 0, in contrast to the 60 that a production without music gets.
    EXPECT_FALSE(settings.contains("length"));
    EXPECT_EQ(settings.value("placeholders").toStringList().size(), 3);
}

// Each title goes through the import into production.ini and back out through Production, so the
// test holds writer and reader to each other and does not depend on how the file escapes its text.
TEST(ShadertoyImportTest, TitleReadsBackAsWritten)
{
    struct Case
    {
        QString name;
        QString author;
        std::string title;
    };
    // The rows hold what an INI file can garble: a comma, which QSettings takes as a list
    // separator, a semicolon, quotes, a backslash, a leading "@", which QSettings uses to mark
    // typed values, and letters outside ASCII. A line break becomes a space. An empty author drops
    // the " by " part, and an empty name drops the whole title, even with an author given.
    const Case cases[] = {
        {"Seascape", "TDM", "Seascape by TDM"},
        {"Rain, wind; night", "a", "Rain, wind; night by a"},
        {"\"Quoted\" \\ slanted", "b", "\"Quoted\" \\ slanted by b"},
        {"@Variant(x)", "c", "@Variant(x) by c"},
        {"Étoile filante", "Iñigo", "Étoile filante by Iñigo"},
        {"Two\nlines", "d", "Two lines by d"},
        {"Nobody's", "", "Nobody's"},
        // No name: the folder's, as for any production without a title.
        {"", "e", "untitled"},
    };
    int row = 0;
    for (const Case &c : cases) {
        // The folder is called "untitled" because the last row, which has no name, must get its
        // title from it.
        const fs::path folder = freshFolder("title" + std::to_string(row)) / "untitled";
        // The row number goes up only after both names have used it, so row 0 has the folder
        // title0 and the project title0.json.
        ShadertoyImport::write(jsonFile("title" + std::to_string(row++) + ".json", imageReading({}, c.name, c.author)),
                               folder);
        EXPECT_EQ(Production(folder).title(), c.title) << c.name.toStdString();
    }
}

TEST(ShadertoyImportTest, FailuresLeaveNothingBehind)
{
    // The first pass is a valid image, so the refusal can only come from the cube map pass after
    // it.
    const QJsonObject cubePass{
        {"renderpass", QJsonArray{imageReading({})["renderpass"].toArray()[0],
                                  QJsonObject{{"type", "cubemap"}, {"name", "Cube A"}, {"code", "x"}}}}};
    struct Case
    {
        const char *name;
        fs::path json;
        // A part of the message is enough, as it is looked up with find(); some rows give only the
        // path or the opening words. The media folder comes last with a default, so rows that need
        // none can leave it out.
        std::string failure;
        std::optional<fs::path> media = std::nullopt;
    };
    const fs::path cubemap = Fixtures / "cubemap.json";
    // A plain name of any length, but for the one character that makes it none.
    const std::string longName = "/media/a/" + std::string(30'000'000, 'a') + "!.png";
    // The jsonFile() calls run while the array is built, so all the projects are on disk before
    // the first import. The last row uses a project that other tests import successfully, which
    // leaves the absent media folder as the only cause of failure.
    const Case cases[] = {
        {"CubeMapInput", cubemap,
         cubemap.string() + ": Image, channel 2 reads a cube map (/media/a/"
                            "0681c014f6c88c356cf9c0394ffe015acc94ec1474924855f45d22c3e70b5785.png): cube maps are not "
                            "supported, so the project cannot be imported"},
        {"CubeMapPass", jsonFile("cube.json", cubePass), "Cube A draws a cube map: cube maps are not supported"},
        {"NoPlainName", jsonFile("dots.json", imageReading({input(0, "texture", "/media/a/..")})),
         "Image, channel 0: the file \"/media/a/..\" does not end in a plain file name"},
        {"NameWithSpace", jsonFile("space.json", imageReading({input(1, "texture", "/media/a/my picture.png")})),
         "Image, channel 1: the file \"/media/a/my picture.png\" does not end in a plain file name"},
        {"HiddenName", jsonFile("hidden.json", imageReading({input(0, "texture", "/media/a/.noise.png")})),
         "Image, channel 0: the file \"/media/a/.noise.png\" does not end in a plain file name"},
        {"DashFirst", jsonFile("dash.json", imageReading({input(0, "texture", "/media/a/-noise.png")})),
         "Image, channel 0: the file \"/media/a/-noise.png\" does not end in a plain file name"},
        {"EndsInAFolder", jsonFile("folder.json", imageReading({input(0, "texture", "/media/a/")})),
         "Image, channel 0: the file \"/media/a/\" does not end in a plain file name"},
        {"LongName", jsonFile("long.json", imageReading({input(0, "texture", QString::fromStdString(longName))})),
         "Image, channel 0: the file \"" + longName + "\" does not end in a plain file name"},
        {"CutJson", Fixtures / "cut.json", (Fixtures / "cut.json").string() + ":10:21: unterminated string"},
        {"NotShadertoy", Fixtures / "not_shadertoy.json", "is not a Shadertoy project"},
        {"NoJson", Fixtures / "absent.json", (Fixtures / "absent.json").string()},
        {"NoMediaFolder", Fixtures / "api_numeric_ids.json", "The media folder", Fixtures / "absent"},
    };
    for (const Case &c : cases) {
        const fs::path parent = freshFolder(std::string("failure-") + c.name);
        // Folders above the target that the import would make go again too.
        const fs::path folder = parent / "new" / "deeper" / "production";
        // Neither "new" nor "deeper" exists beforehand, so the parent is empty again only if the
        // import removes every level it made, not just the production folder.
        const std::string failure = failureOf(c.json, folder, c.media);
        EXPECT_NE(failure.find(c.failure), std::string::npos) << c.name << ": " << failure;
        // The text after << is evaluated only when the check fails. The parent then holds at least
        // one entry, so dereferencing the iterator is valid.
        EXPECT_TRUE(fs::is_empty(parent)) << c.name << " left " << fs::directory_iterator(parent)->path();
    }
}

// Goes through the targets that already exist: a folder with files and a plain file, both refused
// and unchanged, then an empty folder, which is accepted. They share one parent, so the counts of
// its entries grow along the way.
TEST(ShadertoyImportTest, AFolderThatHoldsAnythingIsLeftAsItWas)
{
    const fs::path parent = freshFolder("existing");
    const fs::path folder = parent / "mine";
    writeFile(folder / "graphics.frag", "my own shader");
    writeFile(folder / ".hidden/notes", "mine too");
    // The snapshot holds names and bytes, so a file added, removed or rewritten by the refused
    // import would show in the comparison below.
    const auto before = contents(folder);
    const std::string failure = failureOf(Fixtures / "api_numeric_ids.json", folder);
    EXPECT_EQ(failure, "The folder \"" + folder.string() + "\" exists and is not empty: an import needs a new or empty folder");
    EXPECT_EQ(contents(folder), before);
    // Only "mine" is there at this point; the plain file is written after this count.
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);

    writeFile(parent / "file", "a file");
    EXPECT_NE(failureOf(Fixtures / "api_numeric_ids.json", parent / "file").find("exists and is not a folder"),
              std::string::npos);
    EXPECT_EQ(readTextFile(parent / "file"), "a file");

    // An empty folder is taken, as a new one would be; a trailing slash names it too.
    fs::create_directory(parent / "empty");
    // A path that ends in a slash has an empty filename(), so an import that built the name of a
    // neighbouring folder from it unchanged would get the wrong one.
    ShadertoyImport::write(Fixtures / "api_numeric_ids.json", (parent / "empty").string() + "/", mediaFolder());
    EXPECT_TRUE(PassList::read(parent / "empty"));
    // The three entries are "mine", "file" and "empty"; a fourth would be something the last
    // import left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 3);
}

} // namespace
