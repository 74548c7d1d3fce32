#pragma once
// MIDI files for measuring the conversion.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace BenchFiles
{
// A format-1 file of about `size` bytes that the conversion reads to its end:
// one short melody, then many tracks of controller, pitch-bend and pressure
// events under running status, which write no text.
std::vector<std::uint8_t> MakeControllerFile(std::size_t size);

// A format-1 file of about `size` bytes as a sequencer writes it: eight
// tracks of controller (60 %), pitch-bend (30 %) and channel-pressure (10 %)
// events in random order, a status byte at every change of kind and on one
// repeat in five, deltas of 0 to 2 ticks, then a short melody in the last
// track. Nothing before the melody writes text. With `oneLongTrack`, as in
// many real files, the eighth track holds half the bytes and the other
// seven share the rest.
std::vector<std::uint8_t> MakeMixedFile(std::size_t size, bool oneLongTrack = false);

// One track of about `size` bytes of controller changes under running
// status, then one note: scouting it ahead finds it plays only at its end.
std::vector<std::uint8_t> MakeLateNoteFile(std::size_t size);

// The longest catch-up: one note of 2^22 beats, whose note-off writes about
// 16.8 million entries (some 89 MB of text).
std::vector<std::uint8_t> MakeLongestCatchUpFile();

// A melody of eighth notes long enough to reach the text limit: the usual
// file, whose conversion ends at about 60000 characters.
std::vector<std::uint8_t> MakeMelodyFile();
} // namespace BenchFiles
