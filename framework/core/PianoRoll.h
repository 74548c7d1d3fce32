#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The picture of a piano roll: per track, notes and entries on one beat
// axis. The core fills it; a backend's piano roll pane (Backend.h) draws it
// and reports clicks on entries.
struct CRollNote
{
    enum class EFate : std::uint8_t { kKept, kLost, kCut, kLostAndCut };
    float start;
    float end;
    std::int8_t key;
    EFate fate;
};

struct CRollTrack
{
    std::string name;
    std::vector<CRollNote> notes; // by start
    // One entry per step, rising beats; key 0 or less is a rest.
    std::vector<float> entryBeats;
    std::vector<std::int8_t> entryKeys;
};

struct CRollData
{
    std::vector<CRollTrack> tracks;
};

// An entry of the roll: its track's index and its own.
struct CRollEntry
{
    std::size_t track;
    std::size_t entry;
    bool operator==(const CRollEntry&) const = default;
};
