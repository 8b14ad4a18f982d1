#include "render/inputs/syncinput.h"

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

// Shadertoy's names are built in only where the wrapper declares them.
bool isBuiltIn(const std::string &name, bool shadertoy)
{
    const auto end = shadertoy ? UniformNames.end() : UniformNames.begin() + FirstShadertoyUniform;
    return name.starts_with("gl_") || std::find(UniformNames.begin(), end, name) != end;
}

} // namespace

SyncInput::SyncInput(SyncStore *store) : _store(store) {}

void SyncInput::bind(const ShaderProgram &program)
{
    _uniforms.clear();
    _tracks.clear();
    for (const auto &active : program.activeUniforms()) {
        if (isBuiltIn(active.name, program.isShadertoy()))
            continue;
        const GLint location = program.location(active.name.c_str());
        // Members of uniform blocks have no location of their own.
        if (location == -1)
            continue;
        const int components = componentsOf(active.type);
        if (components == 0 || active.size != 1 || active.name.find_first_of(".[") != std::string::npos)
            program.throwType(active.name, "float, vec2, vec3 or vec4 (a sync track's value)");
        _uniforms.push_back({location, components});
        if (components == 1) {
            _tracks.push_back(active.name);
        } else {
            static constexpr std::array<const char *, 4> Suffixes{".x", ".y", ".z", ".w"};
            for (int c = 0; c < components; ++c)
                _tracks.push_back(active.name + Suffixes[std::size_t(c)]);
        }
    }
    if (_store)
        _store->use(_tracks);
}

void SyncInput::setTime(double seconds)
{
    if (!_store || _uniforms.empty())
        return;
    _store->valuesAt(_tracks, seconds, _values);
    const float *value = _values.data();
    for (const Bound &uniform : _uniforms) {
        switch (uniform.components) {
        case 1: glUniform1fv(uniform.location, 1, value); break;
        case 2: glUniform2fv(uniform.location, 1, value); break;
        case 3: glUniform3fv(uniform.location, 1, value); break;
        case 4: glUniform4fv(uniform.location, 1, value); break;
        }
        value += uniform.components;
    }
}
