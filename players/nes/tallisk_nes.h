/* tallisk_nes.h: plays up to three converted arrays together on the NES's
 * sound chip, for cc65. Voice 0 plays on pulse 1, voice 1 on pulse 2 and
 * voice 2 on the triangle.
 *
 *   tallisk_nes_init();                         once, at power-up
 *   tallisk_nes_start(tracks, 3, us, frac, loops);
 *   every frame (from the game's frame loop or its NMI):
 *   tallisk_nes_update();
 *   tallisk_nes_stop();                         silence, whenever
 *
 * tracks is a table of struct tallisk_track (players/c/tallisk_voices.h),
 * which must stay in place while the song plays; us + frac / 65536 is an
 * entry's length in microseconds; loops is how many times a loop plays
 * (0 for ever). Each update adds one NTSC frame, 1e6 / 60.0988 us, to the
 * song's clock, so the song never drifts and an entry starts at most one
 * frame late. Nothing blocks, and nothing but the sound chip's registers
 * $4000-$400B and $4015 is touched. */
#ifndef TALLISK_NES_H
#define TALLISK_NES_H

#ifndef TALLISK_INDEX
#define TALLISK_INDEX unsigned
#endif
#define TALLISK_MAX_VOICES 3
#ifndef TALLISK_NES_ENGINE
#define TALLISK_VOICES_TYPES_ONLY
#endif
#include "tallisk_voices.h"

/* One NTSC frame, 1e6 / 60.0988 us: 16639 us and 17520/65536. */
#define TALLISK_NES_FRAME_US 16639UL
#define TALLISK_NES_FRAME_FRACTION 17520u

void tallisk_nes_init(void);
void tallisk_nes_start(const struct tallisk_track* tracks, unsigned char voices, unsigned long us, unsigned frac,
                       unsigned loops);
void tallisk_nes_update(void);
void tallisk_nes_stop(void);
unsigned char tallisk_nes_playing(void);

#endif
