#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/ConversionObserver.h"
#include "convert/ConversionOptions.h"
#include "convert/InputEnd.h"
#include "convert/LoopCut.h"
#include "convert/MidiReader.h"
#include "convert/TextLimitStop.h"

class CMidiCursor;
class CTrackLookahead;

// The conversion of a Standard MIDI File into C source text: the chunk scan,
// the header, the primitive readers and the track conversion that samples
// the held note on a grid of quarter beats. Standard C++ only; the document
// derives from it, and the command-line converter, the scouting threads,
// the benchmarks and the fuzz target use it on its own.
class CMidiConversion
{
public:
    // Only the stream and the text are set here; every conversion sets the
    // other conversion members before it reads them.
    CMidiConversion();
    ~CMidiConversion();
    CMidiConversion(const CMidiConversion&) = delete;
    CMidiConversion& operator=(const CMidiConversion&) = delete;

    // Conversion members, in declaration order.
    CMidiReader m_midiFile;          // the MIDI file; open only during one conversion
    std::string m_text;              // the converted text, 8-bit characters, CR LF line ends
    float m_sampleTime;              // beats of the last grid step written in the current track
    std::uint16_t m_ticksPerQuarter; // division of the last header chunk read
    std::uint8_t m_runningStatus;    // last status byte of the current track
    std::int8_t m_heldNote;          // key sounding in the current track, 0 for silence
    std::uint16_t m_trackNumber;     // number of the next track array

    // Scans m_midiFile for chunks and appends the converted text to m_text.
    // Precondition: m_midiFile is open with its flags clear.
    void ReadMidiFile();
    // Reads a header chunk's length and body; called right after "MThd".
    void ReadHeaderChunk();
    // Converts one track chunk into one array; called right after "MTrk".
    void ReadTrackChunk();
    // The next four (two) bytes, big-endian; all bits set when a read met the end.
    std::uint32_t ReadUInt32BE();
    std::uint16_t ReadUInt16BE();
    // The same four bytes from any reader (the chunk walk of the lookahead).
    static std::uint32_t ReadUInt32BE(CMidiReader& in);
    // One variable-length delta time in beats, counting every byte read.
    float ReadDeltaBeats(std::uint32_t& byteCounter);

    // Listener for reports; null for a plain conversion. Not owned.
    CConversionObserver* m_observer = nullptr;
    // Tracks scouted ahead on other threads, for a plain conversion of a
    // regular file or memory; null to convert every track here. Not owned.
    CTrackLookahead* m_lookahead = nullptr;
    // What the arrays keep; all defaults for the plain conversion. Read
    // once at the start of ReadMidiFile.
    CConversionOptions m_options;
    // What --fit gives up beyond the options, trying one conversion after
    // another: each array's trailing silence, and its entries past this
    // many (never fewer than one entry an array).
    bool m_trimTrailingSilence = false;
    std::optional<std::uint32_t> m_maxEntries;

    // Reads one track chunk, from just after "MTrk", as ReadTrackChunk
    // would, but only while it stays silent: returns false at its first
    // note start, which would write text, or once *stop is set. For a
    // track that ends silent (true), the stream, m_runningStatus,
    // m_sampleTime and m_heldNote end as ReadTrackChunk leaves them.
    bool ReadSilentTrackChunk(const std::atomic<bool>* stop);

    // A piece of a long track chunk, scouted on its own: from `start`, an
    // offset into the chunk's body, until the end of the chunk or until the
    // events meet one of `meets`, the starts of the later pieces. Meeting
    // one exactly proves it an event start.
    struct CScoutPiece
    {
        std::uint32_t m_chunkLength;  // as its length field says
        std::uint32_t m_start;        // 0: the stream stands before the length field
        const std::uint32_t* m_meets; // ascending, each above `m_start`
        std::size_t m_meetCount;
        std::size_t m_met; // set: the index in `m_meets` of the start met, or m_meetCount
    };
    // ReadSilentTrackChunk for a piece, read from where the stream stands.
    // True as well when the events met a later piece's start.
    bool ReadSilentTrackPiece(const std::atomic<bool>* stop, CScoutPiece& piece);
    // How the input of the last ReadMidiFile ended: the chunks it met and
    // the chunk, if any, that the input ended inside.
    const CInputEnd& InputEnd() const { return m_inputEnd; }
    // Whether the text limit stopped the chunk scan of the last
    // ReadMidiFile, and how many track chunks it left out.
    const CTextLimitStop& TextLimitStop() const { return m_textLimitStop; }
    // The arrays whose loop was cut short of the song's (--loop).
    const CLoopCut& LoopCut() const { return m_loopCut; }
    // The timed conversions (--grid-ms, --loop) read their input twice: a
    // source that cannot seek (standard input, a pipe, a device) is held in
    // memory for that, up to this many bytes. A longer one stops the last
    // ReadMidiFile before any text, and HeldInputTooLong() tells.
    static constexpr std::size_t kMaxHeldInput = std::size_t{256} << 20;
    // The capacity a held input grows to from `capacity`: doubling while
    // that stays within half the bound, then the bound itself, so that the
    // old buffer and the part of the new one a move touches never hold
    // more than the bound together, and the last growth moves nothing.
    static constexpr std::size_t HeldGrowth(std::size_t capacity)
    {
        const std::size_t doubled = 2 * capacity + 4096;
        return doubled > kMaxHeldInput / 2 ? kMaxHeldInput : doubled;
    }
    bool HeldInputTooLong() const { return m_heldInputTooLong; }

private:
    // kObserve selects the instantiation that calls m_observer, so that a
    // plain conversion carries no hook tests and no integer tick sums;
    // kScout the one of ReadSilentTrackChunk, which keeps no times.
    struct CTrackState;
    // Returns false when scouting stopped.
    // kRules the one that applies m_options, chosen once per conversion.
    template <bool kObserve, bool kScout, bool kRules = false>
    [[gnu::noinline]] bool ConvertTrack(const std::atomic<bool>* stopScouting = nullptr, CScoutPiece* piece = nullptr);
    // The state of a track's start, before its length is read, and the
    // track's end: the rules' last entries, the closing and the length line.
    template <bool kObserve, bool kRules>
    void StartTrack();
    template <bool kObserve, bool kRules>
    void EndTrack(CTrackState& track);
    // What the track conversion does with each event (see EventReader).
    template <bool kObserve, bool kScout, bool kRules>
    struct CTrackEvents;
    // Closes the track's array and writes its length line.
    template <bool kObserve, bool kRules = false>
    void FinishTrack(const CTrackState& track);
    // Passes over a track chunk that m_lookahead found silent, from where
    // it ended; false when there is none for this position.
    bool TakeSilentTrack();
    template <bool kObserve>
    void CatchUp(CTrackState& track, float time, bool testSumInDouble);
    template <bool kObserve>
    void NoteStart(CTrackState& track, float time, std::uint64_t tick, std::int8_t key);
    template <bool kObserve>
    void NoteEnd(CTrackState& track, float time, std::uint64_t tick, std::int8_t key, bool testSumInDouble);

    // The note handling and text pieces of m_options (see NoteRules.cpp).
    struct CRules;
    template <bool kObserve>
    void RuledNote(CTrackState& track, float time, std::uint64_t tick, std::uint8_t status, std::int8_t key, bool start,
                   bool testSumInDouble);
    template <bool kObserve>
    void RuledNoteStart(CTrackState& track, float time, std::uint64_t tick, std::int8_t key, std::uint16_t channelBit);
    template <bool kObserve>
    void RuledNoteEnd(CTrackState& track, float time, std::uint64_t tick, std::int8_t key, std::uint16_t channelBit,
                      bool testSumInDouble);
    template <bool kObserve>
    void RuledCatchUp(CTrackState& track, float time, bool testSumInDouble);
    template <bool kObserve>
    void RuledEntries(CTrackState& track, std::int8_t key, std::uint64_t count);
    // Writes what the rules hold back: a chord's entry, a last entry.
    template <bool kObserve>
    void RuledFlush(CTrackState& track, bool chordOnly);
    // The text's size with what the rules hold back counted in.
    std::size_t RuledTextSize(const CTrackState& track) const;
    template <bool kRules>
    std::size_t TextSize(const CTrackState& track) const
    {
        if constexpr (kRules)
            return RuledTextSize(track);
        return m_text.size();
    }

    void ReportTextLimit();
    // The chunk scan stops at the text limit: notes what it left out.
    void NoteTextLimitStop();
    // A word of the chunk scan that is no known tag: with
    // m_options.m_chunksByLength the tag of a chunk passed over by its
    // length; else four bytes passed over, in which an MTrk tag off the
    // steps is looked for.
    void PassUnknownWord(std::uint32_t word);
    // A header or track tag was met: notes where the chunk starts.
    void StartChunk();
    // The chunk that began with `tag` met the end of the input.
    void NoteEndInside(std::uint32_t tag);
    // The beats of every delta time of up to two bytes, indexed by its tick
    // count: exactly static_cast<float>(ticks) / division, the two-byte ones
    // filled in as they are met. Made anew when the division differs from
    // the one it was made for, so one table serves every track of a file.
    float* DeltaBeatsTable();

    std::uint32_t m_chunkIndex = 0;        // "MTrk" chunks met so far in this conversion
    bool m_textLimitReported = false;      // m_observer was told of the text limit
    std::unique_ptr<float[]> m_deltaBeats; // see DeltaBeatsTable

    // The timing options (--step, --grid-ms, --loop) and the shaping of
    // --fit, within the note handling of the options (m_rules).
    struct CTiming;
    std::unique_ptr<CTiming> m_timing; // during a conversion that asks for them
    bool TimingAsked() const;
    // The first pass: the file's tempo map and loop markers. False when the
    // input could not be read (its error stays in m_midiFile).
    bool StartTiming();
    void TimedTrackStart();
    // Whether the song's arrays, every one held silent to the loop's end,
    // fit under the text limit whatever their notes (see TimedTrackStart).
    bool LoopPaddingFits() const;
    // A tick's time on the grid's scale (of the division in effect).
    double GridTimeOfTick(std::uint64_t tick) const;
    // The time of the note event under way on the grid's scale.
    double TimedGridTime(float time) const;
    template <bool kObserve>
    void TimedCatchUp(CTrackState& track, float time, bool testSumInDouble);
    // Whether a note start takes the next step (and anchors the grid there).
    bool TimedTakesStep(float time);
    // Writes entries, held back or cut as --fit asks.
    template <bool kObserve>
    void RuledAppend(CTrackState& track, std::int8_t key, std::uint64_t count);
    // Before the array's closing: an array that trimming left empty keeps one entry.
    template <bool kObserve>
    void TimedBeforeClosing(CTrackState& track);
    // After the length line: the loop line.
    template <bool kObserve>
    void TimedFinish(const CTrackState& track);
    std::uint16_t m_deltaBeatsDivision = 0; // the division m_deltaBeats was made for, once made
    std::unique_ptr<CRules> m_rules;        // made when m_options are not the defaults
    CInputEnd m_inputEnd;                   // see InputEnd
    CTextLimitStop m_textLimitStop;         // see TextLimitStop
    CLoopCut m_loopCut;                     // see LoopCut
    std::uint32_t m_lastUnknownWord = 0;    // the word the scan passed over last
    std::uint32_t m_unknownWords = 0;       // words passed over since the last chunk
    bool m_heldInputTooLong = false;        // see HeldInputTooLong
    std::int64_t m_chunkTagEnd = -1;        // Tell() after the current chunk's tag
    std::uint32_t m_chunkLength = 0;        // the current chunk's length field
};
