// The timer engine of TalliskVoices: Timer1 in CTC mode ticks 31,250 times a
// second. The tick's interrupt is written in assembly so that it saves only
// what it uses; it adds each voice's step to its phase, toggles the voice's
// pin (a write of its bit to the pin's PINx register) when the phase wraps,
// and counts the entry's ticks. Only at an entry's start does it call
// tallisk_voices_entry(), which takes the entry update() made ready.
#include "TalliskPlayer.h"

#include "TalliskSteps.h"

#if F_CPU != 16000000UL
#error "TalliskVoices' timer is set for a 16 MHz clock"
#endif

#define TALLISK_TICK_US (1000000UL / TALLISK_STEP_RATE)

namespace
{
struct CVoice
{
    const uint8_t* keys;
    unsigned int next;      // the entry that comes next
    unsigned int end;       // one past the last entry of this pass
    unsigned int loopStart; // where a repeat starts
    unsigned int repeats;   // repeats still to come
    bool inFlash;
    bool forever; // the loop repeats for ever
    volatile uint8_t* port;
    uint8_t mask;
};

CVoice s_voices[TalliskVoices::kMaxVoices];
uint16_t s_ticksPerEntry;
uint8_t s_ticksRemainder;
uint8_t s_carried; // microseconds owed to the next entry
unsigned long s_entriesLeft;
unsigned long s_entryLimit = 0xFFFFFFFFUL;
uint32_t s_nextStep[TalliskVoices::kMaxVoices];
volatile bool s_nextIsEnd;
volatile bool s_playing;
} // namespace

// What the interrupt's assembly names: three bytes of phase and of step per
// voice (low byte first), each voice's PINx address and bit, the number of
// voices, and the ticks left of this entry.
// (Marked used: the link-time optimiser sees no other reference.)
#define TALLISK_ASM_NAMED __attribute__((used))
extern "C"
{
    uint8_t tallisk_voice_phase[3 * TalliskVoices::kMaxVoices] TALLISK_ASM_NAMED;
    uint8_t tallisk_voice_step[3 * TalliskVoices::kMaxVoices] TALLISK_ASM_NAMED;
    volatile uint8_t* tallisk_voice_pin[TalliskVoices::kMaxVoices] TALLISK_ASM_NAMED;
    uint8_t tallisk_voice_bit[TalliskVoices::kMaxVoices] TALLISK_ASM_NAMED;
    uint8_t tallisk_voice_count TALLISK_ASM_NAMED;
    uint16_t tallisk_ticks_left TALLISK_ASM_NAMED;
    volatile uint16_t tallisk_next_ticks TALLISK_ASM_NAMED;
    volatile uint8_t tallisk_next_ready TALLISK_ASM_NAMED;
    void tallisk_voices_entry() TALLISK_ASM_NAMED;
}

namespace
{
// The key of a voice's next entry, 0 once its array is over; returns whether
// the voice still plays.
bool NextKey(CVoice& v, uint8_t& key)
{
    if (v.next >= v.end) {
        if (!v.forever && v.repeats == 0) {
            key = 0;
            return false;
        }
        if (!v.forever)
            --v.repeats;
        v.next = v.loopStart;
    }
    key = v.inFlash ? pgm_read_byte(v.keys + v.next) : v.keys[v.next];
    ++v.next;
    if (key > 127)
        key = 0;
    return true;
}

// Makes the next entry ready: its steps and its ticks, or the song's end.
void Prepare()
{
    bool playing = false;
    for (uint8_t i = 0; i < tallisk_voice_count; ++i) {
        uint8_t key = 0;
        playing |= NextKey(s_voices[i], key);
        s_nextStep[i] = pgm_read_dword(&tallisk_key_step[key]);
    }
    if (!playing || s_entriesLeft == 0)
        s_nextIsEnd = true;
    else
        --s_entriesLeft;
    uint16_t ticks = s_ticksPerEntry;
    s_carried += s_ticksRemainder;
    if (s_carried >= TALLISK_TICK_US) {
        s_carried -= TALLISK_TICK_US;
        ++ticks;
    }
    tallisk_next_ticks = ticks;
    tallisk_next_ready = 1;
}

void Silence()
{
    TIMSK1 &= static_cast<uint8_t>(~_BV(OCIE1A));
    TCCR1B = 0;
    for (uint8_t i = 0; i < tallisk_voice_count; ++i) {
        volatile uint8_t* out = s_voices[i].port;
        *out &= static_cast<uint8_t>(~s_voices[i].mask);
    }
}
} // namespace

// An entry starts (interrupts off): every voice takes its step, a voice that
// falls silent goes low; at the song's end everything stops.
void tallisk_voices_entry()
{
#ifdef TALLISK_MARK
    PINB = _BV(PB0); // pin 8 toggles at every entry start, for a logic analyser
#endif
    if (s_nextIsEnd) {
        Silence();
        s_playing = false;
        return;
    }
    for (uint8_t i = 0; i < tallisk_voice_count; ++i) {
        const uint32_t step = s_nextStep[i];
        tallisk_voice_step[3 * i] = static_cast<uint8_t>(step);
        tallisk_voice_step[3 * i + 1] = static_cast<uint8_t>(step >> 8);
        tallisk_voice_step[3 * i + 2] = static_cast<uint8_t>(step >> 16);
        if (step == 0) {
            tallisk_voice_phase[3 * i] = tallisk_voice_phase[3 * i + 1] = tallisk_voice_phase[3 * i + 2] = 0;
            *s_voices[i].port &= static_cast<uint8_t>(~s_voices[i].mask);
        }
    }
    tallisk_ticks_left = tallisk_next_ticks;
    tallisk_next_ready = 0;
}

// Per voice: phase += step; on a wrap, the voice's bit to its PINx. Voices
// past tallisk_voice_count are skipped.
#define TALLISK_ADVANCE(v)                                                                                             \
    "lds r24, tallisk_voice_count\n\t"                                                                                 \
    "cpi r24, " #v "+1\n\t"                                                                                            \
    "brsh 2f\n\t"                                                                                                      \
    "rjmp 8f\n"                                                                                                        \
    "2:\n\t"                                                                                                           \
    "lds r18, tallisk_voice_phase+3*" #v "\n\t"                                                                        \
    "lds r19, tallisk_voice_phase+3*" #v "+1\n\t"                                                                      \
    "lds r20, tallisk_voice_phase+3*" #v "+2\n\t"                                                                      \
    "lds r24, tallisk_voice_step+3*" #v "\n\t"                                                                         \
    "add r18, r24\n\t"                                                                                                 \
    "lds r24, tallisk_voice_step+3*" #v "+1\n\t"                                                                       \
    "adc r19, r24\n\t"                                                                                                 \
    "lds r24, tallisk_voice_step+3*" #v "+2\n\t"                                                                       \
    "adc r20, r24\n\t"                                                                                                 \
    "sts tallisk_voice_phase+3*" #v ", r18\n\t"                                                                        \
    "sts tallisk_voice_phase+3*" #v "+1, r19\n\t"                                                                      \
    "sts tallisk_voice_phase+3*" #v "+2, r20\n\t"                                                                      \
    "brcc 1f\n\t"                                                                                                      \
    "lds r30, tallisk_voice_pin+2*" #v "\n\t"                                                                          \
    "lds r31, tallisk_voice_pin+2*" #v "+1\n\t"                                                                        \
    "lds r24, tallisk_voice_bit+" #v "\n\t"                                                                            \
    "st Z, r24\n"                                                                                                      \
    "1:\n\t"

ISR(TIMER1_COMPA_vect, ISR_NAKED)
{
    __asm__ __volatile__("push r24\n\t"
                         "in r24, __SREG__\n\t"
                         "push r24\n\t"
                         "push r18\n\t"
                         "push r19\n\t"
                         "push r20\n\t"
                         "push r30\n\t"
                         "push r31\n\t" TALLISK_ADVANCE(0) TALLISK_ADVANCE(1) TALLISK_ADVANCE(2)
                             TALLISK_ADVANCE(3) "8:\n\t"
                                                "lds r18, tallisk_ticks_left\n\t"
                                                "lds r19, tallisk_ticks_left+1\n\t"
                                                "subi r18, 1\n\t"
                                                "sbci r19, 0\n\t"
                                                "sts tallisk_ticks_left, r18\n\t"
                                                "sts tallisk_ticks_left+1, r19\n\t"
                                                "brne 9f\n\t"
                                                /* an entry starts, if it is ready; else it waits a tick */
                                                "lds r24, tallisk_next_ready\n\t"
                                                "tst r24\n\t"
                                                "brne 7f\n\t"
                                                "ldi r24, 1\n\t"
                                                "sts tallisk_ticks_left, r24\n\t"
                                                "rjmp 9f\n"
                                                "7:\n\t"
                                                "push r0\n\t"
                                                "push r1\n\t"
                                                "push r21\n\t"
                                                "push r22\n\t"
                                                "push r23\n\t"
                                                "push r25\n\t"
                                                "push r26\n\t"
                                                "push r27\n\t"
                                                "clr r1\n\t"
                                                "call tallisk_voices_entry\n\t"
                                                "pop r27\n\t"
                                                "pop r26\n\t"
                                                "pop r25\n\t"
                                                "pop r23\n\t"
                                                "pop r22\n\t"
                                                "pop r21\n\t"
                                                "pop r1\n\t"
                                                "pop r0\n"
                                                "9:\n\t"
                                                "pop r31\n\t"
                                                "pop r30\n\t"
                                                "pop r20\n\t"
                                                "pop r19\n\t"
                                                "pop r18\n\t"
                                                "pop r24\n\t"
                                                "out __SREG__, r24\n\t"
                                                "pop r24\n\t"
                                                "reti\n\t");
}

bool TalliskVoices::begin(const TalliskTrack* tracks, uint8_t count, const uint8_t* pins, unsigned long usPerEntry,
                          int loops)
{
    if (count < 1 || count > kMaxVoices || usPerEntry < 100 || usPerEntry / TALLISK_TICK_US > 65535)
        return false;
    stop();
    tallisk_voice_count = count;
    for (uint8_t i = 0; i < count; ++i) {
        CVoice& v = s_voices[i];
        const TalliskTrack& t = tracks[i];
        v.keys = static_cast<const uint8_t*>(t.keys);
        v.next = 0;
        v.end = t.length;
        v.loopStart = 0;
        v.repeats = 0;
        v.inFlash = t.inFlash;
        v.forever = false;
        if (loops >= 0 && t.loopStart < t.loopEnd && t.loopEnd <= t.length) {
            v.end = t.loopEnd;
            v.loopStart = t.loopStart;
            v.forever = loops == 0;
            v.repeats = loops > 0 ? static_cast<unsigned int>(loops - 1) : 0;
        }
        const uint8_t port = digitalPinToPort(pins[i]);
        v.port = portOutputRegister(port);
        v.mask = digitalPinToBitMask(pins[i]);
        tallisk_voice_pin[i] = portInputRegister(port);
        tallisk_voice_bit[i] = v.mask;
        *v.port &= static_cast<uint8_t>(~v.mask);
        pinMode(pins[i], OUTPUT);
        tallisk_voice_phase[3 * i] = tallisk_voice_phase[3 * i + 1] = tallisk_voice_phase[3 * i + 2] = 0;
    }
#ifdef TALLISK_MARK
    DDRB |= _BV(PB0);
#endif
    s_ticksPerEntry = static_cast<uint16_t>(usPerEntry / TALLISK_TICK_US);
    s_ticksRemainder = static_cast<uint8_t>(usPerEntry % TALLISK_TICK_US);
    s_carried = 0;
    s_entriesLeft = s_entryLimit;
    s_nextIsEnd = false;
    s_playing = true;
    Prepare();
    const uint8_t sreg = SREG;
    cli();
    tallisk_voices_entry();
    // Timer1: CTC at OCR1A, no prescaler: one tick every 512 cycles.
    TCCR1A = 0;
    TCCR1B = _BV(WGM12);
    TCNT1 = 0;
    OCR1A = F_CPU / TALLISK_STEP_RATE - 1;
    TIFR1 = _BV(OCF1A);
    TIMSK1 |= _BV(OCIE1A);
    if (s_playing)
        TCCR1B = _BV(WGM12) | _BV(CS10);
    SREG = sreg;
    update();
    return true;
}

void TalliskVoices::update()
{
    if (s_playing && !tallisk_next_ready && !s_nextIsEnd)
        Prepare();
}

void TalliskVoices::stop()
{
    const uint8_t sreg = SREG;
    cli();
    Silence();
    s_playing = false;
    tallisk_next_ready = 0;
    SREG = sreg;
}

bool TalliskVoices::isPlaying() const
{
    return s_playing;
}

void TalliskVoices::limitEntries(unsigned long entries)
{
    s_entryLimit = entries;
}
