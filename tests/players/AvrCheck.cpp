/*
 * Works out what each voice of a song should sound entry by entry, and holds a recorded run of the
 * firmware against it. Timeline turns the converted text into one row of keys per voice, all
 * equally long, with 0 for silence. CheckVoices takes the entry boundaries from the marker pin
 * PB0, checks the clock, and then has CheckVoice compare each voice's pin with its row. The
 * boundaries are measured, not computed, so an error in the clock is not reported again as an
 * error in pitch.
 */
#include "tests/players/AvrCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

// On failure m_error is set and the rows are missing, so callers must look at it before using the
// keys.
CSongTimeline Timeline(const std::string& text, const std::string& prefix, const std::vector<int>& tracks,
                       std::optional<int> loops, std::optional<int> entries)
{
    CSongTimeline timeline;
    const std::map<int, std::vector<int>> arrays = ParseArrays(text, prefix);
    std::map<int, std::pair<std::size_t, std::size_t>> loopLines;
    // The first group demands a character that cannot belong to an identifier, or the start of the
    // text, before the prefix. With an empty prefix, tune_TrackLoop0 is therefore not taken for
    // TrackLoop0.
    const std::regex loopLine("(^|[^A-Za-z0-9_])" + prefix + R"(TrackLoop(\d+)\[\]=\{(\d+),(\d+)\};)");
    for (std::sregex_iterator it(text.begin(), text.end(), loopLine), end; it != end; ++it)
        loopLines[std::stoi((*it)[2])] = {std::stoul((*it)[3]), std::stoul((*it)[4])};

    // SIZE_MAX stands for no limit, so the std::min below then leaves each length alone.
    const std::size_t limit = entries ? static_cast<std::size_t>(*entries) : SIZE_MAX;
    std::vector<std::size_t> played;
    std::vector<bool> looped;
    for (const int t : tracks) {
        if (!arrays.count(t)) {
            timeline.m_error = "the text has no array " + prefix + "Track" + std::to_string(t);
            return timeline;
        }
        const std::vector<int>& keys = arrays.at(t);
        std::size_t length = keys.size();
        const auto loop = loopLines.find(t);
        // A loop counts only if the caller asked for loops and its range is not empty and ends
        // within the array; otherwise the array plays once.
        const bool looping = loops && loop != loopLines.end() && loop->second.first < loop->second.second &&
                             loop->second.second <= length;
        if (looping)
            length = *loops == 0 ? SIZE_MAX : loop->second.first + (loop->second.second - loop->second.first) * *loops;
        played.push_back(length);
        looped.push_back(looping);
        timeline.m_entries = std::max(timeline.m_entries, std::min(length, limit));
    }
    // Only an endless loop without an entry limit leaves this value, and the rows below could not
    // be allocated for it.
    if (timeline.m_entries == SIZE_MAX) {
        timeline.m_error = "a song that loops for ever needs ENTRIES";
        return timeline;
    }
    for (std::size_t v = 0; v < tracks.size(); ++v) {
        const std::vector<int>& keys = arrays.at(tracks[v]);
        const auto loop = loopLines.find(tracks[v]);
        // Rows start out silent, so a voice that ends before the longest one stays at 0 to the
        // end.
        std::vector<int> voice(timeline.m_entries, 0);
        for (std::size_t i = 0; i < timeline.m_entries && i < played[v]; ++i) {
            std::size_t at = i;
            // Entries past the loop's start wrap within its range: with {2,6}, entry 7 reads key 2
            // + 5 % 4 = 3.
            if (looped[v] && i >= loop->second.first)
                at = loop->second.first + (i - loop->second.first) % (loop->second.second - loop->second.first);
            voice[i] = keys[at] > 127 ? 0 : keys[at];
        }
        timeline.m_keys.push_back(voice);
    }
    return timeline;
}

namespace
{
std::vector<std::uint64_t> Toggles(const std::vector<CPinEvent>& events)
{
    // The first event is the pin's level when it became an output.
    std::vector<std::uint64_t> toggles;
    for (std::size_t i = 1; i < events.size(); ++i)
        toggles.push_back(events[i].m_cycle);
    return toggles;
}

std::vector<std::uint64_t> Between(const std::vector<std::uint64_t>& toggles, double from, double to)
{
    std::vector<std::uint64_t> in;
    // The binary search relies on toggles being in cycle order. Negative bounds are raised to 0
    // because converting them to an unsigned type is undefined.
    for (auto it = std::lower_bound(toggles.begin(), toggles.end(), static_cast<std::uint64_t>(std::max(0.0, from)));
         it != toggles.end() && static_cast<double>(*it) < to; ++it)
        in.push_back(*it);
    return in;
}

// Needs one more start than there are keys: the last is the song's end, and it closes the final
// entry.
void CheckVoice(const std::vector<CPinEvent>& pin, const std::vector<int>& keys,
                const std::vector<std::uint64_t>& starts, const CPlayerTiming& timing)
{
    const std::vector<std::uint64_t> toggles = Toggles(pin);
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first;
        // Equal neighbouring keys form one unbroken tone, so pitch is measured over the whole run,
        // which gives more toggles to average.
        while (end < keys.size() && keys[end] == keys[first])
            ++end;
        const int key = keys[first];
        SCOPED_TRACE("entries " + std::to_string(first) + " to " + std::to_string(end - 1) + ", key " +
                     std::to_string(key));
        const double from = static_cast<double>(starts[first]), to = static_cast<double>(starts[end]);
        if (key == 0) {
            EXPECT_TRUE(Between(toggles, from + timing.m_settle, to).empty()) << "sound in a silent entry";
            EXPECT_EQ(LevelAt(pin, starts[first] + static_cast<std::uint64_t>(timing.m_settle)), 0)
                << "the pin is not low in silence";
            first = end;
            continue;
        }
        // Half of the 16 MHz clock divided by the frequency; 440 Hz gives about 18182 cycles.
        const double half = 8e6 / KeyHz(key); // cycles between two toggles
        // The middle of the run: from a tick after its start to its end.
        const std::vector<std::uint64_t> run = Between(toggles, from + timing.m_settle + timing.m_tick, to);
        // Shorter runs may hold too few toggles, so for them a missing pitch measurement is no
        // failure.
        if (to - from > 4 * half + 2 * timing.m_tick) {
            EXPECT_GE(run.size(), 3u) << "too few toggles to measure";
        }
        if (run.size() >= 3) {
            // The toggles enclose one interval fewer than their number, hence the division by size
            // - 1.
            const double mean = static_cast<double>(run.back() - run.front()) / static_cast<double>(run.size() - 1);
            EXPECT_NEAR(mean / half, 1.0, 0.005) << "mean half period " << mean << " cycles against " << half;
        }
        // The tone starts with the run, and lasts the whole of every entry.
        const std::vector<std::uint64_t> head = Between(toggles, from, to);
        if (to - from > half + 2 * timing.m_tick + timing.m_settle) {
            ASSERT_FALSE(head.empty()) << "no tone";
            EXPECT_LT(static_cast<double>(head.front()) - from, half + timing.m_tick + timing.m_settle)
                << "the tone starts late";
        }
        for (std::size_t e = first; e < end; ++e) {
            const double length = static_cast<double>(starts[e + 1] - starts[e]);
            const double got = static_cast<double>(
                Between(toggles, static_cast<double>(starts[e]), static_cast<double>(starts[e + 1])).size());
            // An entry's edges fall anywhere within a half period, so the count may differ
            // slightly. At 440 Hz an entry of 125 ms is 2000000 cycles, which makes 110 toggles,
            // and 108 to 112 pass.
            EXPECT_NEAR(got, length / half, 2.0) << "toggles in entry " << e;
        }
        first = end;
    }
    const double last = static_cast<double>(starts.back());
    EXPECT_TRUE(Between(toggles, last + timing.m_settle, 1e30).empty()) << "sound after the song's end";
}
} // namespace

void CheckVoices(const CAvrTrace& trace, const CSongTimeline& timeline, double usPerEntry, const CPlayerTiming& timing)
{
    ASSERT_EQ(trace.m_verdict, "done") << "the firmware did not stop by itself by cycle " << trace.m_endCycle;
    // PB0: one toggle at every entry start and one at the end.
    const std::vector<std::uint64_t> starts = Toggles(trace.m_pins[0]);
    // This must stop the test on a mismatch, since CheckVoice indexes starts by entry number.
    ASSERT_EQ(starts.size(), timeline.m_entries + 1) << "entries played";

    const double entryCycles = usPerEntry * kCyclesPerUs;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_NEAR(static_cast<double>(starts[i + 1] - starts[i]), entryCycles, timing.m_tick + timing.m_jitter)
            << "entry length in cycles";
    }
    // Single entries may be off by a tick and jitter, but the whole song by only 100 microseconds,
    // so such errors must not add up.
    EXPECT_NEAR(static_cast<double>(starts.back() - starts.front()),
                entryCycles * static_cast<double>(timeline.m_entries), 100 * kCyclesPerUs)
        << "the song's end is off its time";

    for (std::size_t v = 0; v < timeline.m_keys.size(); ++v) {
        SCOPED_TRACE("voice " + std::to_string(v) + " (PB" + std::to_string(v + 1) + ")");
        // PB0 carries the entry marks, so voice 0 is on PB1 and the others follow in order.
        CheckVoice(trace.m_pins[v + 1], timeline.m_keys[v], starts, timing);
        EXPECT_EQ(LevelAt(trace.m_pins[v + 1], trace.m_endCycle), 0) << "the pin is not low at the end";
    }
    EXPECT_LT(static_cast<double>(trace.m_endCycle - starts.back()), 100 * kCyclesPerUs)
        << "the firmware ran on after the last entry";
}
