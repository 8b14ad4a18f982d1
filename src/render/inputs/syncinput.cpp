#include "render/inputs/syncinput.h"

#include "render/inputs/uniformranges.h"
#include "render/shaderprogram.h"
#include "sync/syncstore.h"

#include <algorithm>
#include <array>

namespace {

// The components of a type a track can feed; 0 for any other.
int componentsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    default: return 0;
    }
}

// The track a uniform reads. GL names a struct's members STRUCT.MEMBER; the sync editor
// groups tracks by the text before a colon, so Cam.pos reads the group Cam's track pos.
std::string trackOf(const std::string &uniform)
{
    std::string track = uniform;
    if (const auto dot = track.find('.'); dot != std::string::npos)
        track[dot] = ':';
    return track;
}

} // namespace

SyncInput::SyncInput(SyncStore *store) : _store(store) {}

void SyncInput::beginBinding(int count)
{
    _slots.assign(std::size_t(count), {});
    _tracks.clear();
    _handles.clear();
    _ranges.clear();
}

void SyncInput::bind(const ShaderProgram &program, const ShaderSlot &slot)
{
    std::vector<Bound> &uniforms = _slots[std::size_t(slot.index)];
    _ranges.merge(UniformRanges::read(program.source()));
    for (const auto &active : program.activeUniforms()) {
        // The inputs' names are built in only where the program's dialect has them.
        if (slot.dialect->isBuiltIn(active.name))
            continue;
        const GLint location = program.location(active.name.c_str());
        // Members of uniform blocks have no location of their own.
        if (location == -1)
            continue;
        // A struct's members come one by one, named for the struct; arrays, of values or of
        // structs, have no track names.
        const int components = componentsOf(active.type);
        if (components == 0 || active.size != 1 || active.name.find('[') != std::string::npos)
            program.throwType(active.name, "float, vec2, vec3 or vec4, or a struct of them (a sync track's value)");
        const std::string track = trackOf(active.name);
        Bound bound{location, components, {}};
        if (components == 1) {
            bound.values[0] = _trackIndex(track);
        } else {
            static constexpr std::array<const char *, 4> Suffixes{".x", ".y", ".z", ".w"};
            for (int c = 0; c < components; ++c)
                bound.values[std::size_t(c)] = _trackIndex(track + Suffixes[std::size_t(c)]);
        }
        uniforms.push_back(bound);
    }
}

void SyncInput::endBinding()
{
    // Until the first time is set, every value is 0, as in a program just linked.
    _values.assign(_tracks.size(), 0.0f);
    _handles.clear();
    if (_store)
        _handles = _store->use(_tracks, _ranges);
}

std::size_t SyncInput::_trackIndex(const std::string &track)
{
    const auto found = std::find(_tracks.begin(), _tracks.end(), track);
    if (found != _tracks.end())
        return std::size_t(found - _tracks.begin());
    _tracks.push_back(track);
    return _tracks.size() - 1;
}

void SyncInput::setTime(double seconds)
{
    if (!_store || _handles.empty())
        return;
    _store->valuesAt(_handles, seconds, _values);
}

void SyncInput::use(int slot, Pass /*pass*/, int /*frame*/)
{
    for (const Bound &uniform : _slots[std::size_t(slot)]) {
        // Another pass may have met some of the components' tracks first: their values
        // need not lie side by side.
        std::array<float, 4> value{};
        for (int c = 0; c < uniform.components; ++c)
            value[std::size_t(c)] = _values[uniform.values[std::size_t(c)]];
        switch (uniform.components) {
        case 1: glUniform1fv(uniform.location, 1, value.data()); break;
        case 2: glUniform2fv(uniform.location, 1, value.data()); break;
        case 3: glUniform3fv(uniform.location, 1, value.data()); break;
        case 4: glUniform4fv(uniform.location, 1, value.data()); break;
        }
    }
}
