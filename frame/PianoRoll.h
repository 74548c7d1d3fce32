#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/report/NoteLog.h"
#include "framework/core/PaneBar.h"

// The picture of the piano roll: per track, the import's notes and the
// entries of its array on one beat axis. The notes are the note log's own
// (CNoteLog::CNote), the one note type of the window and the page; the
// picture keeps what they lie in alive and copies none of them.
struct CRollTrack
{
    std::string m_name;
    std::span<const CNoteLog::CNote> m_notes; // by start; into what CRollData::m_notes keeps
    // One entry per step, rising beats; key 0 or less is a rest.
    std::vector<float> m_entryBeats;
    std::vector<std::int8_t> m_entryKeys;
};

struct CRollData
{
    std::shared_ptr<const void> m_notes; // what the tracks' notes lie in (the import's note log)
    std::vector<CRollTrack> m_tracks;

    // Whether the two draw alike: the same tracks, names, notes and entries.
    bool DrawsAs(const CRollData& other) const;
};

// An entry of the roll: its track's index and its own.
struct CRollEntry
{
    std::size_t m_track;
    std::size_t m_entry;
    bool operator==(const CRollEntry&) const = default;
};

// The calls of a piano roll pane's window (frame/qt makes it): the picture
// it draws from now on (shared, not copied); the entry under the caret,
// marked and scrolled into view; the entry index playing in every track
// (none: no mark); where the user's clicks on entries go.
class CRollPeer
{
public:
    virtual void SetRollData(std::shared_ptr<const CRollData> data) = 0;
    virtual void SetRollCurrent(std::optional<CRollEntry> entry) = 0;
    virtual void SetRollPlaying(std::optional<std::size_t> entry) = 0;
    virtual void SetRollClickHandler(std::function<void(CRollEntry)> handler) = 0;

protected:
    ~CRollPeer() = default;
};

// The name the piano roll pane's maker is registered under.
inline constexpr std::string_view kPianoRollPaneKind = "pianoRoll";

// The piano roll pane: a custom pane of the framework that keeps the
// picture, the marks and the click handler and hands them to its window
// once made. Without a roll window (a backend without the maker) it keeps
// them all the same.
class CPianoRollPane : public CPaneBar
{
public:
    CPianoRollPane();
    // Registers the pane with the frame under id; makes no window yet.
    void InitRoll(CFrameWnd* frame, UINT id, std::string title);

    void SetRollData(std::shared_ptr<const CRollData> data);
    void SetRollCurrent(std::optional<CRollEntry> entry);
    void SetRollPlaying(std::optional<std::size_t> entry);
    void SetRollClickHandler(std::function<void(CRollEntry)> handler);

    const std::shared_ptr<const CRollData>& RollData() const { return m_data; }
    std::optional<CRollEntry> RollCurrent() const { return m_current; }

private:
    CRollPeer* RollPeer() const { return dynamic_cast<CRollPeer*>(GetPeer()); }

    std::shared_ptr<const CRollData> m_data;
    std::optional<CRollEntry> m_current;
    std::optional<std::size_t> m_playing;
    std::function<void(CRollEntry)> m_onClick;
};
