/*
 * Checks a production stage by stage as a run would load it: music, tempo and sync, then either
 * the single shader and its picture or the passes of passes.ini. The order matters, since the
 * early stages leave the track and the sync store in members that the later ones hand to the
 * pipeline as plain pointers. A stage that fails reports it and lets the next go on; what cannot
 * be tried without it is reported as skipped. Every stage that needs OpenGL makes its own
 * offscreen context and drops it at its end, so that the next can make one.
 */
#include "check/productioncheck.h"

#include "check/buildfailure.h"
#include "check/passescheck.h"
#include "render/fixedgraph.h"
#include "common/errormessage.h"
#include "common/numbertext.h"
#include "common/production.h"
#include "music/musicsamples.h"
#include "music/track.h"
#include "render/frametiming.h"
#include "render/imagetexture.h"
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

// The report writes to out for as long as this object lives, so the stream must outlive it.
ProductionCheck::ProductionCheck(Production production, std::ostream &out)
    : _production(std::move(production))
    , _report(out)
{
}

ProductionCheck::~ProductionCheck() = default;

// True only when no check failed and none was skipped; warnings do not count against it.
bool ProductionCheck::run()
{
    // Read first, for the width of the names' column.
    try {
        // No value means a production without passes.ini, which is no fault; a file that cannot be
        // read throws.
        _passes = PassList::read(_production.folder());
        _hasPasses = _passes.has_value();
        if (_passes)
            _report.setNameWidth(PassesCheck::nameWidth(*_passes));
    } catch (const std::exception &fault) {
        // A broken passes.ini still counts as having passes. Otherwise the production would be
        // checked as a single shader and the fault never reported; _checkPasses prints the text
        // kept here.
        _hasPasses = true;
        _passesFault = errorMessage(fault);
    }

    // Music and sync come before anything is drawn, as the pipeline takes _track and _sync. Tempo
    // comes before sync, since it makes the store that the sync check fills.
    _checkMusic();
    _checkTempo();
    _checkSync();
    if (_hasPasses) {
        _checkPasses();
    } else {
        _checkShader();
        _checkPicture();
    }
    return _report.finish();
}

// The music as a run has it: the length the engine plays, which an export's frames
// follow, and the samples the spectrum and the waveform read. Without music, the length
// production.ini gives the production's own clock.
void ProductionCheck::_checkMusic()
{
    try {
        auto track = std::make_unique<Track>(_production, false);
        const double seconds = track->duration();
        const auto samples = track->samples();
        // Whole minutes are cut off and the rest is padded to two digits before the point: 125.5
        // seconds give 2 minutes and "5.50", four characters, so a "0" goes in front and the text
        // is "2:05.50".
        const int minutes = int(seconds / 60.0);
        std::string length = std::to_string(minutes) + ":";
        const std::string rest = fixedDecimals(seconds - 60.0 * minutes, 2);
        length += (rest.size() < 5 ? "0" : "") + rest;
        const FrameTiming timing;
        const std::string frames = " (" + std::to_string(timing.frameCount(seconds)) + " frames at " +
                                   std::to_string(timing.rate()) + " per second)";
        if (track->isSilent())
            _report.report(Outcome::Passed, "music",
                           "no music: the production runs silently for " + length + " on its own clock" + frames);
        else
            _report.report(Outcome::Passed, "music",
                           track->file().filename().string() + " plays for " + length + frames);
        // Moved only after the lines above have read it. If anything threw, _track stays empty and
        // the pipeline is given a null track.
        _track = std::move(track);
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "music", errorMessage(error));
    }
}

void ProductionCheck::_checkTempo()
{
    const auto file = _production.file(Production::SettingsFile);
    try {
        // The sync file's own tempo fills what production.ini leaves out; a broken sync
        // file is the sync check's to report.
        SyncTracks tracks;
        // A sync file that does not read leaves tracks empty, so the tempo then comes from
        // production.ini or the defaults and this check can still pass.
        try {
            tracks = SyncStore::readTracks(_production);
        } catch (const std::exception &) {
        }
        const Tempo tempo = SyncStore::readTempo(_production, tracks);
        const std::string values = fixedDecimals(tempo.beatsPerMinute, 1) + " bpm, " +
                                   std::to_string(tempo.rowsPerBeat) + (tempo.rowsPerBeat == 1 ? " row" : " rows") +
                                   " a beat";
        if (std::filesystem::exists(file))
            _report.report(Outcome::Passed, "tempo", file.filename().string() + ": " + values);
        else if (tracks.beatsPerMinute() || tracks.rowsPerBeat())
            _report.report(Outcome::Passed, "tempo", "no " + file.filename().string() + ": the sync file's " + values);
        else
            _report.report(Outcome::Passed, "tempo", "no " + file.filename().string() + ": the default " + values);
        // Made with the tempo but without tracks, which _checkSync puts in. If the tempo failed
        // there is no store yet, and _checkSync makes one.
        _sync = std::make_shared<SyncStore>(SyncTracks(), tempo);
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "tempo", errorMessage(error));
    }
}

void ProductionCheck::_checkSync()
{
    const auto file = _production.file(Production::TracksFile);
    try {
        SyncTracks tracks = SyncStore::readTracks(_production);
        // A missing sync file passes, as a production need not have one; only a file that does not
        // read fails.
        if (std::filesystem::exists(file)) {
            std::size_t keys = 0;
            for (const SyncTrack &track : tracks.tracks())
                keys += track.keys().size();
            const std::size_t count = tracks.tracks().size();
            _report.report(Outcome::Passed, "sync",
                           file.filename().string() + ": " + std::to_string(count) + (count == 1 ? " track, " : " tracks, ") +
                               std::to_string(keys) + (keys == 1 ? " key" : " keys"));
        } else {
            _report.report(Outcome::Passed, "sync", "no " + file.filename().string() + ": the shader's own uniforms stay 0");
        }
        // After a failed tempo check a store with its default tempo stands in, so that the picture
        // can still be tried with the tracks.
        if (!_sync)
            _sync = std::make_shared<SyncStore>();
        // Comes last because it moves the tracks away, after they were counted. When reading them
        // threw, this is not reached and the store keeps the empty tracks it was made with.
        _sync->setTracks(std::move(tracks));
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "sync", errorMessage(error));
    }
}

// The shader alone, as its compiler and linker take it: told apart from the checks of the
// picture, so that an image that does not load does not hide an error in the shader.
void ProductionCheck::_checkShader()
{
    try {
        // Declared before the program, so that it is destroyed after it: the program's OpenGL
        // objects need the context to be freed.
        const OffscreenContext context;
        ShaderProgram program(_production.shader());
        // The report names the first error; a log of hundreds of lines would bury it.
        program.setLogOnOutput(ShaderProgram::LogOnOutput::FirstErrors);
        _shaderBuilt = program.build();
        _imagesRead.clear();
        // A sampler the shader never uses has no location (below 0), so its image may be absent.
        // With a shader that did not build nothing can be asked, and every image is listed, so
        // that a missing one is still found.
        for (const FixedGraph::Image &image : FixedGraph::Images)
            if (!_shaderBuilt || program.location(image.sampler) >= 0)
                _imagesRead.push_back(image.file);
        if (_shaderBuilt) {
            std::string detail = program.file().filename().string() + " builds";
            // The shader's own file is among those read, so it is taken off the count.
            if (const std::size_t included = program.filesRead().size() - 1; included > 0)
                detail += " with " + std::to_string(included) + (included == 1 ? " included file" : " included files");
            if (program.isShadertoy())
                detail += " (a Shadertoy shader, drawn in one pass)";
            _report.report(Outcome::Passed, "shader", detail);
        }
        else
            _report.report(Outcome::Failed, "shader", buildFailure(program));
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "shader", errorMessage(error));
    }
}

void ProductionCheck::_checkPicture()
{
    std::unique_ptr<OffscreenContext> context;
    try {
        context = std::make_unique<OffscreenContext>();
    } catch (const std::exception &error) {
        // The images are the first to need the context, so they carry the reason and the two
        // checks after them are skipped.
        _report.report(Outcome::Failed, "images", errorMessage(error));
        _report.report(Outcome::Skipped, "interface", "needs an OpenGL context");
        _report.report(Outcome::Skipped, "frame", "needs an OpenGL context");
        return;
    }

    RenderSettings settings;
    settings.resolution = {Width, Height};
    settings.shader = _production.shader();
    settings.folder = _production.folder();
    // The track and the store stay owned by this object, which outlives the pipeline; either may
    // be null after a failed check.
    settings.track = _track.get();
    settings.sync = _sync.get();
    settings.offscreenFinal = true;
    std::unique_ptr<Pipeline> pipeline;
    try {
        // The images a shader does not read need not be there.
        for (const std::string &image : _imagesRead)
            ImageTexture(_production.checkedFile(image), TextureUnit::Greetings);
        pipeline = std::make_unique<Pipeline>(settings);
        _report.report(Outcome::Passed, "images",
                       _imagesRead.empty() ? "the shader reads none of the production's images" : "the textures load");
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "images", errorMessage(error));
        _report.report(Outcome::Skipped, "interface", "needs the images");
        _report.report(Outcome::Skipped, "frame", "needs the images");
        return;
    }

    // Its log is on standard output already.
    if (!_shaderBuilt) {
        _report.report(Outcome::Skipped, "interface", "needs a shader that builds");
        _report.report(Outcome::Skipped, "frame", "needs a shader that builds");
        return;
    }
    try {
        if (!pipeline->load()) {
            _report.report(Outcome::Skipped, "interface", "needs a shader that builds");
            _report.report(Outcome::Skipped, "frame", "needs a shader that builds");
            return;
        }
    } catch (const std::exception &error) {
        // A shader that does not build says so in its own check; what throws after it
        // built is a uniform of the wrong type.
        if (pipeline->program().program() == 0) {
            _report.report(Outcome::Skipped, "interface", "needs a shader that can be read");
        } else {
            _report.report(Outcome::Failed, "interface", errorMessage(error));
        }
        _report.report(Outcome::Skipped, "frame", "needs the shader's interface");
        return;
    }
    _report.report(Outcome::Passed, "interface", _interfaceDetail("every uniform has the type the program writes"));

    _checkFrame(*pipeline, "the precalculation and frame 0");
}

// Needs the pipeline loaded and its context current. The precalculation must come before the
// frame, as in a run, and its time is part of the seconds reported.
void ProductionCheck::_checkFrame(Pipeline &pipeline, const std::string &drawn)
{
    const auto start = std::chrono::steady_clock::now();
    pipeline.precalc();
    pipeline.setTime(0.0);
    pipeline.draw(0);
    // OpenGL only queues the drawing; without this wait the time would measure the calls and not
    // the work, and an error could be read too early to speak for a finished frame.
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An error flag stays set until it is read, so this can also show one raised before the last
    // draw. The size is written before the switch to hex and stays decimal; 1282 prints as 0x502.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::ostringstream text;
        text << "drawing " << drawn << " at " << Width << "x" << Height << " left OpenGL error 0x" << std::hex
             << error;
        _report.report(Outcome::Failed, "frame", text.str());
        return;
    }
    _report.report(Outcome::Passed, "frame",
                   drawn + " at " + std::to_string(Width) + "x" + std::to_string(Height) + " drew in " +
                       fixedDecimals(seconds, 2) + " s");
}

// Both callers ask after the pipeline has loaded. Without a store the count is 0.
std::string ProductionCheck::_interfaceDetail(const std::string &uniforms) const
{
    const std::size_t tracks = _sync ? std::size_t(_sync->usedTracks().size()) : 0;
    return uniforms + "; " + std::to_string(tracks) + (tracks == 1 ? " reads a sync track" : " read sync tracks");
}

// Without a passes.ini that reads, nothing of the passes can be tried; each pass that
// passed its own check is tried again in the chain that draws the picture.
void ProductionCheck::_checkPasses()
{
    if (!_passes) {
        _report.report(Outcome::Failed, "passes", _passesFault);
        _report.report(Outcome::Skipped, "images", std::string("needs ") + PassList::FileName);
        _skipPicture(std::string("needs ") + PassList::FileName);
        return;
    }
    const std::size_t count = _passes->passes().size();
    _report.report(Outcome::Passed, "passes",
                   std::string(PassList::FileName) + ": " + std::to_string(count) +
                       (count == 1 ? " pass" : " passes, in the order they run"));
    // Gets a copy of the list, since _checkPassesPicture still reads the member afterwards.
    PassesCheck passes(_report, *_passes, _production.folder(), {Width, Height});
    passes.listPasses();
    const bool built = passes.checkPasses();
    // Run whether or not the passes built, so that one call shows the faults of both; when both
    // failed, the passes are named as the reason for skipping the picture.
    const bool loaded = passes.checkImages();
    if (!built)
        _skipPicture("needs every pass");
    else if (!loaded)
        _skipPicture("needs the images");
    else
        _checkPassesPicture();
}

// Reports both lines of the picture, so that the summary counts the same checks whether they ran
// or not.
void ProductionCheck::_skipPicture(const std::string &needs)
{
    _report.report(Outcome::Skipped, "interface", needs);
    _report.report(Outcome::Skipped, "frame", needs);
}

void ProductionCheck::_checkPassesPicture()
{
    // The context is declared first so that the pipeline, destroyed in reverse order, is gone
    // before it. Both stand outside the try because the frame is drawn after it.
    std::unique_ptr<OffscreenContext> context;
    std::unique_ptr<Pipeline> pipeline;
    try {
        context = std::make_unique<OffscreenContext>();
        RenderSettings settings;
        settings.resolution = {Width, Height};
        settings.shader = _production.shader();
        settings.folder = _production.folder();
        settings.track = _track.get();
        settings.sync = _sync.get();
        settings.offscreenFinal = true;
        // What the inputs load when made (an image of their own) is the interface's.
        pipeline = std::make_unique<Pipeline>(settings);
        if (!pipeline->load()) {
            // Built in its own check, but not now: a file changed in between.
            _report.report(Outcome::Failed, "interface", buildFailure(pipeline->program()));
            _report.report(Outcome::Skipped, "frame", "needs the shader's interface");
            return;
        }
    } catch (const std::exception &error) {
        _report.report(Outcome::Failed, "interface", errorMessage(error));
        _report.report(Outcome::Skipped, "frame", "needs the shader's interface");
        return;
    }
    _report.report(Outcome::Passed, "interface",
                   _interfaceDetail("every pass's uniforms have the types the program writes"));

    // Splits the passes as they are drawn: of five with one that runs once, the line reads "the
    // precalculation's 1 pass and frame 0's 4 passes"; with none it reads "frame 0's 5 passes".
    int once = 0;
    for (const PassList::Pass &pass : _passes->passes())
        once += pass.once ? 1 : 0;
    const int every = int(_passes->passes().size()) - once;
    const auto count = [](int passes) { return std::to_string(passes) + (passes == 1 ? " pass" : " passes"); };
    _checkFrame(*pipeline, once == 0 ? "frame 0's " + count(every)
                                     : "the precalculation's " + count(once) + " and frame 0's " + count(every));
}
