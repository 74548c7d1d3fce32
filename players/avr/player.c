/* Plays up to four converted arrays together on a bare ATmega328P at 16 MHz.
 *
 * Voice i sounds on PB(1 + i): Arduino Uno pins 9, 10, 11 and 12. Every
 * voice is a 24-bit phase that gains its key's step at every tick of Timer2
 * (31,250 a second, one every 32 us) and toggles the voice's pin when it
 * wraps. Each key's mean frequency is thus exact to a few parts in a hundred
 * thousand (steps.h, written by players/notegen.c), and a single half period
 * is off by at most one tick. The phase runs on while a key is held, across
 * entries, and is never started over; silence holds the pin low.
 *
 * The same tick is the entry clock of all voices: the interrupt counts each
 * entry's ticks and reloads the count itself, the remainder of a tick carried
 * over, so entries start at most one tick late and nothing drifts. At each
 * entry's start it wakes the main program, which gives every voice its new
 * step at once (interrupts off for that moment) and then reads the next
 * entry while this one plays. A voice whose array ends falls silent. After
 * the longest voice's last entry every pin is low, interrupts are off and
 * the processor sleeps for good.
 *
 * Built by the Makefile beside this file: tallisk-config.h holds the request
 * (players/song.mk), tallisk-song.h the arrays' declarations and sizes, and
 * the song's text is compiled on its own. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "steps.h"
#include "tallisk-config.h"
#include "tallisk-song.h"

#if F_CPU != 16000000UL
#error "the player's timers are set for a 16 MHz clock"
#endif
#define TICK_US (1000000UL / TALLISK_STEP_RATE)
#if TALLISK_US_PER_ENTRY < 100
#error "US_PER_ENTRY must be at least 100 microseconds"
#endif
#if TALLISK_US_PER_ENTRY / TICK_US > 65535
#error "US_PER_ENTRY must be at most 2097151 microseconds"
#endif
#if TALLISK_VOICES < 1 || TALLISK_VOICES > 4
#error "the player plays 1 to 4 voices"
#endif
#ifndef TALLISK_MARK
#define TALLISK_MARK 0
#endif

#define CAT3_(a, b, c) a##b##c
#define CAT3(a, b, c) CAT3_(a, b, c)
#define CAT2_(a, b) a##b
#define CAT2(a, b) CAT2_(a, b)
#define STR_(x) #x
#define STR(x) STR_(x)
#define ARRAY(n) CAT3(TALLISK_PREFIX, Track, n)
#define ENTRIES(n) CAT3(TALLISK_PREFIX, TrackEntries, n)
/* A voice's loop bounds, or none when its array has no loop line. */
#define LOOP_START_0(n) 0
#define LOOP_END_0(n) 0
#define LOOP_START_1(n) CAT3(TALLISK_PREFIX, TrackLoopStart, n)
#define LOOP_END_1(n) CAT3(TALLISK_PREFIX, TrackLoopEnd, n)

#define VOICE_PIN(voice) ((uint8_t)_BV(PB1 + (voice)))
#define COUNT_PIN(voice, n, flash, loop) | VOICE_PIN(voice)
#define ALL_PINS ((uint8_t)(0 TALLISK_VOICE_LIST(COUNT_PIN)))

#define TICKS_PER_ENTRY (TALLISK_US_PER_ENTRY / TICK_US)
#define TICKS_REMAINDER (TALLISK_US_PER_ENTRY % TICK_US)

/* The interrupt's state, named in its assembly: three bytes of phase and
 * three of step per voice, low byte first; the ticks left of the entry and
 * of the next one; and the flag that wakes the main program. */
uint8_t tallisk_phase[3 * TALLISK_VOICES] __attribute__((used));
uint8_t tallisk_step[3 * TALLISK_VOICES] __attribute__((used));
uint16_t tallisk_ticks_left __attribute__((used));
uint16_t tallisk_next_ticks __attribute__((used));
volatile uint8_t tallisk_entry_due __attribute__((used));

/* Per voice, 23 cycles: phase += step, and the voice's bit into r21 when the
 * phase wraps. */
#define ADVANCE(voice, n, flash, loop)                                                                                 \
    "lds r18, tallisk_phase+3*" #voice "\n\t"                                                                          \
    "lds r19, tallisk_phase+3*" #voice "+1\n\t"                                                                        \
    "lds r20, tallisk_phase+3*" #voice "+2\n\t"                                                                        \
    "lds r24, tallisk_step+3*" #voice "\n\t"                                                                           \
    "add r18, r24\n\t"                                                                                                 \
    "lds r24, tallisk_step+3*" #voice "+1\n\t"                                                                         \
    "adc r19, r24\n\t"                                                                                                 \
    "lds r24, tallisk_step+3*" #voice "+2\n\t"                                                                         \
    "adc r20, r24\n\t"                                                                                                 \
    "sts tallisk_phase+3*" #voice ", r18\n\t"                                                                          \
    "sts tallisk_phase+3*" #voice "+1, r19\n\t"                                                                        \
    "sts tallisk_phase+3*" #voice "+2, r20\n\t"                                                                        \
    "brcc 1f\n\t"                                                                                                      \
    "ori r21, 1<<(" STR(PB1) "+" #voice ")\n"                                                                          \
    "1:\n\t"

ISR(TIMER2_COMPA_vect, ISR_NAKED)
{
    __asm__ __volatile__("push r24\n\t"
                         "in r24, __SREG__\n\t"
                         "push r24\n\t"
                         "push r18\n\t"
                         "push r19\n\t"
                         "push r20\n\t"
                         "push r21\n\t"
                         "clr r21\n\t" TALLISK_VOICE_LIST(ADVANCE) "out %[pinb], r21\n\t"
                         /* the entry's ticks; at 0 the next entry starts */
                         "lds r18, tallisk_ticks_left\n\t"
                         "lds r19, tallisk_ticks_left+1\n\t"
                         "subi r18, 1\n\t"
                         "sbci r19, 0\n\t"
                         "brne 2f\n\t"
                         "lds r18, tallisk_next_ticks\n\t"
                         "lds r19, tallisk_next_ticks+1\n\t"
                         "ldi r21, 1\n\t"
                         "sts tallisk_entry_due, r21\n"
                         "2:\n\t"
                         "sts tallisk_ticks_left, r18\n\t"
                         "sts tallisk_ticks_left+1, r19\n\t"
                         "pop r21\n\t"
                         "pop r20\n\t"
                         "pop r19\n\t"
                         "pop r18\n\t"
                         "pop r24\n\t"
                         "out __SREG__, r24\n\t"
                         "pop r24\n\t"
                         "reti\n\t" ::[pinb] "I"(_SFR_IO_ADDR(PINB)));
}

struct CVoice
{
    const uint8_t* keys;
    uint16_t next;      /* the entry that comes next */
    uint16_t end;       /* one past the last entry of this pass */
    uint16_t loopStart; /* where a repeat starts */
    uint16_t repeats;   /* repeats still to come */
    uint8_t inFlash;
    uint8_t forever; /* the loop repeats for ever */
};

static struct CVoice s_voices[TALLISK_VOICES];
static uint32_t s_nextStep[TALLISK_VOICES];
static uint8_t s_nextIsEnd;    /* the song is over: no entry follows */
static uint32_t s_entriesLeft; /* entries of the song still to start */
#if TICKS_REMAINDER
static uint8_t s_carried; /* microseconds owed to the next entry */
#endif

/* A voice's loop runs when LOOPS is given and its bounds lie in its array,
 * as tallisk-convert --wav-loops plays it: the entries before the loop, then
 * the loop LOOPS times. */
static void SetUp(struct CVoice* v, const void* keys, uint16_t entries, uint8_t inFlash, uint16_t loopStart,
                  uint16_t loopEnd)
{
    v->keys = (const uint8_t*)keys;
    v->next = 0;
    v->end = entries;
    v->loopStart = 0;
    v->repeats = 0;
    v->inFlash = inFlash;
    v->forever = 0;
#ifdef TALLISK_LOOPS
    if (loopStart < loopEnd && loopEnd <= entries) {
        v->end = loopEnd;
        v->loopStart = loopStart;
        if (TALLISK_LOOPS == 0)
            v->forever = 1;
        else
            v->repeats = (uint16_t)(TALLISK_LOOPS - 1);
    }
#else
    (void)loopStart;
    (void)loopEnd;
#endif
}

/* The key of a voice's next entry, 0 once its array is over; returns
 * whether the voice still plays. */
static uint8_t NextKey(struct CVoice* v, uint8_t* key)
{
    if (v->next >= v->end) {
        if (!v->forever && v->repeats == 0) {
            *key = 0;
            return 0;
        }
        if (!v->forever)
            --v->repeats;
        v->next = v->loopStart;
    }
    *key = v->inFlash ? pgm_read_byte(v->keys + v->next) : v->keys[v->next];
    ++v->next;
    if (*key > 127)
        *key = 0;
    return 1;
}

/* Reads the next entry's steps and the ticks of the entry after the one
 * starting now, or marks the song's end after the longest voice's last entry
 * (or after ENTRIES entries). */
static void Prepare(void)
{
    uint8_t playing = 0, i, key;
    uint16_t ticks = (uint16_t)TICKS_PER_ENTRY;
    for (i = 0; i < TALLISK_VOICES; ++i) {
        playing |= NextKey(&s_voices[i], &key);
        s_nextStep[i] = pgm_read_dword(&tallisk_key_step[key]);
    }
    if (!playing || s_entriesLeft == 0)
        s_nextIsEnd = 1;
    else
        --s_entriesLeft;
#if TICKS_REMAINDER
    s_carried += TICKS_REMAINDER;
    if (s_carried >= TICK_US) {
        s_carried -= TICK_US;
        ++ticks;
    }
#endif
    cli();
    tallisk_next_ticks = ticks;
    sei();
}

/* An entry starts: every voice takes its step in one go, and a voice that
 * falls silent is held low. */
static void StartEntry(void)
{
    uint8_t i, low = 0;
    cli();
#if TALLISK_MARK
    PINB = _BV(PB0); /* writing 1 to PINB toggles the pin */
#endif
    for (i = 0; i < TALLISK_VOICES; ++i) {
        const uint32_t step = s_nextStep[i];
        tallisk_step[3 * i] = (uint8_t)step;
        tallisk_step[3 * i + 1] = (uint8_t)(step >> 8);
        tallisk_step[3 * i + 2] = (uint8_t)(step >> 16);
        if (step == 0) {
            low |= VOICE_PIN(i);
            tallisk_phase[3 * i] = tallisk_phase[3 * i + 1] = tallisk_phase[3 * i + 2] = 0;
        }
    }
    PORTB &= (uint8_t)~low;
    sei();
}

#define SET_UP(voice, n, flash, loop)                                                                                  \
    SetUp(&s_voices[voice], ARRAY(n), ENTRIES(n), flash, CAT2(LOOP_START_, loop)(n), CAT2(LOOP_END_, loop)(n));

int main(void)
{
    PORTB &= (uint8_t) ~(ALL_PINS | _BV(PB0));
    DDRB |= ALL_PINS;
#if TALLISK_MARK
    DDRB |= _BV(PB0);
#endif
    TALLISK_VOICE_LIST(SET_UP)
#ifdef TALLISK_ENTRIES
    s_entriesLeft = TALLISK_ENTRIES;
#else
    s_entriesLeft = UINT32_MAX;
#endif
    /* Timer2: CTC, prescaler 8: 2 counts a microsecond, a tick every TICK_US. */
    TCCR2A = _BV(WGM21);
    OCR2A = (uint8_t)(2 * TICK_US - 1);
    TIMSK2 = _BV(OCIE2A);
    TCNT2 = 0;
    Prepare();
    tallisk_ticks_left = tallisk_next_ticks;
    set_sleep_mode(SLEEP_MODE_IDLE);
    if (!s_nextIsEnd) {
        StartEntry();
        TCCR2B = _BV(CS21);
        Prepare();
        for (;;) {
            cli();
            if (tallisk_entry_due) {
                tallisk_entry_due = 0;
                sei();
                if (s_nextIsEnd)
                    break;
                StartEntry();
                Prepare();
                continue;
            }
            /* sei takes effect after the next instruction: no interrupt
             * comes between the test and the sleep. */
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
    }
    cli();
#if TALLISK_MARK
    PINB = _BV(PB0);
#endif
    TCCR2B = 0;
    PORTB &= (uint8_t)~ALL_PINS;
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    for (;;) {}
}
