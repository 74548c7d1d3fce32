// Plays a converted song once on pin 9: a piezo buzzer between pin 9 and
// ground, with a 100 ohm resistor in series.
//
// Replace song.h with your own text (tallisk-convert -o song.h song.mid) and
// set SONG_US_PER_ENTRY to its tempo in microseconds per quarter note / 4
// (the "tempo" line of tallisk-convert --report). SONG_TRACKS lists the
// arrays to play, one after another; use TALLISK_TRACK_P for a PROGMEM text
// (tallisk-convert --progmem -o song.h song.mid).
#include <TalliskPlayer.h>

#include "song.h"

#ifndef SONG_US_PER_ENTRY
#define SONG_US_PER_ENTRY 150000UL
#endif
#ifndef SONG_TRACKS
#define SONG_TRACKS TALLISK_TRACK(Track0)
#endif
#ifndef SONG_PIN
#define SONG_PIN 9
#endif

const TalliskTrack kTracks[] = {SONG_TRACKS};
TalliskPlayer player(SONG_PIN);

void setup()
{
    player.play(kTracks, sizeof kTracks / sizeof kTracks[0], SONG_US_PER_ENTRY);
}

void loop() {}
