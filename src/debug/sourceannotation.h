#pragma once

#include <string>

// Puts the shader's own lines into its compiler log, for the error screen: each log line
// that names a line of the source (Mesa's "0:LINE(COL): error: ...", and the
// "0(LINE) : error ..." and "ERROR: 0:LINE: ..." forms of other drivers) is followed by
// that source line and, where the log gives a column, a caret under it:
//
//     0:3(22): error: `notDeclared' undeclared
//         3 |     gl_FragColor = vec4(notDeclared);
//           |                         ^
//
// Other log lines stay as they are. Tabs of the quoted lines become spaces, so the caret
// stands under its character in a monospaced font.
class SourceAnnotation
{
public:
    static constexpr int TabWidth = 4;

    static std::string annotate(const std::string &log, const std::string &source);
};
