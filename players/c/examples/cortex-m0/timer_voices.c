/* Plays a song's arrays together on a Cortex-M0 from the SysTick timer's
 * interrupt, each voice a square wave on one output pin:
 *
 *   arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -Os -I. -I/path/to/players/c \
 *       -specs=nano.specs -specs=nosys.specs -o timer_voices.elf timer_voices.c
 *
 * with the song's text as song.c and its header (tallisk-convert --header
 * song.h) as song.h. SysTick interrupts TICK_HZ times a second. Each time
 * it steps one phase accumulator per voice (a direct digital synthesiser:
 * the top bit of the phase is the pin) and hands the engine the tick's
 * microseconds; the engine calls Tone() only when a voice's key changes, and
 * Tone() sets that voice's phase step. main() starts the song and sleeps.
 *
 * For a real board: set CPU_HZ to its clock, GPIO_OUT to its output
 * register (pins 0 to 3 as outputs), and put the vector table where its
 * start-up code and linker script expect one. */
#include <stdint.h>

#include "song.h" /* before the text: sdcc refuses the other order */

#include "song.c"

#define TALLISK_WHOLE_HZ
#include "tallisk_play.h"
#include "tallisk_song.h" /* and with it tallisk_voices.h */

#ifndef CPU_HZ
#define CPU_HZ 48000000UL
#endif
#ifndef GPIO_OUT
#define GPIO_OUT (*(volatile uint32_t*)0x50000504UL)
#endif
#define TICK_HZ 40000UL
#define TICK_US (1000000UL / TICK_HZ)

#define SYST_CSR (*(volatile uint32_t*)0xE000E010UL)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014UL)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018UL)

static struct tallisk_voices s_song;
static uint32_t s_phase[TALLISK_VOICES];
static volatile uint32_t s_step[TALLISK_VOICES];

/* A tone of hz hertz steps the phase hz * 2^32 / TICK_HZ a tick. */
static void Tone(unsigned char voice, unsigned char key)
{
    s_step[voice] = (uint32_t)(((uint64_t)tallisk_hz(key) << 32) / TICK_HZ);
    if (key == 0)
        s_phase[voice] = 0;
}

void SysTick_Handler(void)
{
    uint32_t pins = 0;
    unsigned i;
    for (i = 0; i < TALLISK_VOICES; ++i) {
        s_phase[i] += s_step[i];
        pins |= (s_phase[i] >> 31) << i;
    }
    GPIO_OUT = pins;
    tallisk_voices_tick(&s_song, TICK_US);
}

int main(void)
{
    tallisk_voices_init(&s_song, tallisk_song_tracks, TALLISK_SONG_VOICES, TALLISK_SONG_US, TALLISK_SONG_US_FRACTION, 0,
                        Tone);
    tallisk_voices_start(&s_song);
    SYST_RVR = CPU_HZ / TICK_HZ - 1;
    SYST_CVR = 0;
    SYST_CSR = 7; /* the processor's clock, the interrupt, on */
    for (;;)
        __asm__ volatile("wfi");
}

/* The vector table: the initial stack pointer, the reset handler, and
 * SysTick's entry at 15. */
static uint32_t s_stack[256];
extern void _start(void);
__attribute__((section(".isr_vector"), used)) static void (*const s_vectors[16])(void) = {
    (void (*)(void))(s_stack + 256), _start, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, SysTick_Handler};
