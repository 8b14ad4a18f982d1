// A project saved from Shadertoy as JSON. A file the reader takes has its image pass, at
// most one of each pass Shadertoy has once, code in every pass, inputs on channels 0 to 3
// in order, and buffers 0 to 3; the passes a frame runs are the buffers A to D, then the
// image. A file it refuses is a std::runtime_error naming the file.

#include "shadertoy/shadertoyproject.h"
#include "scratchfolder.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<ShadertoyProject> read;
    try {
        read = ShadertoyProject::parse(json, "shader.json");
    } catch (const std::runtime_error &error) {
        FUZZ_ASSERT(std::string(error.what()).starts_with("shader.json"));
        return 0;
    }
    const ShadertoyProject &project = *read;
    FUZZ_ASSERT(project.image().kind == ShadertoyProject::PassKind::Image);
    int images = 0;
    for (const ShadertoyProject::Pass &pass : project.passes()) {
        FUZZ_ASSERT(!pass.name().empty());
        images += pass.kind == ShadertoyProject::PassKind::Image;
        if (pass.kind == ShadertoyProject::PassKind::Buffer) {
            FUZZ_ASSERT(pass.buffer >= 0 && pass.buffer < ShadertoyProject::BufferCount);
            FUZZ_ASSERT(project.buffer(pass.buffer) == &pass);
        }
        int previous = -1;
        for (const ShadertoyProject::Input &input : pass.inputs) {
            FUZZ_ASSERT(input.channel > previous && input.channel < ShadertoyProject::ChannelCount);
            previous = input.channel;
            if (input.buffer)
                FUZZ_ASSERT(*input.buffer >= 0 && *input.buffer < ShadertoyProject::BufferCount);
        }
    }
    FUZZ_ASSERT(images == 1);
    const std::vector<const ShadertoyProject::Pass *> frame = project.framePasses();
    FUZZ_ASSERT(!frame.empty() && frame.back() == &project.image());
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        FUZZ_ASSERT(frame[i]->kind == ShadertoyProject::PassKind::Buffer);
        FUZZ_ASSERT(i == 0 || frame[i - 1]->buffer < frame[i]->buffer);
    }
    return 0;
}
