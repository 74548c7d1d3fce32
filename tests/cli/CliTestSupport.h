#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

// Defined in builds with AddressSanitizer or ThreadSanitizer, whose shadow
// memory does not fit under a small bound on address space (ulimit -v).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALLISK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TALLISK_SANITIZED 1
#endif
#endif

// What one run of the built tallisk-convert left behind.
struct CRunResult
{
    int m_status = -1; // exit status, or 128 + signal number
    std::string m_out;
    std::string m_err;
};

// Runs tallisk-convert with args. Standard input comes from stdinPath;
// standard output goes to stdoutPath when it is given, and is captured
// otherwise.
// With asUser set, a process running as root runs the program as that user.
CRunResult RunConvert(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                      const std::string& stdoutPath = {}, int asUser = -1);

// Runs a shell command line and returns its exit status.
int RunShell(const std::string& command);

// The text that an import of the file puts into the document.
std::string ConvertInProcess(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// Bytes from a list of byte values, for fixtures written inline.
std::string Bytes(std::initializer_list<int> values);

// A Standard MIDI File built from events in time order; every track ends
// with an end-of-track event at the tick of its last event.
struct CTimedEvent
{
    std::uint32_t m_tick;
    std::string m_bytes; // status and data bytes
};
std::string MidiFile(std::uint16_t format, std::uint16_t division, const std::vector<std::vector<CTimedEvent>>& tracks);
std::string NoteOn(int key, int velocity = 100);
std::string NoteOff(int key);
std::string TempoEvent(std::uint32_t microsecondsPerQuarter);
// A note of `key` from tick `on` to tick `off`.
std::vector<CTimedEvent> Note(int key, std::uint32_t on, std::uint32_t off);
// Event lists joined in order.
std::vector<CTimedEvent> Join(std::initializer_list<std::vector<CTimedEvent>> parts);
// Tracks long enough for other threads to scout them ahead: controller
// changes under running status, with a melody between them.
std::string LongControllerTracksAndAMelody();

// Writes bytes to a file in dir and returns its path.
std::string Fixture(const CTempDir& dir, const std::string& name, const std::string& bytes);
