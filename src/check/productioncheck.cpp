#include "check/productioncheck.h"

#include "common/errormessage.h"
#include "common/numbertext.h"
#include "common/production.h"
#include "music/musicsamples.h"
#include "music/track.h"
#include "render/frametiming.h"
#include "render/offscreencontext.h"
#include "render/pipeline.h"
#include "render/renderer.h"
#include "render/shaderprogram.h"
#include "sync/syncstore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

// The first line of a text: a check's report is one line, and a compiler's log says
// the first error first (the whole log is on standard output already).
std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// What a failed build says: the log's first line, which names the file and line of the
// error, or the program's own message where the log has none.
std::string buildFailure(const ShaderProgram &program)
{
    const std::string message = program.failureMessage();
    const std::size_t logStart = message.find('\n');
    if (logStart == std::string::npos)
        return message;
    const std::string line = firstLine(message.substr(logStart + 1));
    // A linker's log names no file: say whose it is.
    if (line.find(':') == std::string::npos || line.rfind("error", 0) == 0)
        return program.file().filename().string() + ": " + line;
    return line;
}

} // namespace

ProductionCheck::ProductionCheck(std::ostream &out) : _out(out) {}

ProductionCheck::~ProductionCheck() = default;

bool ProductionCheck::run()
{
    _checkMusic();
    _checkTempo();
    _checkSync();
    _checkShader();
    _checkPicture();
    const std::string of = " of " + std::to_string(_checks) + (_checks == 1 ? " check" : " checks");
    if (_failures == 0 && _skips == 0) {
        _out << "All " << _checks << " checks passed: the production is ready to run." << std::endl;
    } else if (_failures == 0) {
        _out << _skips << of << " skipped: the production was not tried whole." << std::endl;
    } else {
        _out << _failures << of << " failed";
        if (_skips > 0)
            _out << ", " << _skips << " skipped";
        _out << ": the production will not run as it is." << std::endl;
    }
    return _failures == 0 && _skips == 0;
}

void ProductionCheck::_report(Outcome outcome, const std::string &check, const std::string &detail)
{
    ++_checks;
    const char *word = "ok  ";
    if (outcome == Outcome::Failed) {
        ++_failures;
        word = "FAIL";
    } else if (outcome == Outcome::Skipped) {
        ++_skips;
        word = "skip";
    }
    std::string name = check;
    name.resize(std::max<std::size_t>(name.size(), 9), ' ');
    _out << word << "  " << name << "  " << detail << std::endl;
}

// The music as a run has it: the length the engine plays, which an export's frames
// follow, and the samples the spectrum and the waveform read. Without music, the length
// production.ini gives the production's own clock.
void ProductionCheck::_checkMusic()
{
    try {
        auto track = std::make_unique<Track>(false);
        const double seconds = track->duration();
        const auto samples = track->samples();
        const int minutes = int(seconds / 60.0);
        std::string length = std::to_string(minutes) + ":";
        const std::string rest = fixedDecimals(seconds - 60.0 * minutes, 2);
        length += (rest.size() < 5 ? "0" : "") + rest;
        const FrameTiming timing;
        const std::string frames = " (" + std::to_string(timing.frameCount(seconds)) + " frames at " +
                                   std::to_string(timing.rate()) + " per second)";
        if (track->isSilent())
            _report(Outcome::Passed, "music", "no music: the production runs silently for " + length +
                                                  " on its own clock" + frames);
        else
            _report(Outcome::Passed, "music", track->file().filename().string() + " plays for " + length + frames);
        _track = std::move(track);
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "music", errorMessage(error));
    }
}

void ProductionCheck::_checkTempo()
{
    const auto file = Production::current().file(Production::SettingsFile);
    try {
        const Tempo tempo = SyncStore::readTempo();
        const std::string values = fixedDecimals(tempo.beatsPerMinute, 1) + " bpm, " +
                                   std::to_string(tempo.rowsPerBeat) + (tempo.rowsPerBeat == 1 ? " row" : " rows") +
                                   " a beat";
        if (std::filesystem::exists(file))
            _report(Outcome::Passed, "tempo", file.filename().string() + ": " + values);
        else
            _report(Outcome::Passed, "tempo", "no " + file.filename().string() + ": the default " + values);
        _sync = std::make_shared<SyncStore>(SyncTracks(), tempo);
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "tempo", errorMessage(error));
    }
}

void ProductionCheck::_checkSync()
{
    const auto file = Production::current().file(Production::TracksFile);
    try {
        SyncTracks tracks = SyncStore::readTracks();
        if (std::filesystem::exists(file)) {
            std::size_t keys = 0;
            for (const SyncTrack &track : tracks.tracks())
                keys += track.keys().size();
            _report(Outcome::Passed, "sync",
                    file.filename().string() + ": " + std::to_string(tracks.tracks().size()) + " tracks, " +
                        std::to_string(keys) + " keys");
        } else {
            _report(Outcome::Passed, "sync",
                    "no " + file.filename().string() + ": the shader's own uniforms stay 0");
        }
        if (!_sync)
            _sync = std::make_shared<SyncStore>();
        _sync->setTracks(std::move(tracks));
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "sync", errorMessage(error));
    }
}

// The shader alone, as its compiler and linker take it: told apart from the checks of the
// picture, so that an image that does not load does not hide an error in the shader.
void ProductionCheck::_checkShader()
{
    try {
        const OffscreenContext context;
        ShaderProgram program(Renderer::shaderPath());
        _shaderBuilt = program.build();
        if (_shaderBuilt) {
            std::string detail = program.file().filename().string() + " builds";
            if (const std::size_t included = program.filesRead().size() - 1; included > 0)
                detail += " with " + std::to_string(included) + (included == 1 ? " included file" : " included files");
            if (program.isShadertoy())
                detail += " (a Shadertoy shader, drawn in one pass)";
            _report(Outcome::Passed, "shader", detail);
        }
        else
            _report(Outcome::Failed, "shader", buildFailure(program));
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "shader", errorMessage(error));
    }
}

void ProductionCheck::_checkPicture()
{
    std::unique_ptr<OffscreenContext> context;
    try {
        context = std::make_unique<OffscreenContext>();
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "images", errorMessage(error));
        _report(Outcome::Skipped, "interface", "needs an OpenGL context");
        _report(Outcome::Skipped, "frame", "needs an OpenGL context");
        return;
    }

    RenderSettings settings;
    settings.resolution = {Width, Height};
    settings.shader = Renderer::shaderPath();
    settings.track = _track.get();
    settings.sync = _sync.get();
    settings.offscreenFinal = true;
    std::unique_ptr<Pipeline> pipeline;
    try {
        pipeline = std::make_unique<Pipeline>(settings);
        _report(Outcome::Passed, "images", "the textures load");
    } catch (const std::exception &error) {
        _report(Outcome::Failed, "images", errorMessage(error));
        _report(Outcome::Skipped, "interface", "needs the images");
        _report(Outcome::Skipped, "frame", "needs the images");
        return;
    }

    // Its log is on standard output already.
    if (!_shaderBuilt) {
        _report(Outcome::Skipped, "interface", "needs a shader that builds");
        _report(Outcome::Skipped, "frame", "needs a shader that builds");
        return;
    }
    try {
        if (!pipeline->load()) {
            _report(Outcome::Skipped, "interface", "needs a shader that builds");
            _report(Outcome::Skipped, "frame", "needs a shader that builds");
            return;
        }
    } catch (const std::exception &error) {
        // A shader that does not build says so in its own check; what throws after it
        // built is a uniform of the wrong type.
        if (pipeline->program().program() == 0) {
            _report(Outcome::Skipped, "interface", "needs a shader that can be read");
        } else {
            _report(Outcome::Failed, "interface", errorMessage(error));
        }
        _report(Outcome::Skipped, "frame", "needs the shader's interface");
        return;
    }
    const std::size_t tracks = _sync ? std::size_t(_sync->usedTracks().size()) : 0;
    _report(Outcome::Passed, "interface",
            "every uniform has the type the program writes; " + std::to_string(tracks) +
                (tracks == 1 ? " reads a sync track" : " read sync tracks"));

    const auto start = std::chrono::steady_clock::now();
    pipeline->precalc();
    pipeline->setTime(0.0);
    pipeline->draw(0);
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::ostringstream text;
        text << "drawing the precalculation and frame 0 at " << Width << "x" << Height << " left OpenGL error 0x"
             << std::hex << error;
        _report(Outcome::Failed, "frame", text.str());
        return;
    }
    _report(Outcome::Passed, "frame",
            "the precalculation and frame 0 at " + std::to_string(Width) + "x" + std::to_string(Height) +
                " drew in " + fixedDecimals(seconds, 2) + " s");
}
