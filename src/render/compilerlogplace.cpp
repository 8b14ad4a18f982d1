/*
 * Splits a log line into the text before a place, the place's numbers and the rest, trying Mesa's
 * form, then NVIDIA's, then AMD's. A digit right after the leading blanks rules out AMD's form,
 * and a number with no digits makes a form fail.
 */
#include "render/compilerlogplace.h"

#include "common/textscanner.h"

std::optional<CompilerLogPlace> CompilerLogPlace::find(const std::string &logLine)
{
    // Mesa's "0:3(12)" and NVIDIA's "0(3)" both begin with blanks and digits.
    TextScanner scan(logLine);
    const std::string lead(scan.readSpaces());
    const std::string source(scan.readDigits());
    if (!source.empty()) {
        const std::size_t afterSource = scan.position();
        if (scan.skip(':')) {
            const std::string line(scan.readDigits());
            if (!line.empty() && scan.skip('(')) {
                const std::string column(scan.readDigits());
                if (!column.empty() && scan.skip(')'))
                    return CompilerLogPlace{lead, source, line, column, std::string(scan.rest())};
            }
        }
        // The attempt at Mesa's form may have moved scan on, so this one starts again right after
        // the source number. "0(3): error" gives source "0", line "3" and rest ": error".
        TextScanner nvidia(std::string_view(logLine).substr(afterSource));
        if (nvidia.skip('(')) {
            const std::string line(nvidia.readDigits());
            if (!line.empty() && nvidia.skip(')'))
                return CompilerLogPlace{lead, source, line, std::nullopt, std::string(nvidia.rest())};
        }
        return std::nullopt;
    }
    // AMD's "ERROR: 0:3", the blanks around its colon part of the lead.
    if (!scan.skip("ERROR") && !scan.skip("WARNING"))
        return std::nullopt;
    scan.readSpaces();
    if (!scan.skip(':'))
        return std::nullopt;
    scan.readSpaces();
    // The lead is all that was read so far: "ERROR: " for "ERROR: 0:3".
    const std::string amdLead(scan.since(0));
    const std::string amdSource(scan.readDigits());
    if (amdSource.empty() || !scan.skip(':'))
        return std::nullopt;
    const std::string line(scan.readDigits());
    if (line.empty())
        return std::nullopt;
    return CompilerLogPlace{amdLead, amdSource, line, std::nullopt, std::string(scan.rest())};
}
