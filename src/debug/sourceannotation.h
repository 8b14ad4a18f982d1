#pragma once

#include <map>
#include <string>

// Puts the shader's own lines into its compiler log, for the error screen: each log line
// that names a line of a source (a file's "NAME:LINE:COL: error: ..." or "NAME:LINE: ...",
// as ShaderSource names them, Mesa's "0:LINE(COL): error: ...", and the "0(LINE) : error
// ..." and "ERROR: 0:LINE: ..." forms of other drivers) is followed by that source line
// and, where the log gives a column, a caret under it:
//
//     lib/noise.glsl:3:22: error: `notDeclared' undeclared
//         3 |     gl_FragColor = vec4(notDeclared);
//           |                         ^
//
// Other log lines stay as they are. Tabs of the quoted lines become spaces, so the caret
// stands under its character in a monospaced font.
class SourceAnnotation
{
public:
    static constexpr int TabWidth = 4;

    // sources: each file's text by its name in the log, or a source string's by its number.
    static std::string annotate(const std::string &log, const std::map<std::string, std::string> &sources);
    // A single text as source string 0.
    static std::string annotate(const std::string &log, const std::string &source);
};
