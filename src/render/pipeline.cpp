#include "render/pipeline.h"

#include "render/passchain.h"
#include "render/passlist.h"
#include "render/passtimer.h"

#include <algorithm>
#include <cassert>

namespace {

std::filesystem::path folderOf(const RenderSettings &settings)
{
    return settings.folder.empty() ? settings.shader.parent_path() : settings.folder;
}

} // namespace

Pipeline::Pipeline(const RenderSettings &settings)
    : _settings(settings)
    , _folder(folderOf(settings))
    , _inputs(settings)
    , _program(settings.shader)
{
    _final.emplace(settings.resolution, settings.offscreenFinal);
    // Every pass draws at the run's resolution, whatever the window's size, until a
    // load says otherwise.
    glViewport(0, 0, settings.resolution.first, settings.resolution.second);
}

void Pipeline::resize(Resolution resolution, bool offscreenFinal)
{
    // What draws into the final target goes before it, and both sets never take memory at once.
    _chain.reset();
    _passes.reset();
    _final.reset();
    _settings.resolution = resolution;
    _settings.offscreenFinal = offscreenFinal;
    _final.emplace(resolution, offscreenFinal);
    glViewport(0, 0, resolution.first, resolution.second);
}

Pipeline::~Pipeline() = default;

bool Pipeline::load()
{
    _files = {_folder / PassList::FileName};
    // Read first: a fault in it leaves the last load's programs and targets as they were.
    std::optional<PassList> list = PassList::read(_folder);
    if (!list) {
        _chain.reset();
        if (!_passes)
            _passes = std::make_unique<FramePasses>(_settings.resolution, _final->framebuffer());
        const bool built = _program.build();
        _addFiles(_program.filesRead());
        if (!built)
            return false;
        ShaderSlot slot;
        slot.dialect = &_program.dialect();
        slot.resolution = _settings.resolution;
        // Shadertoy's music is on its first channel.
        slot.musicChannels = slot.isShadertoy() ? 1u : 0u;
        _inputs.bind({ShaderInputs::Binding(&_program, slot)});
        _setPassNames(fixedPassNames());
        return true;
    }

    // The targets of the last load go first, so that both sets never take memory at once.
    _chain.reset();
    _passes.reset();
    _chain = std::make_unique<PassChain>(*list, _folder, _settings.resolution, _final->framebuffer(), _inputs);
    const bool built = _chain->build();
    _addFiles(_chain->filesRead());
    if (!built)
        return false;
    _inputs.bind(_chain->bindings());
    _chain->bindChannels();
    std::vector<std::string> names;
    for (int i = 0; i < _chain->passCount(); ++i)
        names.push_back(_chain->name(i));
    _setPassNames(std::make_shared<const std::vector<std::string>>(std::move(names)));
    return true;
}

void Pipeline::_setPassNames(PassNames names)
{
    if (!_passNames || *_passNames != *names)
        _passNames = std::move(names);
    if (_timer)
        _timer->setPasses(_passNames);
}

void Pipeline::setTimer(PassTimer *timer)
{
    _timer = timer;
    if (_timer && _passNames)
        _timer->setPasses(_passNames);
}

void Pipeline::_addFiles(const std::vector<std::filesystem::path> &files)
{
    for (const std::filesystem::path &file : files)
        if (std::find(_files.begin(), _files.end(), file) == _files.end())
            _files.push_back(file);
}

const ShaderProgram &Pipeline::program() const
{
    if (_chain && _chain->failed() >= 0)
        return _chain->program(_chain->failed());
    return _program;
}

std::string Pipeline::source() const
{
    if (!_chain)
        return _program.source();
    std::string text;
    for (int i = 0; i < _chain->passCount(); ++i)
        text += _chain->program(i).source() + '\0';
    return text;
}

const FramePasses &Pipeline::passes() const
{
    assert(_passes && "the fixed passes exist only without passes.ini");
    return *_passes;
}

void Pipeline::precalc()
{
    if (_chain) {
        _drawChain(true, 0);
        glViewport(0, 0, _settings.resolution.first, _settings.resolution.second);
        return;
    }
    if (_program.isShadertoy())
        return;
    _drawPass(Pass::PrecalcColors, 0);
}

void Pipeline::draw(int frame)
{
    if (_chain) {
        _drawChain(false, frame);
        return;
    }
    if (!_program.isShadertoy())
        _drawPass(Pass::ThreeD, frame);
    _drawPass(Pass::Post, frame);
}

void Pipeline::clearHistory()
{
    if (_chain)
        _chain->clearHistory();
}

int Pipeline::historyStart(int first) const
{
    if (!readsPreviousFrames())
        return first;
    const std::optional<int> history = _chain->history();
    return history ? std::max(0, first - *history) : 0;
}

void Pipeline::redraw(int frame)
{
    if (!readsPreviousFrames())
        return draw(frame);
    const int last = _chain->passCount() - 1;
    _chain->beginPass(last);
    _inputs.use(last, Pass::Post, frame);
    FramePasses::cover();
    _chain->endPass(last);
}

void Pipeline::_drawPass(Pass pass, int frame)
{
    _passes->begin(pass);
    glUseProgram(_program.program());
    _inputs.use(0, pass, frame);
    if (_timer)
        _timer->beginPass(int(pass));
    FramePasses::cover();
    if (_timer)
        _timer->endPass();
}

void Pipeline::_drawChain(bool once, int frame)
{
    const int last = _chain->passCount() - 1;
    for (int index = 0; index <= last; ++index) {
        if (_chain->runsOnce(index) != once)
            continue;
        // What the shader sees as iPass: the fixed pass in whose place this one runs.
        const Pass runsAs = once ? Pass::PrecalcColors : index == last ? Pass::Post : Pass::ThreeD;
        _chain->beginPass(index);
        _inputs.use(index, runsAs, frame);
        if (_timer)
            _timer->beginPass(index);
        FramePasses::cover();
        if (_timer)
            _timer->endPass();
        _chain->endPass(index);
    }
}
