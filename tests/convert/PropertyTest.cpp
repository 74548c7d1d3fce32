// Many generated and randomly damaged files: every conversion ends, stays
// within the text limit plus what one catch-up may add, writes the same text
// with and without an observer and with tracks scouted ahead, and its text
// compiles as C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <unistd.h>

#include "MidiBuilder.h"
#include "convert/ConversionObserver.h"
#include "convert/ConversionOptions.h"
#include "convert/EventReader.h"
#include "convert/MidiConversion.h"
#include "convert/MidiReader.h"
#include "convert/TimingMap.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/SongHeader.h"
#include "tests/support/CountingObserver.h"
#include "tests/support/ReferenceConverter.h"

using namespace MidiBuilder;

namespace
{
class CRandom
{
public:
    explicit CRandom(std::uint32_t seed) : m_engine(seed) {}
    // A whole number in [low, high].
    std::uint32_t Between(std::uint32_t low, std::uint32_t high)
    {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(m_engine);
    }
    bool Chance(unsigned percent) { return Between(1, 100) <= percent; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Between(0, 255)); }

private:
    std::mt19937 m_engine;
};

std::uint32_t RandomDelta(CRandom& random)
{
    const std::uint32_t kind = random.Between(1, 1000);
    if (kind <= 850)
        return random.Between(0, 48);
    if (kind <= 980)
        return random.Between(48, 480);
    if (kind <= 999)
        return random.Between(480, 1u << 14);
    return random.Between(1u << 14, 1u << 21);
}

std::uint8_t RandomKey(CRandom& random)
{
    if (random.Chance(90))
        return static_cast<std::uint8_t>(random.Between(36, 96));
    return random.Chance(80) ? static_cast<std::uint8_t>(random.Between(0, 127)) : random.Byte();
}

// One event after its delta time; status is the running status so far.
Bytes RandomEvent(CRandom& random, std::uint8_t& status)
{
    const std::uint8_t channel = static_cast<std::uint8_t>(random.Between(0, 15));
    // A channel event, written under running status when it repeats the status.
    const auto channelEvent = [&](std::uint8_t kind, Bytes data) {
        const auto newStatus = static_cast<std::uint8_t>(kind | (random.Chance(80) ? status & 0x0F : channel));
        Bytes event;
        if (newStatus != status || random.Chance(20))
            event.push_back(newStatus);
        status = newStatus;
        event.insert(event.end(), data.begin(), data.end());
        return event;
    };
    const auto meta = [&](std::uint8_t type, Bytes data) {
        status = 0xFF;
        return Cat({{0xFF, type}, Vlq(static_cast<std::uint32_t>(data.size())), data});
    };
    const std::uint32_t kind = random.Between(1, 100);
    if (kind <= 30)
        return channelEvent(0x90, {RandomKey(random), static_cast<std::uint8_t>(random.Between(1, 127))});
    if (kind <= 45)
        return channelEvent(0x80, {RandomKey(random), static_cast<std::uint8_t>(random.Byte() & 0x7F)});
    if (kind <= 55)
        return channelEvent(0x90, {RandomKey(random), 0});
    if (kind <= 65)
        return channelEvent(0xB0, {static_cast<std::uint8_t>(random.Between(0, 119)),
                                   static_cast<std::uint8_t>(random.Between(0, 127))});
    if (kind <= 68)
        return channelEvent(0xC0, {static_cast<std::uint8_t>(random.Between(0, 127))});
    if (kind <= 71)
        return channelEvent(0xD0, {static_cast<std::uint8_t>(random.Between(0, 127))});
    if (kind <= 74)
        return channelEvent(0xA0, {RandomKey(random), static_cast<std::uint8_t>(random.Between(0, 127))});
    if (kind <= 80)
        return channelEvent(0xE0, {static_cast<std::uint8_t>(random.Between(0, 127)),
                                   static_cast<std::uint8_t>(random.Between(0, 127))});
    if (kind <= 84) {
        Bytes text(random.Between(0, random.Chance(10) ? 300 : 20), 'x');
        return meta(static_cast<std::uint8_t>(random.Between(1, 7)), text);
    }
    if (kind <= 87)
        return meta(0x51, {random.Byte(), random.Byte(), random.Byte()});
    if (kind <= 88)
        return meta(0x00, random.Chance(50) ? Bytes{} : Bytes{0, 1});
    if (kind <= 90)
        return meta(0x2F, {});
    if (kind <= 93) {
        status = 0xF0;
        Bytes data(random.Between(0, 40), 0x11);
        data.push_back(0xF7);
        return Cat({{0xF0}, Vlq(static_cast<std::uint32_t>(data.size())), data});
    }
    if (kind <= 95) {
        status = 0xF7;
        return {0xF7, 0x02, 0xF3, 0x01};
    }
    if (kind <= 97) {
        status = static_cast<std::uint8_t>(random.Between(0xF1, 0xFE));
        return {status};
    }
    return {random.Byte()};
}

Bytes RandomTrack(CRandom& random)
{
    std::vector<CRow> rows;
    std::uint8_t status = 0;
    std::uint32_t tick = 0;
    const std::uint32_t events = random.Between(0, random.Chance(10) ? 400 : 60);
    for (std::uint32_t i = 0; i < events; ++i) {
        tick += RandomDelta(random);
        rows.push_back({tick, RandomEvent(random, status)});
    }
    if (random.Chance(85))
        rows.push_back({tick + RandomDelta(random), EndOfTrack()});
    return Track(rows);
}

Bytes RandomFile(CRandom& random)
{
    static const std::uint16_t kDivisions[] = {96, 96, 120, 192, 384, 480, 480, 960, 1000, 0xE728};
    std::uint16_t division = kDivisions[random.Between(0, std::size(kDivisions) - 1)];
    if (random.Chance(3))
        division = static_cast<std::uint16_t>(random.Between(0, 3)); // long beats, or none
    else if (random.Chance(5))
        division = static_cast<std::uint16_t>(random.Between(0, 65535));
    const std::uint32_t tracks = random.Between(0, 5);
    Bytes file;
    if (random.Chance(5))
        file = Bytes(random.Between(1, 9), 0);
    file = Cat(
        {file, Header(static_cast<std::uint16_t>(random.Between(0, 2)), static_cast<std::uint16_t>(tracks), division)});
    for (std::uint32_t i = 0; i < tracks; ++i) {
        if (random.Chance(5))
            file = Cat({file, Tag("XFIH"), U32(8), Bytes(8, 0x42)});
        file = Cat({file, RandomTrack(random)});
    }
    return file;
}

// A track that plays no note: channel events under running status, note
// ends (note-offs and note-ons of velocity 0), meta and system-exclusive
// events.
Bytes RandomSilentTrack(CRandom& random)
{
    std::vector<CRow> rows;
    std::uint8_t status = 0;
    std::uint32_t tick = 0;
    const auto data = [&] { return static_cast<std::uint8_t>(random.Between(0, 127)); };
    const std::uint32_t events = random.Between(0, random.Chance(10) ? 2000 : 200);
    // Half the tracks are a sequencer's mixed streams: no note ends among
    // the channel events, and mostly deltas of a few ticks.
    const bool mixed = random.Chance(50);
    for (std::uint32_t i = 0; i < events; ++i) {
        tick += mixed && random.Chance(90) ? random.Between(0, 2) : RandomDelta(random);
        const std::uint32_t kind = random.Between(1, mixed ? 98 : 100);
        Bytes event;
        if (kind <= 85 || (mixed && kind <= 97)) {
            static const std::uint8_t kKinds[] = {0x80, 0x90, 0xA0, 0xB0, 0xB0, 0xC0, 0xD0, 0xE0};
            const auto newStatus =
                static_cast<std::uint8_t>(kKinds[random.Between(mixed ? 2 : 0, std::size(kKinds) - 1)] |
                                          (random.Chance(80) ? status & 0x0F : random.Between(0, 15)));
            if (newStatus != status || random.Chance(10))
                event.push_back(newStatus);
            status = newStatus;
            event.push_back(data());
            if (status < 0xC0 || status >= 0xE0)
                event.push_back((status & 0xF0) == 0x90 ? 0 : data());
        } else if (kind <= 95) {
            status = 0xFF;
            event = Cat({{0xFF, static_cast<std::uint8_t>(random.Between(1, 7))}, Vlq(3), {'a', 'b', 'c'}});
        } else if (kind <= 99) {
            status = 0xF0;
            event = {0xF0, 0x03, 0x7E, 0x01, 0xF7};
        } else {
            status = 0xFF;
            event = EndOfTrack();
        }
        rows.push_back({tick, std::move(event)});
    }
    if (random.Chance(85))
        rows.push_back({tick + RandomDelta(random), EndOfTrack()});
    return Track(rows);
}

void Damage(CRandom& random, Bytes& file)
{
    const std::uint32_t damages = random.Between(1, 4);
    for (std::uint32_t i = 0; i < damages && !file.empty(); ++i) {
        const std::size_t at = random.Between(0, static_cast<std::uint32_t>(file.size() - 1));
        switch (random.Between(0, 5)) {
        case 0: // one bit flipped
            file[at] ^= static_cast<std::uint8_t>(1u << random.Between(0, 7));
            break;
        case 1: // one byte replaced
            file[at] = random.Byte();
            break;
        case 2: // cut off
            file.resize(at);
            break;
        case 3: { // bytes inserted
            Bytes inserted(random.Between(1, 8));
            for (auto& byte : inserted)
                byte = random.Byte();
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
            break;
        }
        case 4: { // bytes removed
            const std::size_t count = std::min<std::size_t>(random.Between(1, 16), file.size() - at);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + count));
            break;
        }
        default: // four bytes replaced, as a damaged length field
            for (std::size_t j = at; j < std::min(file.size(), at + 4); ++j)
                file[j] = random.Byte();
            break;
        }
    }
}

// A track dense in what the timing map keeps, among what it passes over:
// tempo events, loop-start controllers in runs of other controllers, loop
// markers, notes, pitch bend, system-exclusive data and long deltas.
Bytes RandomTimedBody(CRandom& random)
{
    std::vector<CRow> rows;
    std::uint8_t status = 0;
    std::uint32_t tick = 0;
    const auto data = [&] { return static_cast<std::uint8_t>(random.Between(0, 127)); };
    const std::uint32_t events = random.Between(0, random.Chance(10) ? 1500 : 150);
    for (std::uint32_t i = 0; i < events; ++i) {
        tick += random.Chance(70) ? random.Between(0, 3) : RandomDelta(random);
        const std::uint32_t kind = random.Between(1, 100);
        Bytes event;
        if (kind <= 60) {
            static const std::uint8_t kKinds[] = {0x80, 0x90, 0xB0, 0xB0, 0xB0, 0xC0, 0xE0, 0xA0, 0xD0};
            const auto newStatus = static_cast<std::uint8_t>(kKinds[random.Between(0, std::size(kKinds) - 1)] |
                                                             (random.Chance(80) ? status & 0x0F : data() & 0x0F));
            if (newStatus != status || random.Chance(10))
                event.push_back(newStatus);
            status = newStatus;
            const bool loopStart = (status & 0xF0) == 0xB0 && random.Chance(15);
            event.push_back(loopStart ? CTimingMap::kLoopStartController : data());
            if (status < 0xC0 || status >= 0xE0)
                event.push_back(data());
        } else if (kind <= 80) {
            status = 0xFF;
            event = SetTempo(random.Between(1, 0xFFFFFF));
        } else if (kind <= 90) {
            static const char* const kTexts[] = {"loopStart", "[", " LoopEnd ", "]", "verse"};
            status = 0xFF;
            event = MetaText(random.Chance(50) ? 0x01 : 0x06, kTexts[random.Between(0, std::size(kTexts) - 1)]);
        } else if (kind <= 96) {
            status = 0xF0;
            event = {0xF0, 0x03, 0x7E, 0x01, 0xF7};
        } else {
            status = 0xFF;
            event = EndOfTrack();
        }
        rows.push_back({tick, std::move(event)});
    }
    return Body(rows);
}

// What a walk of EventReader saw: each note and meta event with its tick,
// and each meta event's offset in the chunk (after its length).
struct CSeenEvent
{
    std::uint32_t m_offset;
    std::uint64_t m_tick;
    int m_kind; // the note's status, or 0x100 + the meta event's type
    bool operator==(const CSeenEvent&) const = default;
};

// A walk configured as the track conversion's (blocks of events, no
// watched controller, beats kept) or as the timing map's (the loop-start
// controller watched, no blocks, ticks alone).
template <int kWatched, bool kKeepBeats>
struct CRecordingWalk
{
    static constexpr bool kBeats = kKeepBeats;
    static constexpr bool kTicks = true;
    static constexpr int kWatchedController = kWatched;
    std::uint32_t m_length;
    std::vector<CSeenEvent> m_seen;
    EventReader::EStep BeforeEvent(std::uint32_t) const { return EventReader::EStep::kGo; }
    std::uint32_t RunStop() const { return m_length; }
    bool Note(std::uint8_t status, std::int8_t, std::uint8_t, float, std::uint64_t tick)
    {
        m_seen.push_back({0, tick, status});
        return true;
    }
    void WatchedController(std::uint64_t) {}
    void Meta(CMidiCursor&, int type, std::uint32_t&, std::uint32_t& byteCounter, std::uint64_t tick)
    {
        m_seen.push_back({byteCounter, tick, 0x100 + type});
    }
};

template <int kWatched, bool kKeepBeats>
std::pair<std::vector<CSeenEvent>, std::uint32_t> Walk(const Bytes& body)
{
    CMidiReader reader;
    reader.OpenMemory(body.data(), body.size());
    CMidiCursor in(reader);
    const auto length = static_cast<std::uint32_t>(body.size());
    CRecordingWalk<kWatched, kKeepBeats> walk{length, {}};
    std::vector<float> deltaBeats(1u << 14);
    for (std::size_t ticks = 0; ticks < deltaBeats.size(); ++ticks)
        deltaBeats[ticks] = static_cast<float>(ticks) / 96.0f;
    const EventReader::CWalkEnd end = EventReader::ReadTrackEvents(in, length, 0, deltaBeats.data(), 96.0f, walk);
    in.Release();
    return {walk.m_seen, end.m_byteCounter};
}

// The tempo events an observed conversion hears, in the timing map's order.
class CTempoObserver : public CConversionObserver
{
public:
    void OnTempo(std::uint64_t tick, std::uint32_t tempo) override { m_tempi.push_back({tick, tempo}); }
    void OnTextLimit() override { m_limited = true; }
    std::vector<CTimingMap::CTempo> Ordered() const
    {
        std::vector<CTimingMap::CTempo> tempi = m_tempi;
        std::stable_sort(tempi.begin(), tempi.end(), [](const auto& a, const auto& b) { return a.m_tick < b.m_tick; });
        return tempi;
    }
    bool m_limited = false;

private:
    std::vector<CTimingMap::CTempo> m_tempi;
};

std::string ConvertObserved(const Bytes& bytes)
{
    CCountingObserver counter;
    return Convert(bytes, &counter);
}

// The most one catch-up can write: every step up to 2^22 beats, with
// entries of a damaged key (ten characters and the separator), and its line breaks.
constexpr std::size_t kLongestCatchUp = 16777217u * 11 + (16777217u / 10 + 1) * 3;
// The text limit, one catch-up, and the pieces one event and the finishing add.
constexpr std::size_t kLongestText = 60000 + kLongestCatchUp + 200;
// Texts past the text limit are long runs of one entry; the compiler check
// takes all texts up to a little past the limit and only some of those
// longer ones, which would only make it slow.
constexpr std::size_t kLongTextSize = 70000;
constexpr std::size_t kLongTextsCompiled = 4 << 20;

// Writes texts as one C file, each text's array names made its own with
// macros, so that the texts can stand side by side.
void WriteAsC(const std::vector<std::string>& texts, std::size_t first, std::size_t count,
              const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string& text = texts[i];
        std::set<std::string> names;
        for (std::size_t track = text.find("Track"); track != std::string::npos;
             track = text.find("Track", track + 1)) {
            // A prefix (--prefix) belongs to the name.
            std::size_t at = track;
            while (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                --at;
            std::size_t end = track + 5;
            if (text.compare(end, 6, "Length") == 0)
                end += 6;
            else if (text.compare(end, 4, "Loop") == 0)
                end += 4;
            const std::size_t digits = end;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end > digits)
                names.insert(text.substr(at, end - at));
        }
        for (const auto& name : names)
            out << "#define " << name << " text" << i << '_' << name << '\n';
        out << text << '\n';
        for (const auto& name : names)
            out << "#undef " << name << '\n';
    }
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::string content;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            content.append(chunk, got);
        std::fclose(in);
    }
    return content;
}

// Runs the C compiler on every file, several at a time; returns the files it
// refused. Keys of 0x80 and more draw overflow warnings: only errors count.
std::set<std::string> RefusedByCompiler(const std::vector<std::filesystem::path>& sources,
                                        const std::filesystem::path& dir, const std::string& compiler = "cc")
{
    const auto list = dir / "sources.txt";
    const auto refused = dir / "refused.txt";
    {
        std::ofstream out(list);
        for (const auto& source : sources)
            out << source.string() << '\n';
    }
    const std::string command = "xargs -P \"$(nproc)\" -n 1 sh -c '" + compiler +
                                " -fsyntax-only -w -x c \"$0\" > \"$0.txt\" 2>&1 || echo \"$0\"' < '" + list.string() +
                                "' > '" + refused.string() + "'";
    std::system(command.c_str());
    std::set<std::string> result;
    std::ifstream in(refused);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.insert(line);
    return result;
}
// Compiles the texts with the given compiler command and names the files
// whose text it refuses.
void ExpectCompiles(const std::vector<Bytes>& files, const std::vector<std::string>& texts, const std::string& compiler)
{
    // Batches of texts per compiler run, and several runs at a time, keep
    // the test fast.
    const auto dir = std::filesystem::temp_directory_path() / ("tallisk-property-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    constexpr std::size_t kBatchBytes = 1 << 20;
    std::vector<std::filesystem::path> sources;
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    for (std::size_t first = 0; first < texts.size();) {
        std::size_t count = 0;
        std::size_t bytes = 0;
        while (first + count < texts.size() && (count == 0 || bytes + texts[first + count].size() <= kBatchBytes))
            bytes += texts[first + count++].size();
        sources.push_back(dir / ("batch" + std::to_string(batches.size()) + ".c"));
        WriteAsC(texts, first, count, sources.back());
        batches.emplace_back(first, count);
        first += count;
    }
    const std::set<std::string> refused = RefusedByCompiler(sources, dir, compiler);
    for (const auto& source : sources)
        ASSERT_TRUE(std::filesystem::exists(source.string() + ".txt")) << "the compiler did not run on " << source;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        if (refused.count(sources[b].string()) == 0)
            continue;
        // Find the text that the compiler refused.
        for (std::size_t i = batches[b].first; i < batches[b].first + batches[b].second; ++i) {
            const auto single = dir / "single.c";
            WriteAsC(texts, i, 1, single);
            if (!RefusedByCompiler({single}, dir, compiler).empty()) {
                ADD_FAILURE() << ReadFile(dir / "single.c.txt") << "\nfile: " << Hex(files[i]) << "\ntext:\n"
                              << texts[i];
                break;
            }
        }
    }
    EXPECT_TRUE(refused.empty()) << refused.size() << " of " << sources.size() << " batches refused";
    std::filesystem::remove_all(dir);
}
} // namespace

TEST(Property, GeneratedAndDamagedFiles)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no C compiler named cc";

    constexpr int kFiles = 2000;
    CRandom random(20261222);
    std::vector<Bytes> files;
    std::vector<std::string> texts;
    std::size_t longTextBytes = 0;
    for (int i = 0; i < kFiles; ++i) {
        Bytes file = RandomFile(random);
        // Two files in three are damaged.
        if (i % 3 != 0)
            Damage(random, file);
        std::string text = Convert(file);
        ASSERT_LE(text.size(), kLongestText) << Hex(file);
        ASSERT_EQ(ConvertObserved(file), text) << Hex(file);
        ASSERT_EQ(ConvertWithLookahead(file, 2), text) << Hex(file);
        if (text.size() > kLongTextSize) {
            if (longTextBytes + text.size() > kLongTextsCompiled)
                continue;
            longTextBytes += text.size();
        }
        files.push_back(std::move(file));
        texts.push_back(std::move(text));
    }
    ASSERT_GE(texts.size(), static_cast<std::size_t>(kFiles * 9 / 10));

    ExpectCompiles(files, texts, "cc");
}

TEST(Property, TracksScoutedAheadConvertAsInOrder)
{
    // Files of mostly silent tracks, the ones that threads scouting ahead
    // pass over, among tracks that play, other chunks, and a second header
    // with another division; half of them damaged. Whatever the threads
    // find, the text must be the one the conversion writes in order.
    CRandom random(7031);
    std::size_t handedOver = 0;
    std::size_t piecesHandedOver = 0;
    std::size_t joined = 0; // of those, tracks joined from pieces
    constexpr int kFiles = 1500;
    for (int i = 0; i < kFiles; ++i) {
        Bytes file = Header(1, 4, static_cast<std::uint16_t>(random.Chance(90) ? 480 : random.Between(0, 65535)));
        const std::uint32_t tracks = random.Between(1, 8);
        for (std::uint32_t t = 0; t < tracks; ++t) {
            if (random.Chance(5))
                file = Cat({file, Tag("XFIH"), U32(4), Bytes(4, 0x42)});
            if (random.Chance(5))
                file = Cat({file, Header(1, 1, static_cast<std::uint16_t>(random.Between(1, 960)))});
            file = Cat({file, random.Chance(80) ? RandomSilentTrack(random) : RandomTrack(random)});
        }
        if (i % 2 == 1)
            Damage(random, file);
        const std::string text = Convert(file);
        const auto threads = 1 + static_cast<unsigned>(i % 3);
        ASSERT_EQ(ConvertWithLookahead(file, threads), text) << Hex(file);
        ASSERT_EQ(ConvertWithLookahead(file, threads, true, &handedOver), text) << Hex(file);
        // The same with tracks scouted in pieces of a few events.
        const std::uint64_t pieceLength = random.Between(16, 600);
        ASSERT_EQ(ConvertWithLookahead(file, threads, false, nullptr, pieceLength), text) << Hex(file);
        ASSERT_EQ(ConvertWithLookahead(file, threads, true, &piecesHandedOver, pieceLength, &joined), text)
            << Hex(file);
    }
    // The threads must have done their part for the test to mean anything.
    EXPECT_GT(handedOver, static_cast<std::size_t>(kFiles) * 2);
    EXPECT_GT(piecesHandedOver, static_cast<std::size_t>(kFiles) * 2);
    EXPECT_GT(joined, static_cast<std::size_t>(kFiles) / 2);
}

TEST(Property, ChannelEventRunsTimeNotesAsMetaEventsDo)
{
    // The same delta times, once carried by runs of controller, pitch-bend
    // and pressure events under running status, once by empty text events:
    // neither writes anything, so both files must give the same text. Long
    // runs under one status, and the mixed streams of a sequencer, a new
    // status every event or two and deltas of a few ticks.
    struct CShape
    {
        unsigned m_newStatusPercent;
        unsigned m_shortDeltaPercent; // deltas of 0 to 2 ticks
    };
    CRandom random(4242);
    for (int file = 0; file < 600; ++file) {
        const CShape shape = file % 2 == 0 ? CShape{2, 0} : CShape{60, 90};
        static const std::uint16_t kDivisions[] = {1, 24, 96, 120, 384, 480, 960, 1000, 59176};
        const std::uint16_t division = kDivisions[random.Between(0, std::size(kDivisions) - 1)];
        std::vector<CRow> channel;
        std::vector<CRow> meta;
        std::uint32_t tick = 0;
        std::uint8_t status = 0;
        const std::uint32_t events = random.Between(1, 3000);
        for (std::uint32_t i = 0; i < events; ++i) {
            const std::uint32_t kind = random.Between(1, 100);
            const std::uint32_t delta = random.Chance(shape.m_shortDeltaPercent) ? random.Between(0, 2)
                                        : kind <= 80                             ? random.Between(0, 127)
                                        : kind <= 98                             ? random.Between(128, 16383)
                                                                                 : random.Between(16384, 1u << 20);
            tick += delta;
            if (random.Chance(3)) {
                const Bytes note = random.Chance(50) ? NoteOn(RandomKey(random)) : NoteOff(RandomKey(random));
                channel.push_back({tick, note});
                meta.push_back({tick, note});
                status = note[0];
                continue;
            }
            // Runs keep their status; now and then a new one is written out.
            if (status < 0xA0 || status >= 0xF0 || random.Chance(shape.m_newStatusPercent)) {
                static const std::uint8_t kStatuses[] = {0xA3, 0xB0, 0xB9, 0xC1, 0xD0, 0xE0, 0xEF};
                status = kStatuses[random.Between(0, std::size(kStatuses) - 1)];
                Bytes event{status, 1};
                if (status < 0xC0 || status >= 0xE0)
                    event.push_back(2);
                channel.push_back({tick, event});
            } else {
                Bytes event{3};
                if (status < 0xC0 || status >= 0xE0)
                    event.push_back(4);
                channel.push_back({tick, event});
            }
            meta.push_back({tick, {0xFF, 0x01, 0x00}});
        }
        channel.push_back({tick, EndOfTrack()});
        meta.push_back({tick, EndOfTrack()});
        const std::string expected = Convert(Cat({Header(0, 1, division), Track(meta)}));
        ASSERT_EQ(Convert(Cat({Header(0, 1, division), Track(channel)})), expected) << "file " << file;
    }
}

// The same over a table of conversion options: every text stays within
// the same bounds, is the same with an observer, and compiles, also with
// avr-gcc for the forms meant for it.
TEST(Property, GeneratedAndDamagedFilesWithOptions)
{
    if (std::system("cc --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no C compiler named cc";
    const bool haveAvr = std::system("avr-gcc --version > /dev/null 2>&1") == 0;
    using EType = CConversionOptions::EEntryType;
    const auto with = [](const std::function<void(CConversionOptions&)>& set) {
        CConversionOptions options;
        set(options);
        return options;
    };
    struct CSet
    {
        const char* m_name;
        CConversionOptions m_options;
        bool m_forAvr;
    };
    const std::vector<CSet> sets = {
        {"--voice highest --rearticulate", with([](auto& o) {
             o.m_voice = CConversionOptions::EVoice::kHighest;
             o.m_rearticulate = true;
         }),
         false},
        {"--voice lowest --no-drums", with([](auto& o) {
             o.m_voice = CConversionOptions::EVoice::kLowest;
             o.m_channels = static_cast<std::uint16_t>(0xFFFF & ~(1u << 9));
         }),
         false},
        {"--channels 1-3 --transpose -30 --range C2-C5", with([](auto& o) {
             o.m_channels = 7;
             o.m_transpose = -30;
             o.m_rangeLow = 36;
             o.m_rangeHigh = 72;
         }),
         false},
        {"--type signed char --prefix s_", with([](auto& o) {
             o.m_type = EType::kSignedChar;
             o.m_prefix = "s_";
         }),
         false},
        {"--type unsigned char --transpose 127", with([](auto& o) {
             o.m_type = EType::kUnsignedChar;
             o.m_transpose = 127;
         }),
         false},
        {"--type uint8_t --prefix song", with([](auto& o) {
             o.m_type = EType::kUint8;
             o.m_prefix = "song";
         }),
         true},
        {"--progmem --voice highest", with([](auto& o) {
             o.m_progmem = true;
             o.m_voice = CConversionOptions::EVoice::kHighest;
         }),
         true},
        {"--loop --step 0.5 --rearticulate", with([](auto& o) {
             o.m_loop = true;
             o.m_step = 0.5f;
             o.m_rearticulate = true;
         }),
         false},
        {"--step 0.125 --voice lowest", with([](auto& o) {
             o.m_step = 0.125f;
             o.m_voice = CConversionOptions::EVoice::kLowest;
         }),
         false},
        {"--grid-ms 37 --loop --prefix t_", with([](auto& o) {
             o.m_gridMs = 37.0;
             o.m_loop = true;
             o.m_prefix = "t_";
         }),
         false},
        {"--step 1 --loop --type uint8_t", with([](auto& o) {
             o.m_step = 1.0f;
             o.m_loop = true;
             o.m_type = EType::kUint8;
         }),
         true},
    };
    const auto stubs =
        std::filesystem::temp_directory_path() / ("tallisk-property-stubs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stubs / "avr");
    std::ofstream(stubs / "avr" / "pgmspace.h") << "#define PROGMEM\n";
    for (const auto& set : sets) {
        SCOPED_TRACE(set.m_name);
        CRandom random(20261223);
        std::vector<Bytes> files;
        std::vector<std::string> texts;
        std::size_t longTextBytes = 0;
        for (int i = 0; i < 300; ++i) {
            Bytes file = RandomFile(random);
            if (i % 3 != 0)
                Damage(random, file);
            std::string text = Convert(file, set.m_options);
            ASSERT_LE(text.size(), kLongestText + 64) << Hex(file);
            CCountingObserver counter;
            ASSERT_EQ(Convert(file, set.m_options, &counter), text) << Hex(file);
            if (text.size() > kLongTextSize) {
                if (longTextBytes + text.size() > kLongTextsCompiled / 4)
                    continue;
                longTextBytes += text.size();
            }
            files.push_back(std::move(file));
            texts.push_back(std::move(text));
        }
        // cc compiles the PROGMEM form with a stand-in for the AVR header.
        ExpectCompiles(files, texts, "cc -I'" + stubs.string() + "'");
        if (set.m_forAvr && haveAvr) {
            // No object on the AVR holds 32 KiB or more: only texts whose
            // arrays are all smaller go to its compiler.
            std::vector<Bytes> avrFiles;
            std::vector<std::string> avrTexts;
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (texts[i].size() < 120000) {
                    avrFiles.push_back(files[i]);
                    avrTexts.push_back(texts[i]);
                }
            ExpectCompiles(avrFiles, avrTexts, "avr-gcc -mmcu=atmega328p");
        }
    }
    std::filesystem::remove_all(stubs);
    if (!haveAvr)
        std::printf("avr-gcc is not installed (package gcc-avr): the AVR forms were compiled with cc only\n");
}

// The track conversion and the timing map read the events with one reader,
// each with its own fast paths (blocks of mixed events for the one, runs
// that stop at the loop-start controller for the other): on clean and
// damaged tracks, both must see every event at the same offset and tick,
// and whole files must give the observed conversion and the timing map the
// same tempo events.
TEST(Property, ConversionAndTimingMapSeeTheSameEvents)
{
    CRandom random(20261230);
    std::size_t seen = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes body = RandomTimedBody(random);
        if (i % 2 == 1)
            Damage(random, body);
        const auto asConverted = Walk<-1, true>(body);
        const auto asMapped = Walk<CTimingMap::kLoopStartController, false>(body);
        ASSERT_EQ(asConverted.second, asMapped.second) << Hex(body);
        ASSERT_TRUE(asConverted.first == asMapped.first) << Hex(body);
        seen += asConverted.first.size();
    }
    EXPECT_GT(seen, 100000u);

    std::size_t compared = 0;
    for (int i = 0; i < 1500; ++i) {
        Bytes file = Header(1, 3, static_cast<std::uint16_t>(random.Chance(90) ? 480 : random.Between(0, 65535)));
        const std::uint32_t tracks = random.Between(1, 4);
        for (std::uint32_t t = 0; t < tracks; ++t) {
            if (random.Chance(5))
                file = Cat({file, Tag("XFIH"), U32(4), Bytes(4, 0x42)});
            const Bytes body = RandomTimedBody(random);
            file = Cat({file, Tag("MTrk"), U32(static_cast<std::uint32_t>(body.size())), body});
        }
        if (i % 3 != 0)
            Damage(random, file);
        CTempoObserver observer;
        Convert(file, &observer);
        if (observer.m_limited)
            continue; // the text limit stopped the conversion before the map's end
        CMidiReader in;
        in.OpenMemory(file.data(), file.size());
        CTimingMap map;
        map.Collect(in);
        const auto heard = observer.Ordered();
        ASSERT_EQ(heard.size(), map.Tempi().size()) << Hex(file);
        for (std::size_t t = 0; t < heard.size(); ++t) {
            ASSERT_EQ(heard[t].m_tick, map.Tempi()[t].m_tick) << Hex(file);
            ASSERT_EQ(heard[t].m_usPerQuarter, map.Tempi()[t].m_usPerQuarter) << Hex(file);
        }
        ++compared;
    }
    EXPECT_GT(compared, 1200u);
}

namespace
{
// The reference converter's text, or nothing for one too long to check
// cheaply.
std::optional<std::string> Reference(const Bytes& file, const CReferenceForm& form = {})
{
    return ReferenceConvert(file.data(), file.size(), form, 4u << 20);
}

// The plain text with its declarations as --type signed char --prefix r_
// writes them.
std::string AsRuled(std::string text)
{
    for (const auto& [plain, ruled] :
         {std::pair<std::string, std::string>{"const char Track", "const signed char r_Track"},
          {"const int TrackLength", "const int r_TrackLength"}})
        for (std::size_t at = 0; (at = text.find(plain, at)) != std::string::npos; at += ruled.size())
            text.replace(at, plain.size(), ruled);
    return text;
}
} // namespace

// The real converter, with its fast paths, against the reference, which
// reads one byte at a time and applies the rules as they are written: by
// default, and with --type signed char --prefix, which takes the rules path
// (and must write the plain path's text but for the names, as long as the
// longer names leave the text limit unreached).
TEST(Property, ReferenceConverterAgrees)
{
    CRandom random(20261230);
    CConversionOptions rules;
    rules.m_type = CConversionOptions::EEntryType::kSignedChar;
    rules.m_prefix = "r_";
    const CReferenceForm ruledForm{"signed char", "r_"};
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes file = RandomFile(random);
        if (i % 3 != 0)
            Damage(random, file);
        const std::string plain = Convert(file);
        const std::string ruled = Convert(file, rules);
        // Longer names reach the text limit sooner: below it, the two paths
        // write the same.
        if (ruled.size() < 60000) {
            ASSERT_EQ(ruled, AsRuled(plain)) << Hex(file);
        }
        const std::optional<std::string> reference = Reference(file);
        if (!reference)
            continue;
        ++compared;
        ASSERT_EQ(plain, *reference) << Hex(file);
        ASSERT_EQ(ruled, Reference(file, ruledForm).value()) << Hex(file);
    }
    // Only catch-ups of megabytes are left out.
    EXPECT_GE(compared, 2900);
}

namespace
{
// What a text or a header says of each array, one line each: "N entries M"
// and "N loop A B", then the count of arrays.
std::string ArraysOfText(const std::string& text, const std::string& prefix)
{
    std::string out;
    std::size_t arrays = 0;
    for (const std::string kind : {"TrackLength", "TrackLoop"})
        for (std::size_t at = 0; (at = text.find("const int " + prefix + kind, at)) != std::string::npos;) {
            at += 10 + prefix.size() + kind.size();
            const std::size_t number = std::strtoul(text.c_str() + at, nullptr, 10);
            const std::size_t values = text.find("[]={", at) + 4;
            out += std::to_string(number) + (kind == "TrackLoop" ? " loop " : " entries ") +
                   text.substr(values, text.find('}', values) - values) + "\n";
            arrays += kind == "TrackLength";
        }
    return out + std::to_string(arrays) + " arrays\n";
}

std::string ArraysOfHeader(const std::string& header, const std::string& prefix)
{
    std::string out;
    const auto value = [&](const std::string& name) {
        const std::size_t at = header.find("#define " + prefix + name + " ");
        return at == std::string::npos ? std::string("none")
                                       : header.substr(at + 9 + prefix.size() + name.size(),
                                                       header.find('\n', at) - (at + 9 + prefix.size() + name.size()));
    };
    for (const std::string kind : {"TrackEntries", "TrackLoopStart"})
        for (std::size_t at = 0; (at = header.find("#define " + prefix + kind, at)) != std::string::npos;) {
            at += 8 + prefix.size() + kind.size();
            const std::string number = std::to_string(std::strtoul(header.c_str() + at, nullptr, 10));
            out += kind == "TrackEntries" ? number + " entries " + value("TrackEntries" + number) + "\n"
                                          : number + " loop " + value("TrackLoopStart" + number) + "," +
                                                value("TrackLoopEnd" + number) + "\n";
        }
    return out + value("TrackCount") + " arrays\n";
}
} // namespace

// The header that --header writes declares the arrays that the text
// defines, with their lengths and loops, on damaged files, under the text
// limit and under the options that change the arrays' count and lengths.
TEST(Property, SongHeaderAgreesWithTheText)
{
    CRandom random(20261231);
    const auto with = [](float step, std::optional<double> gridMs, bool loop, const char* prefix) {
        CConversionOptions options;
        options.m_step = step;
        options.m_gridMs = gridMs;
        options.m_loop = loop;
        options.m_prefix = prefix;
        return options;
    };
    const CConversionOptions sets[] = {with(0.25f, {}, false, ""), with(0.25f, {}, true, "s_"),
                                       with(0.5f, {}, true, ""), with(0.25f, 37.0, true, "t_")};
    bool sawLoop = false;
    for (int i = 0; i < 600; ++i) {
        Bytes file;
        if (i % 2 == 0) {
            file = RandomFile(random);
        } else {
            const std::uint32_t tracks = random.Between(1, 4);
            file = Header(1, static_cast<std::uint16_t>(tracks), 96);
            for (std::uint32_t t = 0; t < tracks; ++t) {
                const Bytes body = RandomTimedBody(random);
                file = Cat({file, Tag("MTrk"), U32(static_cast<std::uint32_t>(body.size())), body});
            }
        }
        if (i % 3 == 1)
            Damage(random, file);
        for (const CConversionOptions& options : sets) {
            CConversionReport report;
            const std::string text = Convert(file, options, &report);
            CSongHeader::CInput input;
            input.m_song = "song.mid";
            input.m_headerName = "song.h";
            input.m_usPerEntry = 125000;
            const std::string header = CSongHeader::Text(report, options, input);
            ASSERT_EQ(ArraysOfHeader(header, options.m_prefix), ArraysOfText(text, options.m_prefix)) << Hex(file);
            sawLoop = sawLoop || header.find("LoopStart") != std::string::npos;
        }
    }
    EXPECT_TRUE(sawLoop) << "the files should mark loops";
}
