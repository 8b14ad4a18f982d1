/*
 * Turns a pass list into programs, targets and channel bindings, and sets them up around each
 * draw. _programs is indexed by program and _targets by pass; a null target stands for the
 * picture, which goes to the final framebuffer. After construction come build(), then bindings()
 * and bindChannels(), then for each pass drawn beginPass(), the caller's draw and endPass().
 * takeTargets() moves the targets out at the end.
 */
#include "render/passchain.h"

#include "render/glerrors.h"

#include <algorithm>
#include <stdexcept>

PassChain::PassChain(const PassList &list, const std::filesystem::path &folder, Resolution output,
                     GLuint finalFramebuffer, const ShaderInputs &inputs, std::unique_ptr<ShaderProgram> built,
                     std::vector<std::unique_ptr<PassTarget>> reusable)
    : _passes(list.passes())
    , _kind(list.channels())
    , _reportedNames(list.reportedNames())
    , _readsPreviousFrames(list.readsPreviousFrames())
    , _history(list.history())
    , _output(output)
    , _finalFramebuffer(finalFramebuffer)
{
    const int count = int(_passes.size());
    _programs.resize(std::size_t(list.programCount()));
    // Filling place 0 first makes the loop below keep this program, and _prebuilt makes build()
    // start at 1.
    if (built) {
        _programs[0] = std::move(built);
        _prebuilt = true;
    }
    for (int i = 0; i < count; ++i) {
        const PassList::Pass &pass = _passes[std::size_t(i)];
        // Found by name, so passes with the same name report to the same place.
        const auto place = std::find(_reportedNames.begin(), _reportedNames.end(), pass.name);
        _reportedAs.push_back(int(place - _reportedNames.begin()));
        // The picture is shown opaque; the others' alpha is read as it was written.
        std::unique_ptr<ShaderProgram> &program = _programs[std::size_t(pass.program)];
        // Passes may share a program: the first to name it creates it, with the alpha handling
        // that pass needs, and later ones find it here.
        if (!program)
            program = std::make_unique<ShaderProgram>(folder / pass.shader, folder,
                                                      i + 1 == count ? ShaderSource::Alpha::Opaque
                                                                     : ShaderSource::Alpha::Kept);
    }

    // The last pass draws the picture, and no channel reads it: it has no target. A target
    // of the last load that has the shape a pass asks for serves again, cleared to 0; the
    // others go before any is made, so that two sets never take memory at once, and a
    // reload that keeps the targets' shapes makes and frees no texture at all.
    _targets.resize(std::size_t(count));
    const auto shape = [&](int i) {
        const PassList::Pass &pass = _passes[std::size_t(i)];
        return PassTarget::Shape{pass.size.of(output), pass.format, list.keepsTwoPictures(i), list.readWithMipmaps(i)};
    };
    for (int i = 0; i + 1 < count; ++i) {
        // A target already taken leaves a null pointer in reusable, so the null test comes before
        // shape() and no target serves two passes.
        const auto fits = std::find_if(reusable.begin(), reusable.end(), [&](const std::unique_ptr<PassTarget> &target) {
            return target && target->shape() == shape(i);
        });
        if (fits == reusable.end())
            continue;
        _targets[std::size_t(i)] = std::move(*fits);
        _targets[std::size_t(i)]->clear();
    }
    reusable.clear();
    for (int i = 0; i + 1 < count; ++i) {
        if (_targets[std::size_t(i)])
            continue;
        const PassList::Pass &pass = _passes[std::size_t(i)];
        try {
            _targets[std::size_t(i)] = std::make_unique<PassTarget>(shape(i));
        } catch (const std::runtime_error &error) {
            // Puts the pass's line and name before the target's own message, since the target
            // knows neither.
            throw std::runtime_error(std::string(PassList::FileName) + ":" + std::to_string(pass.line) +
                                     ": the pass \"" + pass.name + "\": " + error.what());
        }
    }

    // Plain pointers, one for each pass with null for the last, so the positions match the pass
    // indices. _targets keeps ownership, and since _channels is declared after it, the binder is
    // destroyed first.
    std::vector<const PassTarget *> targets;
    for (const auto &target : _targets)
        targets.push_back(target.get());
    _channels = std::make_unique<ChannelBinder>(list, folder, std::move(targets), inputs);
}

bool PassChain::build()
{
    _failed = -1;
    _built = 0;
    if (_prebuilt) {
        _built = 1;
        // The program handed in was built elsewhere, so its stored error is checked in place of a
        // second build.
        if (_programs[0]->error()) {
            _failed = 0;
            return false;
        }
    }
    for (; _built < programCount(); ++_built) {
        if (!_programs[std::size_t(_built)]->build()) {
            _failed = _built;
            // Counts the failed program as well, so filesRead() includes its files. With three
            // programs of which the second fails, _failed is 1 and _built is 2.
            ++_built;
            return false;
        }
    }
    _failed = _passes.back().program;
    return true;
}

std::vector<ShaderInputs::Binding> PassChain::bindings() const
{
    std::vector<ShaderInputs::Binding> bindings;
    for (int p = 0; p < programCount(); ++p) {
        // The passes that share a program have the same size and channels: its first says.
        std::size_t i = 0;
        // There is no end check: the search relies on every program index being used by some pass.
        while (_passes[i].program != p)
            ++i;
        ShaderSlot slot;
        slot.index = p;
        slot.dialect = _kind == PassList::Channels::Shadertoy ? &ShaderDialects::shadertoy() : &ShaderDialects::production();
        slot.resolution = _targets[i] ? _targets[i]->size() : _output;
        // Points into _passes, so the bindings must not outlive this chain.
        slot.channels = &_passes[i].channels;
        bindings.emplace_back(_programs[std::size_t(p)].get(), slot);
    }
    return bindings;
}

void PassChain::bindChannels() const
{
    takeGlErrors();
    _channels->writeUniforms(_programs);
}

std::vector<std::filesystem::path> PassChain::filesRead() const
{
    std::vector<std::filesystem::path> files;
    // Stops at _built, leaving out programs that build() has not reached; a file shared by several
    // programs is listed once, where first met.
    for (int i = 0; i < _built; ++i)
        for (const std::filesystem::path &file : _programs[std::size_t(i)]->filesRead())
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
    return files;
}

void PassChain::beginPass(int pass) const
{
    const PassTarget *target = _targets[std::size_t(pass)].get();
    if (target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target->drawFramebuffer());
        glViewport(0, 0, target->size().first, target->size().second);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, _finalFramebuffer);
        glViewport(0, 0, _output.first, _output.second);
    }
    glUseProgram(_programs[std::size_t(programOf(pass))]->program());
    _channels->bind(pass);
}

void PassChain::endPass(int pass)
{
    _channels->unbind();
    // Until drawn() runs, channels still get the target's earlier picture, so a pass reading
    // itself sees the previous frame while it draws.
    if (PassTarget *target = _targets[std::size_t(pass)].get())
        target->drawn();
}

std::vector<std::unique_ptr<PassTarget>> PassChain::takeTargets()
{
    std::vector<std::unique_ptr<PassTarget>> targets;
    // The moved pointers leave nulls behind in _targets, so target() then returns null and
    // targetBytes() 0.
    for (std::unique_ptr<PassTarget> &target : _targets)
        if (target)
            targets.push_back(std::move(target));
    return targets;
}

void PassChain::clearHistory()
{
    // A pass that runs once is skipped because it would not draw its picture again after a clear.
    for (std::size_t i = 0; i < _targets.size(); ++i)
        if (_targets[i] && _targets[i]->keepsPreviousFrame() && !_passes[i].once)
            _targets[i]->clear();
}

std::size_t PassChain::targetBytes() const
{
    std::size_t bytes = 0;
    for (const auto &target : _targets)
        if (target)
            bytes += target->bytes();
    return bytes;
}
