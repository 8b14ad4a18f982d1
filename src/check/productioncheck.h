#pragma once

// The check before the party: everything a run needs from the production's files, tried
// the way a run uses it, with no window and no display.

#include "check/checkreport.h"
#include "common/production.h"
#include "render/passlist.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class Pipeline;
class SyncStore;
class Track;

// Tries a production: decodes the music and measures it
// (without music, reads the length its own clock runs), reads production.ini and
// sync.rocket where they exist, builds the shader, loads the images, binds the shader's
// uniforms, and draws the precalculation and one frame at 1920x1080 off-screen. A
// production with passes.ini has, in place of the shader's check, one that reads
// passes.ini and lists its passes, then a check per pass (PassesCheck); its images are
// those passes.ini names. Each check prints one line (CheckReport), naming the file and,
// where there is one, the line.
//
// Runs on the calling thread, which must have no OpenGL context current; it makes its own
// and opens SDL's audio only to measure the music (the caller picks the driver).
class ProductionCheck
{
public:
    static constexpr int Width = 1920;
    static constexpr int Height = 1080;

    ProductionCheck(Production production, std::ostream &out);
    ~ProductionCheck();

    // Every check, in order; true when all passed (none failed and none was skipped).
    bool run();

private:
    using Outcome = CheckReport::Outcome;

    void _checkMusic();
    void _checkTempo();
    void _checkSync();
    // graphics.frag on its own, then the picture: images, interface, frame.
    void _checkShader();
    void _checkPicture();
    // passes.ini and each of its passes, then the picture: images, interface, frame.
    void _checkPasses();
    void _checkPassesPicture();
    void _skipPicture(const std::string &needs);
    // The precalculation and frame 0 of a pipeline loaded without fault.
    void _checkFrame(Pipeline &pipeline, const std::string &drawn);
    std::string _interfaceDetail(const std::string &uniforms) const;

    const Production _production;
    CheckReport _report;
    std::unique_ptr<Track> _track;
    std::shared_ptr<SyncStore> _sync;
    bool _shaderBuilt = false;
    // The images the shader reads, by their names in the folder: all of them until it has built.
    std::vector<std::string> _imagesRead;
    // The production's passes.ini, read before any check; a fault of it in _passesFault.
    bool _hasPasses = false;
    std::optional<PassList> _passes;
    std::string _passesFault;
};
