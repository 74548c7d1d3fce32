/* Plays every array of a song together on a POSIX host, printing each tone
 * change instead of sounding it:
 *
 *   cc -I. -I/path/to/players/c -o play_voices play_voices.c
 *   ./play_voices [LOOPS]
 *
 * with the song's text as song.c and its header (tallisk-convert --header
 * song.h) as song.h in the current folder. Each line is
 *   MICROSECONDS VOICE KEY HERTZ
 * the time since the start, the voice, its new key (0: silence) and its
 * frequency. The main loop sleeps a little, asks the clock how much time has
 * passed and hands that to the engine, as a program with other work to do
 * would. LOOPS (default 1) is how many times a loop plays, 0 for ever. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "song.h" /* before the text: sdcc refuses the other order */

#include "song.c"

#include "tallisk_play.h"
#include "tallisk_song.h" /* and with it tallisk_voices.h */

static unsigned long long s_now_us;

static unsigned long long ClockUs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned long long)t.tv_sec * 1000000ULL + (unsigned long long)t.tv_nsec / 1000ULL;
}

static void PrintTone(unsigned char voice, unsigned char key)
{
    printf("%llu %u %u %.3f\n", s_now_us, voice, key, (double)tallisk_hz(key));
}

int main(int argc, char** argv)
{
    static struct tallisk_voices song;
    const unsigned loops = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 1;
    const unsigned long long start = ClockUs();
    unsigned long long last = start;
    tallisk_voices_init(&song, tallisk_song_tracks, TALLISK_SONG_VOICES, TALLISK_SONG_US, TALLISK_SONG_US_FRACTION,
                        loops, PrintTone);
    tallisk_voices_start(&song);
    while (tallisk_voices_playing(&song)) {
        const struct timespec nap = {0, 1000000L}; /* 1 ms: the rest of the program's work */
        unsigned long long now;
        nanosleep(&nap, NULL);
        now = ClockUs();
        s_now_us = now - start;
        tallisk_voices_tick(&song, (unsigned long)(now - last));
        last = now;
    }
    return 0;
}
