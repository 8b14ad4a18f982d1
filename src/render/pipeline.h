#pragma once

#include "render/finaltarget.h"
#include "render/passchain.h"
#include "render/framecost.h"
#include "render/rendersettings.h"
#include "render/shaderinputs.h"
#include "render/shaderprogram.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KeyboardState;
class MouseState;
class PassTimer;

// The production's picture as a loop draws it: its pass graph (passes.ini's, or the fixed
// graph of graphics.frag, FixedGraph) drawn by one PassChain: the passes that run once
// after each load, then every frame the others in order, the last into the final target.
// passes.ini is read at every load, so a production may gain it, lose it or change it
// between two.
//
// Made on the render thread with the context current, and destroyed there before it.
class Pipeline
{
public:
    // Makes the final target and the inputs' textures. Throws std::runtime_error naming a
    // final target the implementation cannot make.
    explicit Pipeline(const RenderSettings &settings);
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Reads passes.ini, builds the shaders anew from their files, makes the targets (each
    // cleared to 0) and binds the inputs' uniforms. False when a shader did not build (the
    // log in program().error() and on standard output). Throws std::runtime_error naming
    // the file when a shader cannot be read, "passes.ini:LINE: ..." for a fault of
    // passes.ini, or naming a uniform declared with another type or an image that cannot
    // be loaded.
    bool load();
    // The size every pass draws at (iResolution), and whether the picture goes to an
    // off-screen target, from now on: the targets and programs of the last load go, and
    // the next load() makes them at that size. The inputs (the keys and the pointer among
    // them) stay. Throws as the constructor does for a final target it cannot make.
    void resize(Resolution resolution, bool offscreenFinal);
    Resolution resolution() const { return _settings.resolution; }

    // The message for a load that failed: the file and the log's first lines.
    std::string failureMessage() const { return program().failureMessage(); }

    // The passes that run once (the precalculation), with the time last set (0.0 after a
    // load) and iFrame 0; none for a graphics.frag written for Shadertoy.
    void precalc();
    // The time the next passes show: the music's position, or the frame's time in an export.
    void setTime(double seconds) { _inputs.setTime(seconds); }
    // One frame: every pass that runs each frame, in order, the last into the final target.
    void draw(int frame);
    // Forgets the previous frames that passes read: each such target is 0 again, as after
    // a load. The precalculation's pictures stay.
    void clearHistory();
    // The frame to start drawing from, after a load or clearHistory(), so that frame
    // `first` shows what it shows in a run from frame 0: first itself unless a pass reads
    // a previous frame; else first less the frames of history passes.ini declares (not
    // below 0), or 0 when it declares none.
    int historyStart(int first) const;
    // The frames of history passes.ini declares its passes need; none for all of them.
    std::optional<int> history() const { return _chain ? _chain->history() : std::nullopt; }
    // Whether a pass reads a previous frame (then frames depend on those before them).
    bool readsPreviousFrames() const { return _chain && _chain->readsPreviousFrames(); }
    // The picture of the frame last drawn again, with its passes' pictures as they are:
    // only the pass that draws the picture runs, so passes that read their previous frames
    // do not move on (a paused run). The whole frame where no pass does.
    void redraw(int frame);

    // Times every pass from now on, until set to none; the timer is the caller's. It is
    // told the passes of each load that succeeds (passNames()) and times each on its own.
    void setTimer(PassTimer *timer);
    // The passes of the last load that succeeded, in the order they run: those of
    // passes.ini by their names, else graphics.frag's fixed ones (fixedPassNames(), by
    // Pass; a graphics.frag written for Shadertoy runs the post pass alone). Null before.
    // A load that finds the same names keeps the same list.
    const PassNames &passNames() const { return _passNames; }

    // The program whose build failed; after a load that succeeded the one that draws the
    // picture (graphics.frag's, or the last pass's).
    const ShaderProgram &program() const;
    // Every file of the last load: passes.ini (whether it exists or not, so that a new one
    // is seen), and each shader with the files it includes, as far as the load got.
    const std::vector<std::filesystem::path> &filesRead() const { return _files; }
    // The text of every program of the last load, to tell whether a reload changed them.
    std::string source() const;

    // The passes of the last load; null before one, or after a graphics.frag that did not build.
    const PassChain *chain() const { return _chain.get(); }
    GLuint finalFramebuffer() const { return _final->framebuffer(); }
    // The off-screen final target's picture, for a pass of the caller's after the last; 0
    // when the picture goes to the window.
    GLuint finalTexture() const { return _final->texture(); }

    // What the render window tells of its keys and pointer; the loops feed them.
    KeyboardState &keyboard() { return _inputs.keyboard(); }
    MouseState &mouse() { return _inputs.mouse(); }

private:
    // The chain's passes that run once, or those that run every frame, in order, each
    // timed on its own.
    void _drawChain(bool once, int frame);
    // The names of the load that just succeeded, told to the timer.
    void _setPassNames(PassNames names);
    void _addFiles(const std::vector<std::filesystem::path> &files);

    RenderSettings _settings;
    std::filesystem::path _folder;
    // Made again at each resize: a FinalTarget keeps its size.
    std::optional<FinalTarget> _final;
    ShaderInputs _inputs;
    std::unique_ptr<PassChain> _chain;
    // graphics.frag's program while no graph holds it: before the first load, and after
    // a build that failed (its kind, which shapes the graph, is not known then).
    std::unique_ptr<ShaderProgram> _shader;
    // The targets of the last chain while a load that failed left none: the next load's
    // chain takes them, so that a shader that does not build, then builds, makes no new one.
    std::vector<std::unique_ptr<PassTarget>> _spareTargets;
    std::vector<std::filesystem::path> _files;
    PassTimer *_timer = nullptr;
    PassNames _passNames;
};
