/* Plays one converted array on a bare ATmega328P at 16 MHz.
 *
 * The tone is Timer1 in CTC mode toggling OC1A (PB1, Arduino pin 9); the
 * timer values for the 128 keys come from notes.h, which players/notegen.c
 * writes at build time. Timer2 interrupts every 100 us and counts the
 * microseconds of the current entry, carrying the remainder over, so entries
 * start at most 100 us late and never drift. Timer1 is set up again only when
 * the key changes: starting it over resets the wave's phase, and a held note
 * would no longer play its pitch. After the last entry the pin is held low,
 * interrupts are turned off and the processor sleeps for good.
 *
 * Built by the Makefile beside this file, which defines:
 *   TALLISK_SONG          the converted text, included here as a string
 *   TALLISK_PREFIX        the arrays' name prefix (empty by default)
 *   TALLISK_TRACK         N of TrackN
 *   TALLISK_US_PER_ENTRY  microseconds per entry
 *   TALLISK_ENTRIES       plays only this many entries (optional)
 *   TALLISK_IN_FLASH      1 when the arrays are PROGMEM, 0 when in RAM
 *   TALLISK_MARK          1 to toggle PB0 (pin 8) at every entry start */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "notes.h"

#include TALLISK_SONG

#if F_CPU != 16000000UL
#error "the player's timers are set for a 16 MHz clock"
#endif
#if TALLISK_US_PER_ENTRY < 100
#error "US_PER_ENTRY must be at least 100 microseconds, the player's tick"
#endif

#define TALLISK_TICK_US 100u
#define TALLISK_CAT3_(a, b, c) a##b##c
#define TALLISK_CAT3(a, b, c) TALLISK_CAT3_(a, b, c)
#define SONG_TRACK TALLISK_CAT3(TALLISK_PREFIX, Track, TALLISK_TRACK)

/* The array's own size, not its length line: it is what the array holds,
 * wherever it lives. */
#define SONG_SIZE (sizeof SONG_TRACK / sizeof SONG_TRACK[0])
#ifdef TALLISK_ENTRIES
#define SONG_ENTRIES (TALLISK_ENTRIES < SONG_SIZE ? TALLISK_ENTRIES : SONG_SIZE)
#else
#define SONG_ENTRIES SONG_SIZE
#endif

#if TALLISK_IN_FLASH
#define SONG_KEY(i) pgm_read_byte((const uint8_t*)SONG_TRACK + (i))
#else
#define SONG_KEY(i) ((uint8_t)SONG_TRACK[i])
#endif

static uint32_t s_next;         /* index of the entry that starts next */
static uint32_t s_elapsed;      /* microseconds into the current entry */
static uint8_t s_key;           /* the key sounding, 0 for silence */
static volatile uint8_t s_done; /* set once the last entry has ended */

static void Silence(void)
{
    TCCR1B = _BV(WGM12); /* stop the timer */
    /* Force OC1A low ("clear on compare", then a forced compare) before
     * letting go of the pin, so the next tone starts from low as well. */
    TCCR1A = _BV(COM1A1);
    TCCR1C = _BV(FOC1A);
    TCCR1A = 0;
    PORTB &= (uint8_t)~_BV(PB1);
}

static void Sound(uint8_t key)
{
    if (key == 0 || key > 127) {
        Silence();
        return;
    }
    TCCR1B = _BV(WGM12);
    TCNT1 = 0;
    OCR1A = pgm_read_word(&tallisk_ocr1a[key]);
    TCCR1A = _BV(COM1A0); /* toggle OC1A on every compare match */
    TCCR1B = _BV(WGM12) | pgm_read_byte(&tallisk_cs1[key]);
}

/* Called when an entry ends (and once at the start). */
static void NextEntry(void)
{
    uint8_t key;
#if TALLISK_MARK
    PINB = _BV(PB0); /* writing 1 to PINB toggles the pin */
#endif
    if (s_next >= SONG_ENTRIES) {
        Silence();
        s_done = 1;
        return;
    }
    key = SONG_KEY(s_next);
    ++s_next;
    if (key > 127)
        key = 0;
    if (key != s_key) {
        s_key = key;
        Sound(key);
    }
}

ISR(TIMER2_COMPA_vect)
{
    if (s_done)
        return;
    s_elapsed += TALLISK_TICK_US;
    if (s_elapsed >= TALLISK_US_PER_ENTRY) {
        s_elapsed -= TALLISK_US_PER_ENTRY;
        NextEntry();
    }
}

int main(void)
{
    PORTB &= (uint8_t) ~(_BV(PB1) | _BV(PB0));
    DDRB |= _BV(PB1);
#if TALLISK_MARK
    DDRB |= _BV(PB0);
#endif
    Silence();
    /* Timer2: CTC, prescaler 8, 200 counts: an interrupt every 100 us. */
    TCCR2A = _BV(WGM21);
    OCR2A = (uint8_t)(F_CPU / 8 / 1000000UL * TALLISK_TICK_US - 1);
    TIMSK2 = _BV(OCIE2A);
    TCNT2 = 0;
    TCCR2B = _BV(CS21);
    NextEntry();
    sei();
    set_sleep_mode(SLEEP_MODE_IDLE);
    while (!s_done)
        sleep_mode();
    cli();
    Silence();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    for (;;) {}
}
