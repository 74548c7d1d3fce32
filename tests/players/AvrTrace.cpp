// Runs an ATmega328P ELF at 16 MHz in simavr and prints every change of the
// pins PB0 to PB5 with its cycle count, for the device tests:
//
//   tallisk_avr_trace FIRMWARE.elf MAX_SECONDS
//
//   B1 1234 1        PB1 went high at cycle 1234
//   busy 910 42      of the cycles since interrupts were first enabled, 910
//                    ran with interrupts off (in an interrupt), 42 awake
//                    with them on
//   end 5678 done    the firmware went to sleep with interrupts off
//
// The last line says "end CYCLE timeout" when MAX_SECONDS of simulated time
// pass first, and "end CYCLE crashed" when the processor stops on a fault.
// simavr itself prints a few "Loaded ..." lines, which readers skip.
#include <simavr/avr_ioport.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct CPin
{
    avr_t* m_avr;
    const char* m_name;
    int m_level = -1;
};

void OnPin(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* pin = static_cast<CPin*>(param);
    // The notification also comes for writes that keep the level.
    const int level = value != 0;
    if (level == pin->m_level)
        return;
    pin->m_level = level;
    std::printf("%s %llu %d\n", pin->m_name, static_cast<unsigned long long>(pin->m_avr->cycle), level);
}

// simavr keeps a sleeping firmware in step with the wall clock; the tests
// want simulated time only.
void NoWallClock(avr_t*, avr_cycle_count_t) {}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tallisk_avr_trace FIRMWARE.elf MAX_SECONDS\n");
        return 2;
    }
    elf_firmware_t firmware{};
    if (elf_read_firmware(argv[1], &firmware) != 0) {
        std::fprintf(stderr, "tallisk_avr_trace: %s: cannot read the firmware\n", argv[1]);
        return 1;
    }
    avr_t* avr = avr_make_mcu_by_name("atmega328p");
    if (avr == nullptr) {
        std::fprintf(stderr, "tallisk_avr_trace: simavr knows no atmega328p\n");
        return 1;
    }
    avr_init(avr);
    firmware.frequency = 16000000;
    avr_load_firmware(avr, &firmware);
    avr->frequency = 16000000;
    avr->log = 0;
    avr->sleep = NoWallClock;

    CPin pins[] = {{avr, "B0"}, {avr, "B1"}, {avr, "B2"}, {avr, "B3"}, {avr, "B4"}, {avr, "B5"}};
    for (int i = 0; i < 6; ++i)
        avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), i), OnPin, &pins[i]);

    const auto maxCycles = static_cast<std::uint64_t>(std::atof(argv[2]) * 16e6);
    int state = cpu_Running;
    bool started = false; // interrupts have been enabled once
    std::uint64_t inInterrupt = 0, awake = 0;
    while (avr->cycle < maxCycles) {
        // simavr sleeps inside the call that runs the sleep instruction.
        const bool asleep = avr->flash[avr->pc] == 0x88 && avr->flash[avr->pc + 1] == 0x95;
        const bool running = avr->state == cpu_Running && !asleep;
        const bool interruptsOn = avr->sreg[S_I] != 0;
        const avr_cycle_count_t before = avr->cycle;
        state = avr_run(avr);
        started = started || interruptsOn;
        if (started && running)
            (interruptsOn ? awake : inInterrupt) += avr->cycle - before;
        if (state == cpu_Done || state == cpu_Crashed)
            break;
    }
    std::printf("busy %llu %llu\n", static_cast<unsigned long long>(inInterrupt),
                static_cast<unsigned long long>(awake));
    const char* verdict = state == cpu_Done ? "done" : state == cpu_Crashed ? "crashed" : "timeout";
    std::printf("end %llu %s\n", static_cast<unsigned long long>(avr->cycle), verdict);
    return 0;
}
