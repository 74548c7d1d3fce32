#pragma once
// The check that the ATmega328P players (players/avr and the Arduino
// library) share: what each voice must sound entry by entry, and a pin trace
// of simavr held against it.
#include <optional>
#include <string>
#include <vector>

#include "tests/players/PlayerTestSupport.h"

// Voice by voice, the key of every entry of the song, 0 for silence: each
// voice plays its array once, or with loops its entries before the loop and
// then the loop `loops` times (0: for ever), and is silent after its end.
// The song ends after its longest voice, or after `entries` entries.
struct CSongTimeline
{
    std::vector<std::vector<int>> m_keys; // [voice][entry]
    std::size_t m_entries = 0;
    std::string m_error;
};
CSongTimeline Timeline(const std::string& text, const std::string& prefix, const std::vector<int>& tracks,
                       std::optional<int> loops, std::optional<int> entries);

// How a player's pins follow its clock, in cycles.
struct CPlayerTiming
{
    double m_tick;   // a tone's edge falls on one of these ticks
    double m_settle; // from the entry's marker to the new tones
    double m_jitter; // other interrupts that delay the tick's (millis())
};
inline constexpr CPlayerTiming kAvrPlayerTiming{512, 700, 64};
inline constexpr CPlayerTiming kArduinoTiming{512, 700, 200};

// Checks a trace of a firmware built to toggle PB0 at every entry start and
// once at the end, voice i on PB(1 + i):
// - every voice's pitch within 0.5 % (the mean half period over the middle
//   of each run of one key), and the tone throughout each of its entries;
// - silence silent and low;
// - one clock: each entry lasts usPerEntry within a tick, and the song's end
//   comes within 100 us of its time;
// - the firmware stops by itself, every pin low.
void CheckVoices(const CAvrTrace& trace, const CSongTimeline& timeline, double usPerEntry, const CPlayerTiming& timing);
