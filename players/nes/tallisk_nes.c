/* The NES engine: players/c/tallisk_voices.h keeps the song's time and
 * calls Tone() when a voice's key changes; Tone() writes the channel.
 *
 * A pulse channel sounds at duty 50 % and constant volume 15, with the length
 * counter halted and the sweep off (its negate bit set, so that a long period
 * is not muted). The triangle's linear counter is held at its top. A period is
 * written only when the key changes, and its high bits ($4003, $4007, $400B,
 * which restart the channel's wave) only when they change or the channel
 * was silent. Silence takes the channel's bit out of $4015 and also sets a
 * pulse's volume to 0 and the triangle's linear counter to 0. */
#define TALLISK_NES_ENGINE
#define TALLISK_VOICES_FRAME_ONLY
#include "tallisk_nes.h"

#include "tallisk_nes_periods.h"

#define TALLISK_APU(address) (*(volatile unsigned char*)(address))
#define TALLISK_NO_HIGH 0xFFu

static struct tallisk_voices s_song;
static unsigned char s_enabled; /* the channel bits written to $4015 */
static unsigned char s_high[3]; /* the high period bits each channel has, TALLISK_NO_HIGH when silent */

static void Silence(unsigned char voice)
{
    s_enabled &= (unsigned char)~(1u << voice);
    TALLISK_APU(0x4015) = s_enabled;
    if (voice == 2)
        TALLISK_APU(0x4008) = 0x80;
    else
        TALLISK_APU(0x4000 + 4 * voice) = 0x30;
    s_high[voice] = TALLISK_NO_HIGH;
}

static void Tone(unsigned char voice, unsigned char key)
{
    unsigned period;
    unsigned char high;
    unsigned base;
    if (key == 0) {
        Silence(voice);
        return;
    }
    base = 0x4000 + 4 * voice;
    if (voice == 2) {
        period = tallisk_nes_triangle_period[key];
        TALLISK_APU(0x4008) = 0xFF; /* control on, linear counter 127 */
    } else {
        period = tallisk_nes_pulse_period[key];
        TALLISK_APU(base) = 0xBF;     /* duty 50 %, length halted, constant volume 15 */
        TALLISK_APU(base + 1) = 0x08; /* sweep off */
    }
    if (!(s_enabled & (1u << voice))) {
        s_enabled |= (unsigned char)(1u << voice);
        TALLISK_APU(0x4015) = s_enabled;
    }
    high = (unsigned char)(period >> 8);
    TALLISK_APU(base + 2) = (unsigned char)period;
    if (high != s_high[voice]) {
        s_high[voice] = high;
        TALLISK_APU(base + 3) = (unsigned char)(0xF8 | high); /* the longest length, reloaded */
    }
}

void tallisk_nes_init(void)
{
    unsigned char i;
    TALLISK_APU(0x4017) = 0x40; /* 4-step frame counter, no frame interrupt */
    TALLISK_APU(0x4015) = s_enabled = 0;
    for (i = 0; i < 3; ++i)
        Silence(i);
    tallisk_voices_init(&s_song, 0, 0, 1, 0, 1, Tone);
}

void tallisk_nes_start(const struct tallisk_track* tracks, unsigned char voices, unsigned long us, unsigned frac,
                       unsigned loops)
{
    tallisk_voices_stop(&s_song);
    tallisk_voices_init(&s_song, tracks, voices, us, frac, loops, Tone);
    tallisk_voices_start(&s_song);
}

void tallisk_nes_update(void)
{
    tallisk_voices_tick_fine(&s_song, TALLISK_NES_FRAME_US, TALLISK_NES_FRAME_FRACTION);
}

void tallisk_nes_stop(void)
{
    tallisk_voices_stop(&s_song);
}

unsigned char tallisk_nes_playing(void)
{
    return tallisk_voices_playing(&s_song);
}
