#pragma once

#include <QTemporaryDir>

#include <filesystem>

// A throw-away production for the benchmarks: the project's icon, images and font, a
// trivial two-pass shader and a tone as the music, in a temporary resource directory
// that the program's code is pointed at.
class BenchProduction
{
public:
    static constexpr const char *TrivialShader = R"(#version 130
uniform float iTime;
uniform vec2 iResolution;
uniform int iPass;
uniform sampler2D iChannel1;
void main() {
    if (iPass == 1)
        gl_FragColor = vec4(gl_FragCoord.xy / iResolution, fract(iTime), 1.0);
    else
        gl_FragColor = texture(iChannel1, gl_FragCoord.xy / iResolution);
})";

    // Throws std::runtime_error when ffmpeg cannot make the tone.
    explicit BenchProduction(double musicSeconds = 30.0);

    std::filesystem::path folder() const { return _folder.path().toStdString(); }

private:
    QTemporaryDir _folder;
};
