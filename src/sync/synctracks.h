#pragma once

// Sync tracks: values keyed on the music's rows (SyncTrack, SyncTracks), kept in
// the sync editor's file, and the program's side of the editor's connection
// (RocketProtocol, RocketClient).

#include "sync/synctrack.h"

#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>

// The sync tracks of a production, by name, in the order they were first named (the
// order the sync editor shows them in). A track, once made, stays where it is, so a
// reference to it lasts as long as the set.
//
// They are kept in the sync editor's XML file (sync.rocket):
//   <sync rows="N"><tracks><track name="NAME"><key row="R" value="V" interpolation="I"/>
//   ...</track>...</tracks><bookmarks/></sync>
// read and written here whole. The editor's length in rows is kept for writing back.
class SyncTracks
{
public:
    // The length of the editor's timeline when a file does not give one.
    static constexpr int DefaultRows = 10000;

    // The track called name, made empty at the end when there is none.
    SyncTrack &track(const std::string &name);
    // The track called name, or null.
    const SyncTrack *find(const std::string &name) const;
    SyncTrack *find(const std::string &name);
    const std::deque<SyncTrack> &tracks() const { return _tracks; }

    int rows() const { return _rows; }
    void setRows(int rows) { _rows = rows; }

    // Reads the tracks of a sync file. Throws std::runtime_error with one message
    // "<file>:<line>: <cause>" for anything the editor would not have written: XML that
    // is not well formed, a track without a name or named twice, a key without a row or a
    // value, a row that is not a non-negative integer or not after the previous key's,
    // a value that is not a finite float, an interpolation other than 0 to 3.
    static SyncTracks read(const std::filesystem::path &file);
    // Writes the tracks in the format read reads, with every value exactly as held.
    // The file is replaced whole or not at all: a failure throws std::runtime_error
    // naming the file and the reason, and leaves the file as it was.
    void write(const std::filesystem::path &file) const;

    bool operator==(const SyncTracks &other) const { return _rows == other._rows && _tracks == other._tracks; }

private:
    int _rows = DefaultRows;
    std::deque<SyncTrack> _tracks;
    std::unordered_map<std::string, std::size_t> _index;
};
