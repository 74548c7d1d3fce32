// Plays all the arrays of song.h together, one pin each, then sleeps.
//
// Wiring: one resistor from each pin (9, 10, 11 and 12) to a buzzer or an
// amplifier's input: about 100 ohm to a piezo buzzer whose other side goes
// to ground, or about 1 kohm each to an amplifier's input, grounds joined.
//
// Replace song.h with your own text (tallisk-convert -o song.h song.mid),
// list its arrays in SONG_TRACKS, up to four (TALLISK_TRACK_P for a text
// written with --progmem; TALLISK_TRACK_LOOP(Track0, TrackLoop0) for one
// with --loop, and SONG_LOOPS the times to play the loop, 0 for ever), and
// set SONG_US_PER_ENTRY to what tallisk-convert --us-per-entry song.mid
// prints. The PlayHeaderSong example needs none of this.
#include <TalliskPlayer.h>
#include <avr/sleep.h>

#include "song.h"

#ifndef SONG_US_PER_ENTRY
#define SONG_US_PER_ENTRY 125000UL
#endif
#ifndef SONG_TRACKS
#define SONG_TRACKS TALLISK_TRACK(Track0), TALLISK_TRACK(Track1)
#endif
#ifndef SONG_LOOPS
#define SONG_LOOPS TALLISK_ONCE
#endif

const TalliskTrack kTracks[] = {SONG_TRACKS};
const uint8_t kPins[] = {9, 10, 11, 12};
TalliskVoices voices;

void setup()
{
#ifdef SONG_ENTRIES
    voices.limitEntries(SONG_ENTRIES);
#endif
    voices.begin(kTracks, sizeof kTracks / sizeof kTracks[0], kPins, SONG_US_PER_ENTRY, SONG_LOOPS);
}

void loop()
{
    voices.update();
    if (!voices.isPlaying()) {
        // The song is over: every pin is low; sleep until the next reset.
        noInterrupts();
        set_sleep_mode(SLEEP_MODE_PWR_DOWN);
        sleep_enable();
        sleep_cpu();
    }
}
