#pragma once

#include <array>
#include <filesystem>
#include <string>

// A production: the folder a demo maker writes and keeps under version control. It holds
// the shader and the files it includes, the music if it has any (without, it runs on a
// clock of its own for production.ini's length), the images, sync.rocket,
// production.ini and, if it likes, an icon of its own. The program's own files (its forms,
// the error screen's font, the default icon) stay in the resource directory, which also
// holds the installed production. This class knows the layout of such a folder; what the
// files mean is for the subsystems that read them.
//
// A run plays one production, which the application hands down with the run's other
// settings (Showing): whatever reads a production's file is given the production.
class Production
{
public:
    static constexpr const char *ShaderFile = "graphics.frag";
    // The passes a production declares, when it draws with shaders of its own instead.
    static constexpr const char *PassesFile = "passes.ini";
    // The music is the first of these names present, in this order.
    static constexpr std::array<const char *, 5> MusicNames = {"track.mp3", "track.ogg", "track.opus", "track.flac",
                                                               "track.wav"};
    static constexpr const char *TracksFile = "sync.rocket";
    // The tempo, the production's title, and the length of a production without music.
    static constexpr const char *SettingsFile = "production.ini";
    static constexpr const char *IconFile = "pallisto.ico";

    explicit Production(std::filesystem::path folder);

    // The installed production: the one in the program's resource directory.
    static Production installed();

    // Absolute and normal, as given to the constructor otherwise.
    const std::filesystem::path &folder() const { return _folder; }
    // A file of the production, by its name relative to the folder.
    std::filesystem::path file(const std::string &name) const { return _folder / name; }
    // file(name) for a reader about to read it: throws std::runtime_error "NAME leads
    // outside the production folder FOLDER" when a symbolic link takes it out of the
    // folder, "NAME is a folder, not a file" for a folder (FolderBoundary's words). A
    // missing file passes: whether the production needs it is the reader's to say.
    std::filesystem::path checkedFile(const std::string &name) const;
    std::filesystem::path shader() const { return file(ShaderFile); }
    // Whether one of MusicNames is there: a production without music plays silence.
    bool hasMusic() const;
    // The first of MusicNames present (a folder of that name too: what is wrong with it is
    // said when it is read). Throws std::runtime_error naming the folder and the names
    // when none is there, or naming the file when it leads outside the folder.
    std::filesystem::path music() const;
    // Its own icon when it has one (checked as checkedFile() checks it), else the program's.
    std::filesystem::path icon() const;
    // The program's own icon, in the resource directory, under the same name.
    static std::filesystem::path programIcon();
    // What the production is called: production.ini's title, else the folder's name.
    std::string title() const;

    // Why the folder cannot be played, as one sentence naming it (it does not exist, is
    // a file, lacks the shader); empty when it can. The music is not needed. The files' content is
    // read only when played, or by --check.
    std::string problem() const;

    // "track.mp3, track.ogg, ... or track.wav".
    static std::string musicNameList();

private:
    std::filesystem::path _folder;
};
