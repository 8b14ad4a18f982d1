#pragma once

// The check before the party: everything a run needs from the production's files, tried
// the way a run uses it, with no window and no display.

#include <memory>
#include <ostream>
#include <string>

class SyncStore;
class Track;

// Tries the current production (Production::current()): decodes the music and measures it
// (without music, reads the length its own clock runs), reads production.ini and
// sync.rocket where they exist, builds the shader, loads the images, binds the shader's
// uniforms, and draws the precalculation and one frame at 1920x1080 off-screen. Each check prints one line: "ok", "FAIL" or "skip" (a check that
// needs one that failed), its name, and what it found or why it failed, naming the file
// and, where there is one, the line. A last line sums them up, the failed and the skipped
// apart: "1 of 7 checks failed, 2 skipped: ...".
//
// Runs on the calling thread, which must have no OpenGL context current; it makes its own
// and opens SDL's audio only to measure the music (the caller picks the driver).
class ProductionCheck
{
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;

    explicit ProductionCheck(std::ostream &out);
    ~ProductionCheck();

    // Every check, in order; true when all passed (none failed and none was skipped).
    bool run();

private:
    enum class Outcome { Passed, Failed, Skipped };

    void _report(Outcome outcome, const std::string &check, const std::string &detail);
    void _checkMusic();
    void _checkTempo();
    void _checkSync();
    // The shader on its own, then the picture: images, interface, frame.
    void _checkShader();
    void _checkPicture();

    std::ostream &_out;
    std::unique_ptr<Track> _track;
    std::shared_ptr<SyncStore> _sync;
    bool _shaderBuilt = false;
    int _checks = 0;
    int _failures = 0;
    int _skips = 0;
};
