/*
 * Stores the launch settings as given, without checking them, and moves the output file,
 * production path and editor address out of the by-value parameters to spare a second copy.
 */
#include "launcher/information.h"

Information::Information(Resolution resolution, bool windowed, bool mute, bool loop, PlayerType playerType,
                         int superSampling, std::optional<QString> outputFile, std::filesystem::path production,
                         int renderScale, std::optional<SyncEditorAddress> syncEditor)
    : _resolution(resolution), _windowed(windowed), _mute(mute), _loop(loop), _playerType(playerType),
      _superSampling(superSampling), _outputFile(std::move(outputFile)), _production(std::move(production)),
      _renderScale(renderScale), _syncEditor(std::move(syncEditor))
{
}
