#pragma once
// What the device tests share: running the tools, the arrays of a converted
// text and the pin traces of the simulated ATmega328P.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A shell command's exit status and what it wrote (standard error included).
struct CCommandResult
{
    int m_status = -1;
    std::string m_output;
};
CCommandResult RunCommand(const std::string& command);
std::string Quoted(const std::string& text);

// Whether program is on the PATH; a test without it skips and names the
// Debian package that provides it.
bool HaveProgram(const std::string& program);
#define TALLISK_NEED_PROGRAM(program, package)                                                                         \
    do {                                                                                                               \
        if (!HaveProgram(program))                                                                                     \
            GTEST_SKIP() << "needs " << (program) << " from the Debian package " << (package);                         \
    } while (false)

// The text tallisk-convert writes for a MIDI file with these options (such
// as {"--progmem"}), and its first tempo in microseconds per quarter note
// (from --report=json).
std::string ConvertText(const std::string& midiPath, const std::vector<std::string>& options = {});
std::uint32_t UsPerEntry(const std::string& midiPath);
std::uint32_t UsPerQuarter(const std::string& midiPath);

// The arrays of a text by their number N (PREFIXTrackN), entries as bytes.
std::map<int, std::vector<int>> ParseArrays(const std::string& text, const std::string& prefix = {});

// The loop lines of a text by array number: {start, end}.
std::map<int, std::pair<int, int>> ParseLoops(const std::string& text, const std::string& prefix = {});

// Every change of PB0 to PB5 in a simavr run, as tallisk_avr_trace prints it.
struct CPinEvent
{
    std::uint64_t m_cycle;
    int m_level;
};
struct CAvrTrace
{
    std::vector<CPinEvent> m_pins[6]; // PB0 to PB5
    // Cycles from the first enabling of interrupts to the end: in an
    // interrupt, and awake outside one.
    std::uint64_t m_interruptCycles = 0, m_awakeCycles = 0;
    std::uint64_t m_endCycle = 0;
    std::string m_verdict; // done, timeout or crashed
    std::string m_error;   // set when the trace could not be taken
};
CAvrTrace TraceFirmware(const std::string& elf, double maxSeconds);

// Level of a pin just after cycle (the last event at or before it).
int LevelAt(const std::vector<CPinEvent>& events, std::uint64_t cycle);

constexpr double kCyclesPerUs = 16.0; // the ATmega328P at 16 MHz
double KeyHz(int key);
