#pragma once

#include <filesystem>
#include <functional>

// A new production to start from, written into a folder of its own: a short shader that
// shows the main inputs at work (the time, a sync track, the spectrum, a file it
// includes) with that file, production.ini, sync.rocket keying the shader's own uniform,
// and the installed production's music and images, whose tempo the keys follow. The text
// files are the program's own, in the resource directory's "starter" folder.
//
// Every file is written anew rather than copied, so that it takes the user's umask: the
// installed files may be read-only, and a production is there to be edited.
class StarterProduction
{
public:
    // The resource directory's folder of the starter's text files.
    static constexpr const char *ResourceFolder = "starter";

    // Makes folder, and the folders above it that are missing, and writes the starter
    // into it. Throws std::runtime_error naming folder when it exists and is not an empty
    // folder, or cannot be made (with the system's reason), and naming the file and the
    // reason when a file cannot be read or written; then nothing this call made is left:
    // neither the files it wrote nor the folders it made. The files are written into a
    // StagingFolder, so that the production appears whole or not at all. betweenFiles,
    // when given, is called before each file and before the folder is put in place; what
    // it throws ends the call as a failure does.
    static void write(const std::filesystem::path &folder, const std::function<void()> &betweenFiles = {});
};
