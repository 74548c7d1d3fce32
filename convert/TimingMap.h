#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class CMidiReader;

// The file's timeline, gathered in a pass of its own before any track is
// converted: the tempo map and the loop markers. Both are events of one
// track that apply to every track, as players of format-1 files take them
// (the tempo track usually comes first, but nothing says so). Times are
// tick counts from the start of a track chunk, shared by all of them.
class CTimingMap
{
public:
    // The tempo before the first tempo event, in microseconds per quarter.
    static constexpr std::uint32_t kDefaultTempo = 500000;

    struct CTempo
    {
        std::uint64_t m_tick;
        std::uint32_t m_usPerQuarter;
    };
    enum class EMarker { kLoopStart, kLoopEnd };
    struct CMarker
    {
        std::uint64_t m_tick;
        EMarker m_kind;
    };
    // What the track chunks' note events tell of the arrays to come: the
    // tick of the last of them in each track chunk that holds any (every
    // array comes of one of them), in file order, and whether any names a
    // byte from 0x80 up (only in damaged files), whose entry is the widest.
    struct CTrackNotes
    {
        std::uint64_t m_lastTick = 0;  // of its last note event
        std::uint64_t m_lastStart = 0; // of its last note start
        bool m_any = false;
        bool m_wideKeys = false;
    };
    struct CNotes
    {
        // The last note event's tick of each track chunk that holds any, of
        // the first kListed such chunks only: no text holds that many
        // arrays (see m_tracks).
        static constexpr std::size_t kListed = 4096;
        std::vector<std::uint64_t> m_lastTicks;
        std::uint64_t m_tracks = 0;    // track chunks that hold a note event
        std::uint64_t m_lastTick = 0;  // the song's last note event
        std::uint64_t m_lastStart = 0; // the song's last note start
        bool m_wideKeys = false;

        void AddTrack(const CTrackNotes& track);
    };

    // Reads the chunks from where `in` stands to its end, walking them as
    // the conversion does (the same chunk scan, running status, lengths and
    // cut-off events), and keeps the tempo events and loop markers of every
    // track chunk, ordered by tick (file order within a tick).
    // With chunksByLength, chunks of unknown types are passed over by their
    // lengths (--chunks=by-length), as the conversion then does.
    void Collect(CMidiReader& in, bool chunksByLength = false);
    // The same for a regular file or memory from `offset` on (see
    // CMidiReader::OpenShared), its track chunks read on up to `threads`
    // threads. False, with nothing kept, for a file whose chunks do not all
    // end where their lengths say: Collect then reads it in order.
    bool CollectShared(const CMidiReader& source, std::uint64_t offset, unsigned threads, bool chunksByLength = false);

    // A map of these tempo events alone, in any order (as a conversion's
    // listener hears them, track after track).
    static CTimingMap OfTempi(std::vector<CTempo> tempi);

    const std::vector<CTempo>& Tempi() const { return m_tempi; }
    const std::vector<CMarker>& Markers() const { return m_markers; }
    const CNotes& Notes() const { return m_notes; }

    // The first loop start, and the first loop end after it; a loop end
    // before every start marks nothing.
    std::optional<std::uint64_t> LoopStart() const;
    std::optional<std::uint64_t> LoopEnd() const;

    // Milliseconds from tick 0 to `tick` at this many ticks per quarter,
    // following every tempo change; infinite or not a number for a
    // division of 0, as beats are then.
    double Milliseconds(std::uint64_t tick, std::uint16_t division) const;

    // What a text or marker meta event must read to mark a loop point:
    // "loopStart" or "[", "loopEnd" or "]", in any letter case, spaces
    // around allowed.
    static std::optional<EMarker> MarkerOfText(std::string_view text);
    // The controller that marks a loop start (any value).
    static constexpr std::uint8_t kLoopStartController = 111;

private:
    void Walk(CMidiReader& in, bool chunksByLength);
    void CollectTrack(CMidiReader& reader);
    // One track chunk's events after its length; true when they end where
    // the length says.
    static bool CollectBody(CMidiReader& reader, std::uint32_t chunkLength, std::vector<CTempo>& tempi,
                            std::vector<CMarker>& markers, CTrackNotes& notes);
    // What the walk of CollectBody takes of each event (see EventReader).
    struct CTrackEvents;
    void Order();

    std::vector<CTempo> m_tempi;
    std::vector<CMarker> m_markers;
    CNotes m_notes;
    // Milliseconds at each tempo event, for m_msDivision (see Milliseconds).
    mutable std::optional<std::vector<double>> m_msAtTempo;
    mutable std::uint16_t m_msDivision = 0;
};
