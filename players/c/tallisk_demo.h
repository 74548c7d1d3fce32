/* The demo game that the console players share (players/nes, players/gb):
 * it sets the engine up, starts the song and calls the engine's update once
 * a frame until the song ends; then the sound chip stays silent. A player's
 * demo.c defines, before including this file, its engine's calls:
 *   TALLISK_DEMO_INIT()                             the engine set up, silent
 *   TALLISK_DEMO_START(tracks, voices, us, frac, loops)
 *   TALLISK_DEMO_UPDATE()                           one frame has passed
 *   TALLISK_DEMO_PLAYING()                          1 while the song plays
 *   TALLISK_DEMO_WAIT_FRAME()                       waits for the next frame
 *
 * The player's Makefile writes, from the request and the song's text:
 *   tallisk-song.h     the arrays' header (the form tallisk-convert --header writes)
 *   tallisk-config.h   the request: TALLISK_PREFIX, TALLISK_VOICES,
 *                      TALLISK_ENTRIES and TALLISK_LOOPS when given
 * and defines TALLISK_VOICE0..2, the array each voice plays, and
 * TALLISK_DEMO_US and TALLISK_DEMO_FRACTION, the entry's length in whole
 * microseconds and 65536ths. The text itself is compiled on its own and
 * linked in, as a game links its songs.
 *
 * tallisk_demo_state is 0 before the start, 1 while the song plays and 2
 * after its end, for a test that watches the program's memory. */
#ifndef TALLISK_DEMO_H
#define TALLISK_DEMO_H

#include "tallisk-config.h"
#include "tallisk-song.h"

/* Without LOOPS every array plays once to its end, loop line or not. */
#ifndef TALLISK_LOOPS
#define TALLISK_LOOPS 1
#define TALLISK_SONG_NO_LOOPS
#endif
/* tallisk_song_tracks: a track per voice, with its loop where the header has one. */
#include "tallisk_song.h"

volatile unsigned char tallisk_demo_state;

int main(void)
{
    TALLISK_DEMO_INIT();
    TALLISK_DEMO_WAIT_FRAME();
    TALLISK_DEMO_START(tallisk_song_tracks, TALLISK_VOICES, TALLISK_DEMO_US, TALLISK_DEMO_FRACTION, TALLISK_LOOPS);
    tallisk_demo_state = 1;
    while (TALLISK_DEMO_PLAYING()) {
        TALLISK_DEMO_WAIT_FRAME();
        TALLISK_DEMO_UPDATE();
    }
    tallisk_demo_state = 2;
    for (;;)
        TALLISK_DEMO_WAIT_FRAME();
}

#endif
