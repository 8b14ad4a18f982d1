// A production's passes.ini. A text the reader takes declares passes whose channels name
// passes that exist and never the last one; its text() reads back as the same passes,
// and gives the same text again. A text it refuses is a std::runtime_error naming the
// file and the line.

#include "render/passlist.h"
#include "scratchfolder.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Passes are compared by position, so the same passes in another order count as different.
bool samePasses(const PassList &a, const PassList &b)
{
    // The equal sizes checked here are what make indexing b with a's index valid below.
    if (a.passes().size() != b.passes().size() || a.history() != b.history())
        return false;
    for (std::size_t i = 0; i < a.passes().size(); ++i) {
        const PassList::Pass &p = a.passes()[i];
        const PassList::Pass &q = b.passes()[i];
        if (p.name != q.name || p.shader != q.shader || !(p.size == q.size) || p.format != q.format || p.once != q.once)
            return false;
        for (int c = 0; c < PassList::ChannelCount; ++c) {
            const PassList::Channel &x = p.channels[std::size_t(c)];
            const PassList::Channel &y = q.channels[std::size_t(c)];
            if (x.kind != y.kind || x.name != y.name || x.pass != y.pass)
                return false;
            // A channel that reads nothing has no sampler to keep.
            if (x.kind != PassList::Channel::Kind::None && (x.filter != y.filter || x.wrap != y.wrap || x.flip != y.flip))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::filesystem::path folder = ScratchFolder::path() / "production";
    // The shaders and images the text names are made, so that it is read past their check.
    std::filesystem::remove_all(folder);
    // Starting from an empty folder keeps files made for an earlier input from changing how this
    // one is read.
    std::filesystem::create_directories(folder);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        // find() gives npos, larger than any position, for a missing word, so a line is skipped
        // only when neither word starts before the '='. In "shader = a.frag", 0 is below 7 and the
        // line is kept.
        if (equals == std::string::npos || (line.find("shader") > equals && line.find("channel") > equals))
            continue;
        std::string value = line.substr(equals + 1);
        // " image  a/../tex.png ; x" is cut at the ';', loses its outer blanks and the "image "
        // prefix, and becomes the name "tex.png".
        value = value.substr(0, value.find_first_of(";#\r"));
        value.erase(0, value.find_first_not_of(" \t"));
        if (value.starts_with("image "))
            value.erase(0, 6);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        const std::filesystem::path name = std::filesystem::path(value).lexically_normal();
        // Normalising first brings an escape to the front: "a/../../x" becomes "../x" and is
        // skipped, so files are made only under the folder.
        if (value.empty() || name.is_absolute() || name.empty() || *name.begin() == ".." || value.find('\0') != std::string::npos)
            continue;
        std::error_code ignored;
        std::filesystem::create_directories((folder / name).parent_path(), ignored);
        // A name that cannot be made is passed over silently; parse() then meets it as missing.
        if (!std::filesystem::exists(folder / name, ignored))
            std::ofstream(folder / name) << "void main() {}\n";
    }
    PassList passes;
    try {
        // Only std::runtime_error counts as a refusal; an exception of another type leaves the
        // function and ends the run.
        passes = PassList::parse(text, folder, "passes.ini");
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(std::string(error.what()).starts_with("passes.ini:"));
        return 0;
    }
    const int count = int(passes.passes().size());
    FUZZ_ASSERT(count > 0);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const PassList::Pass &pass = passes.passes()[std::size_t(i)];
        FUZZ_ASSERT(names.insert(pass.name).second);
        FUZZ_ASSERT(!pass.shader.empty());
        const Resolution target = pass.size.of({1920, 1080});
        FUZZ_ASSERT(target.first >= 1 && target.second >= 1);
        for (const PassList::Channel &channel : pass.channels) {
            if (channel.kind != PassList::Channel::Kind::Pass)
                continue;
            // With a single pass, count - 1 is 0, so no channel may read a pass at all.
            FUZZ_ASSERT(channel.pass >= 0 && channel.pass < count - 1);
            FUZZ_ASSERT(passes.passes()[std::size_t(channel.pass)].name == channel.name);
        }
        // The answers are dropped: these calls only have to return for every valid index.
        passes.keepsPreviousFrame(i);
        passes.keepsTwoPictures(i);
        passes.readWithMipmaps(i);
    }
    passes.readsPreviousFrames();

    const std::string written = passes.text();
    PassList back;
    try {
        // The same folder is used again because its files must still be there for the names to
        // resolve.
        back = PassList::parse(written, folder, "passes.ini");
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "the text of passes read does not read back: %s\n%s", error.what(), written.c_str());
        std::abort();
    }
    FUZZ_ASSERT(samePasses(passes, back));
    // This also covers what samePasses() passes over, such as the sampler of a channel that reads
    // nothing. The input itself is not compared, since its spacing and comments may differ.
    FUZZ_ASSERT(back.text() == written);
    return 0;
}
