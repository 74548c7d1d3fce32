// The hooks a conversion calls on its observer, in order.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "MidiBuilder.h"
#include "convert/ConversionObserver.h"
#include "convert/MidiConversion.h"
#include "convert/ObservedRun.h"
#include "convert/report/ObserverPair.h"

using namespace MidiBuilder;

namespace
{
// Writes one short word per hook.
class CRecorder : public CConversionObserver
{
public:
    std::ostringstream log;
    void OnHeader(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) override
    {
        log << "header " << format << ',' << tracks << ',' << division << '\n';
    }
    void OnTrackStart(std::uint32_t chunkIndex) override { log << "track " << chunkIndex << '\n'; }
    void OnTempo(std::uint64_t tick, std::uint32_t microsecondsPerQuarter) override
    {
        log << "tempo " << tick << ' ' << microsecondsPerQuarter << '\n';
    }
    void OnNoteStart(std::uint64_t tick, float beat, int key, int heldBefore, bool tookStep) override
    {
        log << "start " << tick << ' ' << beat << ' ' << key << ' ' << heldBefore << ' ' << tookStep << '\n';
    }
    void OnNoteEnd(std::uint64_t tick, float beat, int key) override
    {
        log << "end " << tick << ' ' << beat << ' ' << key << '\n';
    }
    void OnEntry(int key) override { log << "entry " << key << '\n'; }
    void OnTrackFinished(bool wroteArray, std::uint16_t arrayNumber, std::uint32_t entries) override
    {
        log << "finished " << wroteArray << ' ' << arrayNumber << ' ' << entries << '\n';
    }
    void OnTextLimit() override { log << "limit\n"; }
    void OnLoop(std::uint32_t start, std::uint32_t end, std::uint32_t songEnd) override
    {
        log << "loop " << start << ' ' << end << ' ' << songEnd << '\n';
    }
    void OnVoicePassedOver() override { log << "passed over\n"; }
    void OnKeyMoved() override { log << "key moved\n"; }
    void OnRearticulated() override { log << "rearticulated\n"; }
};

std::string Observe(const Bytes& bytes, std::string* text = nullptr)
{
    CRecorder recorder;
    const std::string converted = Convert(bytes, &recorder);
    if (text)
        *text = converted;
    return recorder.log.str();
}
} // namespace

TEST(Observer, HooksInOrder)
{
    // The row at 20010 has no status byte and relies on running status from the controller event
    // before it. Neither controller event may leave a line in the log. The second track holds only
    // a tempo, so it is reported as finished without an array and with no entries.
    const Bytes file = Cat({
        Header(1, 2, 96),
        Track({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
               {0, NoteOn(60)},
               {12, NoteOn(62)},
               {20000, {0xB0, 7, 1}},
               {20010, {7, 2}},
               {20048, NoteOff(62)},
               {20048, EndOfTrack()}}),
        Track({{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}, {0, EndOfTrack()}}),
    });
    std::string text;
    const std::string log = Observe(file, &text);
    // Key 60 takes the step at beat 0, and its entry is told before its start. Key 62 starts at
    // tick 12, beat 0.125, between two steps of 0.25, so it takes none and reports 60 as the key
    // held before it.
    EXPECT_EQ(log.substr(0, log.find("entry 62\n")), "header 1,2,96\n"
                                                     "track 0\n"
                                                     "tempo 0 500000\n"
                                                     "entry 60\n"
                                                     "start 0 0 60 0 1\n"
                                                     "start 12 0.125 62 60 0\n");
    // The long note: steps 0.25 to 208.75, 835 entries of key 62, in the
    // note-off's catch-up.
    std::size_t entries = 0;
    // Searching on from at + 1 finds the next whole line, since the pattern cannot overlap itself.
    for (std::size_t at = log.find("entry 62\n"); at != std::string::npos; at = log.find("entry 62\n", at + 1))
        ++entries;
    EXPECT_EQ(entries, 835u);
    // The 836 entries are the one of key 60 and the 835 of key 62.
    EXPECT_NE(log.find("entry 62\nend 20048 208.833 62\nfinished 1 0 836\ntrack 1\ntempo 0 1000000\nfinished 0 1 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("TrackLength0[]={836}"), std::string::npos);

    // An observed conversion writes the same text as a plain one.
    EXPECT_EQ(text, Convert(file));
}

TEST(Observer, TextLimit)
{
    std::vector<CRow> rows;
    // Each note lasts 96 ticks, a quarter, and fills four entries. All 3000 would make 12000, more
    // than the text limit lets through.
    for (std::uint32_t i = 0; i < 3000; ++i) {
        rows.push_back({i * 96, NoteOn(0x3C)});
        rows.push_back({i * 96 + 96, NoteOff(0x3C)});
    }
    // The limit cuts the first track short: it is told once, inside that track.
    const std::string cut = Observe(Cat({Header(0, 2, 96), Track(rows), Track(rows)}));
    // 11312 entries are 2828 whole notes.
    EXPECT_NE(cut.find("\nlimit\nfinished 1 0 11312\n"), std::string::npos);
    // The first and the last match are the same one, so the limit is told exactly once.
    EXPECT_EQ(cut.find("limit"), cut.rfind("limit"));
    EXPECT_EQ(cut.find("track 1"), std::string::npos);

    // A track whose last event carries the text past the limit is not cut
    // short; the scan stops after it.
    std::vector<CRow> longLast(rows.begin(), rows.begin() + 2 * 2800);
    // The 2800 short notes give 11200 entries and this note of 100 quarters gives 400 more, 11600
    // together. That is beyond the 11312 at which the first file was cut, yet the track is
    // finished in full.
    longLast.push_back({2800 * 96, NoteOn(0x3C)});
    longLast.push_back({2900 * 96, NoteOff(0x3C)});
    const std::string after = Observe(Cat({Header(0, 2, 96), Track(longLast), Track(rows)}));
    // 25 characters are the length of the expected ending, so this also proves that nothing of the
    // second track was logged after the limit.
    EXPECT_EQ(after.substr(after.size() - 25), "finished 1 0 11600\nlimit\n");
}

// A catch-up hands its run of equal entries over in one call, and one that
// only the text limit stops in a few runs; an entry that a note start
// writes for its own step comes one at a time.
TEST(Observer, ACatchUpHandsItsRunOverWhole)
{
    class CRuns : public CRecorder
    {
    public:
        void OnEntries(int key, std::uint64_t count) override { log << "entries " << key << ' ' << count << '\n'; }
    };
    const Bytes file = Cat({Header(0, 1, 96), Track({{0, NoteOn(60)},
                                                     {12, NoteOn(62)},
                                                     {20048, NoteOff(62)},
                                                     {20064, NoteOn(64)},
                                                     {20160, NoteOff(64)},
                                                     {20160, NoteOn(65)},
                                                     {4294967000u, NoteOff(65)},
                                                     {4294967000u, EndOfTrack()}})});
    CRuns runs;
    const std::string text = Convert(file, &runs);
    const std::string log = runs.log.str();
    const std::string before = "entry 60\nstart 0 0 60 0 1\nstart 12 0.125 62 60 0\nentries 62 835\n"
                               "end 20048 208.833 62\nentry 64\nstart 20064 209 64 0 1\n"
                               "entries 64 3\nend 20160 210 64\nentry 65\nstart 20160 210 65 0 1\n";
    std::size_t at = log.find(before);
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream rest(log.substr(at + before.size()));
    std::string word;
    int key = 0;
    std::uint64_t count = 0, entries = 0, calls = 0;
    while (rest >> word && word == "entries" && rest >> key >> count) {
        EXPECT_EQ(key, 65);
        entries += count;
        ++calls;
    }
    EXPECT_EQ(entries, 10470u);
    EXPECT_LT(calls, 20u);
    EXPECT_EQ(word, "end");
    EXPECT_NE(log.find("end 4294967000 4.47392e+07 65\nlimit\nfinished 1 0 11311\n"), std::string::npos);
    EXPECT_EQ(text, Convert(file));
    // The plain recorder hears the same entries one by one.
    const std::string single = Observe(file);
    EXPECT_EQ(single.find("entries"), std::string::npos);
    EXPECT_NE(single.find("entry 62\nend 20048"), std::string::npos);
}

// A pair hands every hook to both observers, the first first: the window's
// report and its note log hear one conversion through it.
TEST(Observer, APairHandsEveryHookToBoth)
{
    const struct
    {
        const char* hook;
        void (*call)(CConversionObserver&);
    } rows[] = {
        {"header 1,2,96\n", [](CConversionObserver& o) { o.OnHeader(1, 2, 96); }},
        {"track 3\n", [](CConversionObserver& o) { o.OnTrackStart(3); }},
        {"tempo 5 400000\n", [](CConversionObserver& o) { o.OnTempo(5, 400000); }},
        {"start 7 0.5 61 60 1\n", [](CConversionObserver& o) { o.OnNoteStart(7, 0.5f, 61, 60, true); }},
        {"end 9 0.75 61\n", [](CConversionObserver& o) { o.OnNoteEnd(9, 0.75f, 61); }},
        {"entry 61\n", [](CConversionObserver& o) { o.OnEntry(61); }},
        // (The recorder takes a run through the default: one OnEntry each.)
        {"entry 61\nentry 61\n", [](CConversionObserver& o) { o.OnEntries(61, 2); }},
        {"loop 2 8 9\n", [](CConversionObserver& o) { o.OnLoop(2, 8, 9); }},
        {"finished 1 4 12\n", [](CConversionObserver& o) { o.OnTrackFinished(true, 4, 12); }},
        {"limit\n", [](CConversionObserver& o) { o.OnTextLimit(); }},
        {"passed over\n", [](CConversionObserver& o) { o.OnVoicePassedOver(); }},
        {"key moved\n", [](CConversionObserver& o) { o.OnKeyMoved(); }},
        {"rearticulated\n", [](CConversionObserver& o) { o.OnRearticulated(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hook);
        CRecorder first, second;
        CObserverPair both(first, second);
        row.call(both);
        EXPECT_EQ(first.log.str(), row.hook);
        EXPECT_EQ(second.log.str(), row.hook);
    }
}

// An observer that throws from one hook, as an observer out of memory would.
class CThrower : public CConversionObserver
{
public:
    explicit CThrower(int throwAt) : m_throwAt(throwAt) {}
    void OnHeader(std::uint16_t, std::uint16_t, std::uint16_t) override { Hook(0); }
    void OnNoteStart(std::uint64_t, float, int, int, bool) override { Hook(1); }
    void OnTrackFinished(bool, std::uint16_t, std::uint32_t) override { Hook(2); }

private:
    void Hook(int at)
    {
        if (at == m_throwAt)
            throw std::runtime_error("observer");
    }
    int m_throwAt;
};

// The run takes its observer back and closes the stream however the
// conversion ends: no pointer to an observer gone out of scope is left.
TEST(Observer, ARunClearsItsObserverOnEveryWayOut)
{
    const Bytes file = Cat({Header(0, 1, 96), Track({{0, NoteOn(60)}, {96, NoteOff(60)}, {0, EndOfTrack()}})});
    const struct
    {
        const char* name;
        int throwAt; // -1: no throw
    } rows[] = {{"finishes", -1}, {"throws at the header", 0}, {"throws at a note", 1}, {"throws at the end", 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CMidiConversion conversion;
        conversion.m_midiFile.OpenMemory(file.data(), file.size());
        bool threw = false;
        try {
            CThrower observer(row.throwAt);
            const CObservedRun run(conversion, observer);
            EXPECT_EQ(conversion.m_observer, &observer);
            conversion.ReadMidiFile();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throwAt >= 0);
        EXPECT_EQ(conversion.m_observer, nullptr);
        EXPECT_FALSE(conversion.m_midiFile.IsOpen());
    }
}
