#pragma once

#include "sync/synceditoraddress.h"

#include <QMetaType>
#include <QString>

#include <filesystem>
#include <optional>
#include <utility>

// How the production is to be run; the values are also the ids of the launcher's mode buttons.
enum class PlayerType { Release = 1, Debug = 2, Video = 3 };

// The launch settings chosen in the launcher: one immutable record handed from the
// launcher to the shell, which builds the player from it.
class Information
{
public:
    using Resolution = std::pair<int, int>;

    Information() = default;
    Information(Resolution resolution, bool windowed, bool mute, bool loop, PlayerType playerType,
                int superSampling, std::optional<QString> outputFile, std::filesystem::path production = {},
                int renderScale = 1, std::optional<SyncEditorAddress> syncEditor = SyncEditorAddress());

    Resolution resolution() const { return _resolution; }
    bool windowed() const { return _windowed; }
    bool mute() const { return _mute; }
    bool loop() const { return _loop; }
    PlayerType playerType() const { return _playerType; }
    int superSampling() const { return _superSampling; }
    // Absent when no output file was given; only the video export uses it.
    const std::optional<QString> &outputFile() const { return _outputFile; }
    // The production folder to play; empty plays the run's current production.
    const std::filesystem::path &production() const { return _production; }
    // Debug mode's render scale: the picture is drawn at the window's size divided by it
    // (1, 2 or 4) and shown scaled up.
    int renderScale() const { return _renderScale; }
    // Where debug mode finds the sync editor; none connects to no editor.
    const std::optional<SyncEditorAddress> &syncEditor() const { return _syncEditor; }

private:
    Resolution _resolution{1920, 1080};
    bool _windowed = false;
    bool _mute = false;
    bool _loop = false;
    PlayerType _playerType = PlayerType::Release;
    int _superSampling = 1;
    std::optional<QString> _outputFile;
    std::filesystem::path _production;
    int _renderScale = 1;
    std::optional<SyncEditorAddress> _syncEditor = SyncEditorAddress();
};

Q_DECLARE_METATYPE(Information)
