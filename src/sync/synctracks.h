#pragma once

// Sync tracks: values keyed on the music's rows (SyncTrack, SyncTracks), kept in
// the sync editor's file, and the program's side of the editor's connection
// (RocketProtocol, RocketClient).

#include "sync/synctrack.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The sync tracks of a production, by name, in the order they were first named (the
// order the sync editor shows them in). A track, once made, stays where it is, so a
// reference to it lasts as long as the set.
//
// They are kept in a sync editor's XML file (sync.rocket), in either of the two dialects
// the Rocket editors write:
//   <sync rows="N"><tracks><track name="NAME"><key row="R" value="V" interpolation="I"/>
//   ...</track>...</tracks><bookmarks/></sync>
//   <rootElement><tracks rows="N" startRow=".." endRow=".." rowsPerBeat="R" beatsPerMin="B">
//   <track name="NAME" folded=".." muteKeyCount=".." color=".."><key .../>...</track>
//   </tracks><bookmark row=".."/><loopmark row=".."/></rootElement>
// read and written here whole. A file read is written back in its own dialect with
// everything this program does not use (bookmarks, colours, unknown attributes) as it
// was, and unchanged keys with the text they had, so that the editor that wrote it
// finds its file again; a set that nothing changed writes the very bytes read.
class SyncTracks
{
public:
    // The length of the editor's timeline when a file does not give one.
    static constexpr int DefaultRows = 10000;

    enum class Dialect { Sync, RootElement };

    // The track called name, made empty at the end when there is none.
    SyncTrack &track(const std::string &name);
    // The track called name, or null.
    const SyncTrack *find(const std::string &name) const;
    SyncTrack *find(const std::string &name);
    const std::deque<SyncTrack> &tracks() const { return _tracks; }

    int rows() const { return _rows; }
    void setRows(int rows) { _rows = rows; }

    // The dialect of the file read; a set made here is written as <sync>.
    Dialect dialect() const;
    // The tempo the file states (the <rootElement> dialect's beatsPerMin and
    // rowsPerBeat), none where it states none.
    std::optional<double> beatsPerMinute() const;
    std::optional<int> rowsPerBeat() const;

    // Reads the tracks of a sync file. Throws std::runtime_error with one message
    // "<file>:<line>: <cause>" for anything the editor would not have written: XML that
    // is not well formed, a root element of neither dialect, a track without a name or
    // named twice, a key without a row or a value, a row that is not a non-negative
    // integer or not after the previous key's, a value that is not a finite float, an
    // interpolation other than 0 to 3, a tempo that is not positive. A key beyond the
    // rows the file states is kept: the editor sends keys on any row, and the file this
    // program writes must read back.
    static SyncTracks read(const std::filesystem::path &file);
    // Writes the tracks in the dialect they were read in, with every value exactly as held.
    // The file is replaced whole or not at all: a failure throws std::runtime_error
    // naming the file and the reason, and leaves the file as it was.
    void write(const std::filesystem::path &file) const;

    // The file a set was read from, kept for writing it back; opaque outside.
    struct Source;

    bool operator==(const SyncTracks &other) const { return _rows == other._rows && _tracks == other._tracks; }

private:
    std::string _editedText() const;
    std::string _newText() const;

    std::shared_ptr<const Source> _source;
    int _rows = DefaultRows;
    std::deque<SyncTrack> _tracks;
    std::unordered_map<std::string, std::size_t> _index;
};
