/* tallisk_gb.h: plays up to three converted arrays together on the Game
 * Boy's sound chip, for sdcc (-msm83). Voice 0 plays on square 1, voice 1 on
 * square 2 and voice 2 on the wave channel.
 *
 *   tallisk_gb_init();                          once: sound on, channels silent,
 *                                               the wave memory a square wave
 *   tallisk_gb_start(tracks, 3, us, frac, loops);
 *   every frame (from the game's frame loop or its vertical-blank interrupt):
 *   tallisk_gb_update();
 *   tallisk_gb_stop();                          silence, whenever
 *
 * tracks is a table of struct tallisk_track (players/c/tallisk_voices.h),
 * which must stay in place while the song plays; us + frac / 65536 is an
 * entry's length in microseconds; loops is how many times a loop plays
 * (0 for ever). Each update adds one frame, 1e6 * 70224 / 4194304 us, to
 * the song's clock, so the song never drifts and an entry starts at most
 * one frame late. tallisk_gb_wave() puts another waveform in the wave
 * memory: 16 bytes, 32 samples of 4 bits, the high half of each byte first.
 * Nothing blocks, and only the sound registers $FF10-$FF26 and the wave
 * memory $FF30-$FF3F are written. */
#ifndef TALLISK_GB_H
#define TALLISK_GB_H

#ifndef TALLISK_INDEX
#define TALLISK_INDEX unsigned
#endif
#define TALLISK_MAX_VOICES 3
#ifndef TALLISK_GB_ENGINE
#define TALLISK_VOICES_TYPES_ONLY
#endif
#include "tallisk_voices.h"

/* One frame, 70224 of the 4194304 clocks a second: 16742 us and 46288/65536, exactly. */
#define TALLISK_GB_FRAME_US 16742UL
#define TALLISK_GB_FRAME_FRACTION 46288u

void tallisk_gb_init(void);
void tallisk_gb_wave(const unsigned char* samples);
void tallisk_gb_start(const struct tallisk_track* tracks, unsigned char voices, unsigned long us, unsigned frac,
                      unsigned loops);
void tallisk_gb_update(void);
void tallisk_gb_stop(void);
unsigned char tallisk_gb_playing(void);

#endif
