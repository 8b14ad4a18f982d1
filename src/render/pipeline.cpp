#include "render/pipeline.h"

#include "render/fixedgraph.h"
#include "render/passchain.h"
#include "render/passlist.h"
#include "render/passtimer.h"

#include <algorithm>

namespace {

// Without a folder of its own, a production lives where its shader does.
std::filesystem::path folderOf(const RenderSettings &settings)
{
    return settings.folder.empty() ? settings.shader.parent_path() : settings.folder;
}

// Draws one rectangle over the whole viewport with the program in use.
void cover()
{
    glRecti(-1, -1, 1, 1);
}

} // namespace

Pipeline::Pipeline(const RenderSettings &settings)
    : _settings(settings)
    , _folder(folderOf(settings))
    , _inputs(settings)
    , _shader(std::make_unique<ShaderProgram>(settings.shader))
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
    _spareTargets.clear();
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
    // The last load's chain goes first; its targets wait for the new chain, which takes
    // those of the shapes it needs and lets the others go before it makes any.
    if (_chain) {
        _spareTargets = _chain->takeTargets();
        _chain.reset();
    }
    std::unique_ptr<ShaderProgram> built;
    if (!list) {
        // graphics.frag's kind shapes its graph: it is built first, and only once.
        built = std::make_unique<ShaderProgram>(_settings.shader);
        const bool ok = built->build();
        _addFiles(built->filesRead());
        if (!ok) {
            _shader = std::move(built);
            return false;
        }
        list = FixedGraph::of(_settings.shader, built->isShadertoy());
    }
    _chain = std::make_unique<PassChain>(*list, _folder, _settings.resolution, _final->framebuffer(), _inputs,
                                         std::move(built), std::move(_spareTargets));
    _spareTargets.clear();
    const bool ok = _chain->build();
    _addFiles(_chain->filesRead());
    if (!ok)
        return false;
    _inputs.bind(_chain->bindings());
    _chain->bindChannels();
    const std::vector<std::string> &names = _chain->reportedNames();
    _setPassNames(names == *fixedPassNames() ? fixedPassNames()
                                             : std::make_shared<const std::vector<std::string>>(names));
    return true;
}

void Pipeline::_setPassNames(PassNames names)
{
    // Equal names keep the list already shared with the timer and past frames, so setPasses()
    // returns at once instead of waiting for the frames in flight.
    if (!_passNames || *_passNames != *names)
        _passNames = std::move(names);
    if (_timer)
        _timer->setPasses(_passNames);
}

void Pipeline::setTimer(PassTimer *timer)
{
    _timer = timer;
    // Before the first successful load there are no names, and setPasses() asserts that it gets
    // some; load() passes them on later.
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
    return *_shader;
}

std::string Pipeline::source() const
{
    if (!_chain)
        return _shader->source();
    if (_chain->programCount() == 1)
        return _chain->program(0).source();
    std::string text;
    for (int i = 0; i < _chain->programCount(); ++i)
        text += _chain->program(i).source() + '\0';
    return text;
}

void Pipeline::precalc()
{
    if (!_chain)
        return;
    _drawChain(true, 0);
    glViewport(0, 0, _settings.resolution.first, _settings.resolution.second);
}

void Pipeline::draw(int frame)
{
    if (_chain)
        _drawChain(false, frame);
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
    // With a history of 8, frame 20 starts from 12, and frame 5 from 0 rather than -3.
    return history ? std::max(0, first - *history) : 0;
}

void Pipeline::redraw(int frame)
{
    if (!readsPreviousFrames())
        return draw(frame);
    const int last = _chain->passCount() - 1;
    _chain->beginPass(last);
    _inputs.use(_chain->programOf(last), Pass::Post, frame);
    cover();
    _chain->endPass(last);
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
        _inputs.use(_chain->programOf(index), runsAs, frame);
        if (_timer)
            _timer->beginPass(_chain->reportedAs(index));
        cover();
        if (_timer)
            _timer->endPass();
        _chain->endPass(index);
    }
}
