#pragma once
// Generated MIDI files for the device tests, written with the MIDI builder of
// the converter's tests. Division 96: one entry (a quarter beat) is 24 ticks.
#include <string>
#include <vector>

#include "tests/convert/MidiBuilder.h"

namespace TestSongs
{
// One note: key for `entries` entries, starting at entry `start`.
struct CNote
{
    int m_start;
    int m_entries;
    int m_key;
};
// A format-0 file with one track of these notes and a tempo.
MidiBuilder::Bytes OneTrack(const std::vector<CNote>& notes, std::uint32_t usPerQuarter = 500000);

// A format-1 file: a tempo track, with loop markers ("loopStart" and
// "loopEnd" at these entries) when loopEnd > loopStart, then one track per
// list of notes.
MidiBuilder::Bytes Tracks(const std::vector<std::vector<CNote>>& tracks, std::uint32_t usPerQuarter = 500000,
                          int loopStart = 0, int loopEnd = 0);

// Every key from 1 to 127 in turn, each held long enough for three half
// periods of its tone at usPerEntry, then two silent entries.
MidiBuilder::Bytes EveryKey(std::uint32_t usPerEntry);
// Rests at the start, between notes and at the end, a key struck again at
// once (which holds it) and a step of one key.
MidiBuilder::Bytes RestsAndRepeats();
// Two tracks whose first is long enough to reach the text limit of 60000
// characters; the second is left out.
MidiBuilder::Bytes PastTheTextLimit();
// A division of 0: every note falls at beat infinity, and the array is empty.
MidiBuilder::Bytes DivisionZero();

// Three voices of different lengths with a loop from entry 4 to 12: the
// third ends before the loop starts, so it has no loop line and plays once.
// 20 ms an entry.
MidiBuilder::Bytes ThreeLooped();
// Four voices that start and end apart, each with rests, held keys and
// changes on the same entry. 20 ms an entry.
MidiBuilder::Bytes FourApart();
// A format-1 file of one track per list of notes, the first also holding
// the markers loopStart and loopEnd at those entries.
MidiBuilder::Bytes WithLoop(const std::vector<std::vector<CNote>>& tracks, int loopStart, int loopEnd,
                            std::uint32_t usPerQuarter = 500000);

void Write(const std::string& path, const MidiBuilder::Bytes& bytes);
} // namespace TestSongs
