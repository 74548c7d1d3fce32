#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The picture of a piano roll: per track, notes and entries on one beat
// axis. The core fills it; a backend draws it and reports clicks.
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

// Reported by the roll to the core.
class CRollEvents
{
public:
    // The user clicked this entry.
    virtual void OnPeerRollEntryClicked(CRollEntry entry) = 0;
    // The user closed the roll's pane.
    virtual void OnPeerRollClosed() {}

protected:
    ~CRollEvents() = default;
};

class CRollPeer
{
public:
    virtual ~CRollPeer() = default;
    // The roll draws this picture from now on (shared, never copied).
    virtual void SetData(std::shared_ptr<const CRollData> data) = 0;
    // The entry under the caret, marked and scrolled into view; none: no mark.
    virtual void SetCurrent(std::optional<CRollEntry> entry) = 0;
    // The entry index that is playing (in every track), or none.
    virtual void SetPlaying(std::optional<std::size_t> entry) = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
};
