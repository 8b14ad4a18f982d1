#pragma once

#include "check/checkreport.h"
#include "render/passlist.h"

#include <filesystem>
#include <string>
#include <vector>

// The checks of a production that declares its passes in passes.ini, read already: the
// passes listed in the order they run, then each pass on its own, as a load makes it (its
// shader built, its channels bound, its target made at the check's output size), then the
// images its channels read, loaded as a run loads them. Each pass is tried apart from
// the others, so that one that fails does not hide a fault of the next; the picture that
// draws them together is the caller's check.
//
// The images stand apart from the passes that read them since one image may feed many
// channels; an image the import put in place of a Shadertoy medium it did not find (listed
// under production.ini's placeholders) is a warning for each channel that reads it, while
// it is still the import's flat grey: a real file put in its place ends the warning.
//
// Runs on the calling thread, which must have no OpenGL context current.
class PassesCheck
{
public:
    PassesCheck(CheckReport &report, PassList list, std::filesystem::path folder, Resolution output);

    // The name of a pass's check: "pass NAME".
    static std::string checkName(const PassList::Pass &pass);
    // The widest of the names of list's checks.
    static std::size_t nameWidth(const PassList &list);

    // A line per pass, in the order they run: its shader, size, format, when it runs and
    // what each channel reads.
    void listPasses();
    // A check per pass; true when every one passed.
    bool checkPasses();
    // The images check, then the placeholders' warnings; true when every image loads.
    bool checkImages();

private:
    std::string _describe(int pass) const;
    // What the channel that pass reader reads from pass fed holds when reader draws.
    std::string _readsFrom(int reader, int fed) const;
    void _checkPass(int pass);
    void _warnPlaceholders(const std::vector<std::string> &flat);

    CheckReport &_report;
    PassList _list;
    std::filesystem::path _folder;
    Resolution _output;
    bool _passed = true;
};
