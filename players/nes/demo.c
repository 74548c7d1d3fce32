/* The demo: a game whose only work is the song. It sets the engine up,
 * starts the song and calls the engine's update once a frame, after the
 * frame's vertical blank, until the song ends; then the sound chip stays
 * silent.
 *
 * The Makefile beside this file writes, from the request and the song's text:
 *   tallisk-song.h     the arrays' header (the form tallisk-convert --header writes)
 *   tallisk-config.h   the request: TALLISK_PREFIX, TALLISK_VOICES,
 *                      TALLISK_VOICE_LIST(X) (X(voice, N, in flash, has a loop)),
 *                      TALLISK_ENTRIES and TALLISK_LOOPS when given
 * and defines TALLISK_VOICE0..2, the array each voice plays, and
 * TALLISK_NES_US and TALLISK_NES_FRACTION, the entry's length in whole
 * microseconds and 65536ths. The text itself is compiled on its own and
 * linked in, as a game links its songs.
 *
 * tallisk_demo_state is 0 before the start, 1 while the song plays and 2
 * after its end, for a test that watches the program's memory. */
#include <nes.h>

#include "tallisk_nes.h"

#include "tallisk-config.h"
#include "tallisk-song.h"

/* Without LOOPS every array plays once to its end, loop line or not. */
#ifndef TALLISK_LOOPS
#define TALLISK_LOOPS 1
#define TALLISK_SONG_NO_LOOPS
#endif
/* tallisk_song_tracks: a track per voice, with its loop where the header
 * has one; TALLISK_VOICE0..2 (the arrays' numbers) come from the Makefile. */
#include "tallisk_song.h"

volatile unsigned char tallisk_demo_state;

int main(void)
{
    tallisk_nes_init();
    waitvsync();
    tallisk_nes_start(tallisk_song_tracks, TALLISK_VOICES, TALLISK_NES_US, TALLISK_NES_FRACTION, TALLISK_LOOPS);
    tallisk_demo_state = 1;
    while (tallisk_nes_playing()) {
        waitvsync();
        tallisk_nes_update();
    }
    tallisk_demo_state = 2;
    for (;;)
        waitvsync();
    return 0;
}
