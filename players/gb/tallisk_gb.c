/* The Game Boy engine: players/c/tallisk_voices.h keeps the song's time and
 * calls Tone() when a voice's key changes; Tone() writes the channel.
 *
 * A square sounds at duty 50 % and volume 15 with no envelope, sweep or
 * length; the wave channel plays the wave memory at full volume. From
 * silence a channel's DAC is turned on and the channel started (the trigger
 * bit); while it sounds, a new key writes only the frequency value, which
 * keeps the wave's phase. A silent entry turns the channel's DAC off, which
 * stops the channel. */
#define TALLISK_GB_ENGINE
#define TALLISK_VOICES_FRAME_ONLY
#include "tallisk_gb.h"

#include "tallisk_gb_values.h"

#define TALLISK_GB_REG(address) (*(volatile unsigned char*)(address))
#define NR10 TALLISK_GB_REG(0xFF10)
#define NR30 TALLISK_GB_REG(0xFF1A)
#define NR32 TALLISK_GB_REG(0xFF1C)
#define NR50 TALLISK_GB_REG(0xFF24)
#define NR51 TALLISK_GB_REG(0xFF25)
#define NR52 TALLISK_GB_REG(0xFF26)

/* Each voice's registers: square 1 at $FF11, square 2 at $FF16 (duty,
 * envelope, frequency low, frequency high and start); the wave channel's
 * volume and frequency at $FF1C. */
static const unsigned s_base[3] = {0xFF11, 0xFF16, 0xFF1B};

/* 16 samples high, 16 low: a square wave. */
static const unsigned char s_square[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

static struct tallisk_voices s_song;
static unsigned char s_sounding; /* a bit per voice */

static void Silence(unsigned char voice)
{
    if (voice == 2)
        NR30 = 0x00; /* the wave channel's DAC off */
    else
        TALLISK_GB_REG(s_base[voice] + 1) = 0x00; /* volume 0, no envelope: the DAC off */
    s_sounding &= (unsigned char)~(1u << voice);
}

static void Tone(unsigned char voice, unsigned char key)
{
    unsigned value;
    const unsigned base = s_base[voice];
    if (key == 0) {
        Silence(voice);
        return;
    }
    value = voice == 2 ? tallisk_gb_wave_value[key] : tallisk_gb_square_value[key];
    TALLISK_GB_REG(base + 2) = (unsigned char)value;
    if (s_sounding & (1u << voice)) {
        TALLISK_GB_REG(base + 3) = (unsigned char)(value >> 8); /* no restart */
        return;
    }
    if (voice == 2) {
        NR30 = 0x80; /* DAC on */
        NR32 = 0x20; /* full volume */
    } else {
        TALLISK_GB_REG(base) = 0x80;     /* duty 50 % */
        TALLISK_GB_REG(base + 1) = 0xF0; /* volume 15, no envelope */
    }
    TALLISK_GB_REG(base + 3) = (unsigned char)(0x80 | (value >> 8)); /* start */
    s_sounding |= (unsigned char)(1u << voice);
}

void tallisk_gb_wave(const unsigned char* samples)
{
    unsigned char i;
    const unsigned char sounding = s_sounding & 4u;
    NR30 = 0x00; /* the wave memory is written with the channel's DAC off */
    for (i = 0; i < 16; ++i)
        TALLISK_GB_REG(0xFF30 + i) = samples[i];
    s_sounding &= (unsigned char)~4u;
    if (sounding && s_song.playing)
        Tone(2, s_song.state[2].key);
}

void tallisk_gb_init(void)
{
    unsigned char i;
    NR52 = 0x80; /* sound on */
    NR50 = 0x77; /* both outputs at full volume */
    NR51 = 0xFF; /* every channel to both */
    NR10 = 0x00; /* square 1's sweep off */
    s_sounding = 0x07;
    for (i = 0; i < 3; ++i)
        Silence(i);
    tallisk_gb_wave(s_square);
    tallisk_voices_init(&s_song, 0, 0, 1, 0, 1, Tone);
}

void tallisk_gb_start(const struct tallisk_track* tracks, unsigned char voices, unsigned long us, unsigned frac,
                      unsigned loops)
{
    tallisk_voices_stop(&s_song);
    tallisk_voices_init(&s_song, tracks, voices, us, frac, loops, Tone);
    tallisk_voices_start(&s_song);
}

void tallisk_gb_update(void)
{
    tallisk_voices_tick_fine(&s_song, TALLISK_GB_FRAME_US, TALLISK_GB_FRAME_FRACTION);
}

void tallisk_gb_stop(void)
{
    tallisk_voices_stop(&s_song);
}

unsigned char tallisk_gb_playing(void)
{
    return tallisk_voices_playing(&s_song);
}
