#pragma once

#include "music/tempo.h"

// The sync editor's row playing at seconds of the music: rows run at rowsPerBeat a beat,
// and the position between two rows is kept, so interpolated tracks move every frame
// rather than once a row.
inline double rowAt(double seconds, const Tempo &tempo)
{
    return seconds * tempo.beatsPerMinute / 60.0 * tempo.rowsPerBeat;
}
