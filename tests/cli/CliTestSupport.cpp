/*
 * Runs the converter for the tests and builds the MIDI files they feed to it. RunConvert starts
 * the built program in a child process, with its output sent to files that are read back after it
 * ends, while ConvertInProcess imports a file through the document class in the test's own
 * process. MidiFile joins lists of timed events into file bytes, with the small event functions
 * supplying the lists, and Fixture puts such bytes on disk for a run to read.
 */
#include "tests/cli/CliTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/TalliskDoc.h"

namespace fs = std::filesystem;

// Values from 128 to 255 keep their bit pattern in a char, and zero bytes are kept as content.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no set order, so they are sorted to make comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ConvertInProcess(const std::string& path)
{
    CTalliskDoc doc;
    doc.m_text.clear();
    doc.m_midiFile.Open(path);
    EXPECT_FALSE(doc.m_midiFile.Fail()) << path;
    doc.ReadMidiFile();
    doc.m_midiFile.Close();
    return doc.m_text;
}

// Failures to start have their own results: the status stays -1 if fork or waitpid fails, and the
// child exits with 125 if redirection fails, 124 if the change of user fails and 126 if the
// program cannot be executed. Output is captured in files rather than pipes, so a long output
// cannot block the child while the parent waits.
CRunResult RunConvert(const std::vector<std::string>& args, const std::string& stdinPath, const std::string& stdoutPath,
                      int asUser)
{
    CTempDir capture;
    const std::string outPath = stdoutPath.empty() ? capture / "stdout" : stdoutPath;
    const std::string errPath = capture / "stderr";

    std::string program = TALLISK_CONVERT_PATH;
    // Without root rights asUser is ignored and the program runs as the current user.
    if (asUser >= 0 && geteuid() == 0) {
        // The build folder may lie where the other user cannot reach (a
        // private clone): run a copy from a folder that user can enter.
        std::filesystem::permissions(capture.Path(), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_exec);
        program = capture / "tallisk-convert";
        std::filesystem::copy_file(TALLISK_CONVERT_PATH, program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    }
    // Built before the fork, so the child has only system calls left to make. argv points into
    // these strings, so they must not be changed once the pointers are taken.
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the change of user: the capture files are for their owner only, and the
        // other user writes to them through the descriptors it inherits.
        const int in = open(stdinPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(125);
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (asUser >= 0 && geteuid() == 0 &&
            (setgid(static_cast<gid_t>(asUser)) != 0 || setuid(static_cast<uid_t>(asUser)) != 0))
            _exit(124);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(126);
    }
    CRunResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return result;
    // A child ended by signal 11 gives 139.
    result.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdoutPath.empty())
        result.m_out = ReadFileBytes(outPath);
    result.m_err = ReadFileBytes(errPath);
    return result;
}

int RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A shell that did not exit normally gives a plain 128, without the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

namespace
{
// Seven bits to a byte, highest group first, with the top bit set on all but the last byte. 480
// becomes 0x83 0x60, and 0 still gives one byte. MIDI files allow four such bytes, so values must
// stay below 2 to the power of 28.
std::string VariableLength(std::uint32_t value)
{
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7)
        out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

// Keeps the lowest `bytes` bytes, which may be at most 4, and drops higher ones. 500000 in 3 bytes
// is 0x07 0xA1 0x20.
std::string BigEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
} // namespace

std::string MidiFile(std::uint16_t format, std::uint16_t division, const std::vector<std::vector<CTimedEvent>>& tracks)
{
    std::string file = "MThd" + BigEndian(6, 4) + BigEndian(format, 2) +
                       BigEndian(static_cast<std::uint32_t>(tracks.size()), 2) + BigEndian(division, 2);
    for (const auto& events : tracks) {
        std::string body;
        std::uint32_t now = 0;
        for (const auto& e : events) {
            // Files store the distance from the previous event. The subtraction is unsigned, so an
            // event earlier than the one before it would wrap to a huge distance.
            body += VariableLength(e.m_tick - now) + e.m_bytes;
            now = e.m_tick;
        }
        body += Bytes({0x00, 0xFF, 0x2F, 0x00});
        // The chunk length counts the end-of-track event, so it is taken after that has been
        // added.
        file += "MTrk" + BigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
    }
    return file;
}

// Uses the first channel. Key and velocity must be 0 to 127, and MIDI readers take a velocity of 0
// as a note off.
std::string NoteOn(int key, int velocity)
{
    return Bytes({0x90, key, velocity});
}

std::string NoteOff(int key)
{
    return Bytes({0x80, key, 0x40});
}

std::string TempoEvent(std::uint32_t microsecondsPerQuarter)
{
    return Bytes({0xFF, 0x51, 0x03}) + BigEndian(microsecondsPerQuarter, 3);
}

std::vector<CTimedEvent> Note(int key, std::uint32_t on, std::uint32_t off)
{
    return {{on, NoteOn(key)}, {off, NoteOff(key)}};
}

// Neither sorts nor shifts ticks, so parts meant for one track must follow each other in time.
std::vector<CTimedEvent> Join(std::initializer_list<std::vector<CTimedEvent>> parts)
{
    std::vector<CTimedEvent> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string LongControllerTracksAndAMelody()
{
    std::vector<CTimedEvent> controllers{{0, Bytes({0xB0, 7, 0})}};
    // Only the first event carries the status byte 0xB0; these hold two data bytes each. With a
    // one-byte distance that makes 3 bytes per event and about 300000 per track.
    for (std::uint32_t i = 1; i < 100000; ++i)
        controllers.push_back({i * 5, Bytes({7, static_cast<int>(i & 0x7F)})});
    const std::vector<CTimedEvent> melody{{0, NoteOn(60)}, {96, NoteOff(60)}, {96, NoteOn(62)}, {192, NoteOff(62)}};
    return MidiFile(1, 96, {controllers, controllers, melody, controllers});
}

std::string Fixture(const CTempDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string path = dir / name;
    WriteFileBytes(path, bytes);
    return path;
}
