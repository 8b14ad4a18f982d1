/*
 * Lays the tempo keys found in an ini file over a copy of a fallback tempo, by default 122 beats
 * per minute.
 */
#include "music/tempo.h"

#include "common/settingsfile.h"

Tempo Tempo::read(const std::filesystem::path &ini)
{
    return read(ini, Tempo());
}

Tempo Tempo::read(const std::filesystem::path &ini, const Tempo &fallback)
{
    // No key sets beatsPerBar, so it is always the fallback's.
    Tempo tempo = fallback;
    const SettingsFile settings(ini);
    if (const auto bpm = settings.positiveNumber("bpm", LargestBeatsPerMinute))
        tempo.beatsPerMinute = *bpm;
    if (const auto rows = settings.positiveInteger("rows_per_beat", LargestRowsPerBeat))
        tempo.rowsPerBeat = *rows;
    return tempo;
}
