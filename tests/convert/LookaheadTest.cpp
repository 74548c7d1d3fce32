// Tracks scouted ahead on other threads: the conversion passes over the
// silent ones and converts the rest itself, and the text is the same as
// when every track is converted in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <unistd.h>

#include "MidiBuilder.h"
#include "convert/MidiConversion.h"
#include "convert/TrackLookahead.h"

using namespace MidiBuilder;

namespace
{
// Controller, pitch-bend and pressure events under running status, note
// ends, and an end of track: nothing that writes text.
std::vector<CRow> SilentRows(std::uint32_t events)
{
    std::vector<CRow> rows;
    std::uint32_t tick = 0;
    for (std::uint32_t i = 0; i < events; ++i) {
        tick += i % 7 == 0 ? 200 : 3;
        const auto value = static_cast<std::uint8_t>(i & 0x7F);
        switch (i % 5) {
        case 0:
            rows.push_back({tick, {0xB0, 7, value}});
            break;
        case 1:
            rows.push_back({tick, {11, value}});
            break;
        case 2:
            rows.push_back({tick, {0xE1, value, 0x40}});
            break;
        case 3:
            rows.push_back({tick, NoteOff(60)});
            break;
        default:
            rows.push_back({tick, {0x90, 62, 0}});
            break;
        }
    }
    rows.push_back({tick, EndOfTrack()});
    return rows;
}

Bytes Silent(std::uint32_t events = 50)
{
    return Track(SilentRows(events));
}

Bytes Melody()
{
    return Track({{0, NoteOn(60)}, {240, NoteOff(60)}, {240, NoteOn(64)}, {960, NoteOff(64)}, {960, EndOfTrack()}});
}

// A track chunk whose length field says `shorter` bytes less than its body.
Bytes ShortLength(const Bytes& track, std::uint32_t shorter)
{
    Bytes out = track;
    const std::uint32_t length = static_cast<std::uint32_t>(track.size() - 8) - shorter;
    const Bytes field = U32(length);
    std::copy(field.begin(), field.end(), out.begin() + 4);
    return out;
}

// ConvertWithLookahead on threads kept from one conversion to the next.
std::string ConvertOnKeptThreads(const Bytes& bytes, CScoutThreads& threads, bool waitForThreads,
                                 std::size_t& handedOver)
{
    CMidiConversion doc;
    doc.m_text.clear();
    doc.m_midiFile.OpenMemory(bytes.data(), bytes.size());
    {
        CTrackLookahead lookahead(doc.m_midiFile, threads, 0);
        EXPECT_EQ(lookahead.Threads(), threads.Count());
        if (waitForThreads)
            lookahead.WaitUntilIdle();
        doc.m_lookahead = &lookahead;
        doc.ReadMidiFile();
        doc.m_lookahead = nullptr;
        handedOver += lookahead.SilentTracksHandedOver();
    }
    doc.m_midiFile.Close();
    return doc.m_text;
}

struct CCase
{
    const char* m_name;
    Bytes m_file;
    std::size_t m_handedOver; // tracks passed over when every track was scouted first
};
} // namespace

TEST(Lookahead, Cases)
{
    std::vector<CRow> silenceThenNote = SilentRows(300);
    silenceThenNote.insert(silenceThenNote.end() - 1, {{20000, NoteOn(67)}, {20480, NoteOff(67)}});
    std::vector<CRow> notesAfterEnd = SilentRows(20);
    notesAfterEnd.push_back({5000, NoteOn(67)});
    notesAfterEnd.push_back({5480, NoteOff(67)});
    // A catch-up past the text limit: 40,000 steps of a held note.
    const Bytes longNote = Track({{0, NoteOn(72)}, {96 * 10000, NoteOff(72)}, {96 * 10000, EndOfTrack()}});

    const CCase cases[] = {
        {"silent tracks around a melody", Cat({Header(1, 5, 96), Silent(), Silent(400), Melody(), Silent()}), 3},
        {"a note start late in a track", Cat({Header(1, 2, 96), Silent(), Track(silenceThenNote)}), 1},
        {"notes after an end of track that closed no array", Cat({Header(1, 1, 96), Track(notesAfterEnd)}), 0},
        {"note-ons of velocity 0 start no note",
         Cat({Header(1, 1, 96), Track({{0, {0x90, 60, 0}}, {10, {61, 0}}, {20, EndOfTrack()}})}), 1},
        {"empty track chunks", Cat({Header(1, 3, 96), Tag("MTrk"), U32(0), Silent(), Tag("MTrk"), U32(0)}), 3},
        {"a track whose last event runs past its length",
         Cat({Header(1, 3, 96), ShortLength(Silent(), 2), Silent(), Melody()}), 1},
        {"the last track meets the end of the input", Cat({Header(1, 2, 96), Silent(), ShortLength(Silent(), -100u)}),
         1},
        {"other chunks between tracks",
         Cat({Header(1, 2, 96), Tag("XFIH"), U32(4), Bytes(4, 0), Silent(), Bytes(4, 0), Melody()}), 1},
        {"bytes that put the chunk scan out of step", Cat({Header(1, 2, 96), Bytes(3, 0), Silent(), Melody()}), 0},
        {"a second header changes the division", Cat({Header(1, 2, 480), Silent(), Header(1, 1, 96), Melody()}), 1},
        {"the text limit ends the conversion before silent tracks",
         Cat({Header(1, 4, 96), longNote, Silent(), Silent(), Melody()}), 0},
        {"a file with no tracks", Header(0, 0, 96), 0},
    };
    // Kept threads serve one lookahead after another.
    CScoutThreads kept(2);
    ASSERT_EQ(kept.Count(), 2u);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string expected = Convert(c.m_file);
        std::size_t keptHandedOver = 0;
        EXPECT_EQ(ConvertOnKeptThreads(c.m_file, kept, true, keptHandedOver), expected);
        EXPECT_EQ(keptHandedOver, c.m_handedOver) << "kept threads";
        EXPECT_EQ(ConvertOnKeptThreads(c.m_file, kept, false, keptHandedOver), expected) << "kept, not waited for";
        for (const unsigned threads : {1u, 3u}) {
            std::size_t handedOver = 0;
            EXPECT_EQ(ConvertWithLookahead(c.m_file, threads, true, &handedOver), expected) << Hex(c.m_file);
            EXPECT_EQ(handedOver, c.m_handedOver) << threads << " threads";
            EXPECT_EQ(ConvertWithLookahead(c.m_file, threads), expected) << threads << " threads, not waited for";
        }
    }
}

TEST(Lookahead, LongTracksOfAFileAreScoutedWithPositionedReads)
{
    // Tracks longer than the shortest one worth scouting, read from a file
    // as tallisk-convert does.
    const Bytes longSilent = Silent(130000);
    ASSERT_GT(longSilent.size(), CTrackLookahead::kMinChunkLength);
    const Bytes file = Cat({Header(1, 5, 96), longSilent, Silent(), Melody(), longSilent, longSilent});
    const std::string expected = Convert(file);
    ASSERT_NE(expected.find("TrackLength0[]={40};"), std::string::npos) << expected;

    const auto path =
        std::filesystem::temp_directory_path() / ("tallisk-lookahead-" + std::to_string(::getpid()) + ".mid");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    for (const bool wait : {true, false}) {
        CMidiConversion doc;
        doc.m_text.clear();
        ASSERT_TRUE(doc.m_midiFile.Open(path.string()));
        {
            CTrackLookahead lookahead(doc.m_midiFile, 2);
            ASSERT_EQ(lookahead.Threads(), 2u);
            if (wait)
                lookahead.WaitUntilIdle();
            doc.m_lookahead = &lookahead;
            doc.ReadMidiFile();
            doc.m_lookahead = nullptr;
            if (wait) {
                // The short ones are converted in turn.
                EXPECT_EQ(lookahead.SilentTracksHandedOver(), 3u);
            }
        }
        EXPECT_EQ(doc.m_midiFile.Error(), 0);
        EXPECT_TRUE(doc.m_midiFile.Eof());
        doc.m_midiFile.Close();
        EXPECT_EQ(doc.m_text, expected);
    }
    std::filesystem::remove(path);
}

TEST(Lookahead, NothingIsScoutedWhereItCannotHelp)
{
    const Bytes file = Cat({Header(1, 1, 96), Silent()});
    CMidiReader memory;
    memory.OpenMemory(file.data(), file.size());
    // No threads, or a file too short for a chunk of the shortest length worth scouting.
    EXPECT_EQ(CTrackLookahead(memory, 0, 0).Threads(), 0u);
    EXPECT_EQ(CTrackLookahead(memory, 4).Threads(), 0u);
    EXPECT_EQ(CTrackLookahead(memory, 4, 0).Threads(), 4u);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    CMidiReader pipe;
    pipe.Attach(fds[0]);
    EXPECT_EQ(CTrackLookahead(pipe, 4, 0).Threads(), 0u);
    pipe.Close();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Lookahead, ThreadsFollowTheProcessorsAllowed)
{
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // As under "taskset -c N": one processor leaves none for a scout.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(CTrackLookahead::DefaultThreads(), 0u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

TEST(Lookahead, APieceCountsOnlyFromAStartThatThePieceBeforeMeets)
{
    // A mixed stream, whose every status follows a delta time, cut in two
    // pieces in the middle; once with a system-exclusive event across the
    // middle whose data look like a delta and a status. The second piece
    // starts there; the first reads past it and converts the track itself.
    const auto rows = [](bool sysExInMiddle, bool noteAtEnd) {
        std::vector<CRow> out;
        std::uint32_t tick = 0;
        const auto events = [&](std::uint32_t count) {
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto value = static_cast<std::uint8_t>(i & 0x7F);
                const Bytes kinds[] = {{0xB0, 7, value}, {0xE0, value, 0x40}, {0xD0, value}};
                out.push_back({++tick, kinds[i % 3]});
            }
        };
        events(200);
        if (sysExInMiddle) {
            Bytes data;
            while (data.size() < 2000)
                data.insert(data.end(), {0x00, 0xB0, 0x10});
            out.push_back({++tick, Cat({{0xF0}, Vlq(static_cast<std::uint32_t>(data.size())), data})});
        }
        events(200);
        if (noteAtEnd)
            out.push_back({++tick, NoteOn(60)});
        out.push_back({tick + 96, EndOfTrack()});
        return out;
    };
    struct CPieceCase
    {
        const char* m_name;
        bool m_sysExInMiddle;
        bool m_noteAtEnd;
        std::size_t m_handedOver;
        std::size_t m_joined;
    };
    const CPieceCase cases[] = {
        {"a start that is an event start", false, false, 1, 1},
        {"a start inside a system-exclusive event", true, false, 1, 0},
        {"a note after a start that is an event start", false, true, 0, 0},
        {"a note after a start inside a system-exclusive event", true, true, 0, 0},
    };
    for (const CPieceCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const Bytes track = Track(rows(c.m_sysExInMiddle, c.m_noteAtEnd));
        const Bytes file = Cat({Header(1, 2, 96), Melody(), track});
        const std::string expected = Convert(file);
        std::size_t handedOver = 0;
        std::size_t joined = 0;
        EXPECT_EQ(ConvertWithLookahead(file, 1, true, &handedOver, (track.size() - 8) / 2, &joined), expected);
        EXPECT_EQ(handedOver, c.m_handedOver);
        EXPECT_EQ(joined, c.m_joined);
    }
}
