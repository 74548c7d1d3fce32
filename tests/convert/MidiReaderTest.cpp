// The byte source: reading, putting back, the end of the input, failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "MidiBuilder.h"
#include "convert/MidiConversion.h"

namespace
{
std::filesystem::path TempPath(const char* name)
{
    return std::filesystem::temp_directory_path() /
           (std::string("tallisk-reader-") + std::to_string(::getpid()) + "-" + name);
}
} // namespace

TEST(MidiReader, MemoryReadPutBackAndEnd)
{
    const unsigned char bytes[] = {0x10, 0xFF};
    CMidiReader reader;
    reader.OpenMemory(bytes, sizeof bytes);
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.Get(), 0x10);
    reader.PutBack();
    EXPECT_EQ(reader.Get(), 0x10);
    EXPECT_EQ(reader.Get(), 0xFF);
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_TRUE(reader.Eof());
    reader.PutBack(); // does nothing once a flag is set
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_FALSE(reader.Fail());
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Eof());
}

TEST(MidiReader, FileAcrossBufferRefills)
{
    // Larger than the reader's buffer, so that reads and put-backs cross refills.
    std::vector<unsigned char> data(300000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    const auto path = TempPath("big");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    CMidiReader reader;
    ASSERT_TRUE(reader.Open(path.string()));
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int byte = reader.Get();
        ASSERT_EQ(byte, data[i]) << i;
        if (i % 1000 == 999) {
            reader.PutBack();
            ASSERT_EQ(reader.Get(), data[i]) << i;
        }
    }
    EXPECT_EQ(reader.Get(), -1);
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.Error(), 0);
    reader.Close();
    std::filesystem::remove(path);
}

TEST(MidiReader, OpenFailures)
{
    CMidiReader reader;
    EXPECT_FALSE(reader.Open("/nonexistent/tallisk/file.mid"));
    EXPECT_TRUE(reader.Fail());
    EXPECT_EQ(reader.Error(), ENOENT);
    reader.Close();
    EXPECT_FALSE(reader.Fail());
    EXPECT_EQ(reader.Error(), 0);

    EXPECT_FALSE(reader.Open(std::filesystem::temp_directory_path().string()));
    EXPECT_TRUE(reader.Fail());
    EXPECT_EQ(reader.Error(), EISDIR);
    EXPECT_FALSE(reader.IsOpen());
    reader.Close();
}

TEST(MidiReader, ReadErrorEndsTheInputAndKeepsItsCause)
{
    // A descriptor open for writing only: its read fails with EBADF.
    const auto path = TempPath("writeonly");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    CMidiConversion doc;
    doc.m_text.clear();
    doc.m_midiFile.Attach(fd);
    ASSERT_FALSE(doc.m_midiFile.Fail());
    doc.ReadMidiFile();
    EXPECT_TRUE(doc.m_midiFile.Eof());
    EXPECT_TRUE(doc.m_midiFile.Fail());
    EXPECT_EQ(doc.m_midiFile.Error(), EBADF);
    EXPECT_EQ(doc.m_text, "");
    doc.m_midiFile.Close();
    ::close(fd); // attached descriptors stay the caller's
    std::filesystem::remove(path);
}

TEST(MidiReader, ConvertsFromAFileAndFromAPipe)
{
    using namespace MidiBuilder;
    const Bytes file = Cat({Header(0, 1, 96), Track({{0, NoteOn(60)}, {96, NoteOff(60)}, {96, EndOfTrack()}})});
    const std::string expected = Convert(file);

    const auto path = TempPath("note");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    CMidiConversion doc;
    doc.m_text.clear();
    ASSERT_TRUE(doc.m_midiFile.Open(path.string()));
    doc.ReadMidiFile();
    EXPECT_EQ(doc.m_midiFile.Error(), 0);
    doc.m_midiFile.Close();
    EXPECT_EQ(doc.m_text, expected);
    std::filesystem::remove(path);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
    ::close(fds[1]);
    CMidiConversion piped;
    piped.m_midiFile.Attach(fds[0]);
    piped.ReadMidiFile();
    piped.m_midiFile.Close();
    ::close(fds[0]);
    EXPECT_EQ(piped.m_text, expected);
}

namespace
{
// A file of `size` bytes, each its position's low byte, so that a byte read
// tells where it stood.
std::filesystem::path WritePositionFile(const char* name, std::size_t size)
{
    const auto path = TempPath(name);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i & 0xFF));
    return path;
}
} // namespace

TEST(MidiReader, TellAndSeekInAFileAndInMemory)
{
    // Beyond the reader's buffer, so that seeks land inside the buffer, behind
    // it and ahead of it.
    constexpr std::size_t kSize = 200000;
    const auto path = WritePositionFile("seek", kSize);
    std::vector<unsigned char> memory(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        memory[i] = static_cast<unsigned char>(i & 0xFF);

    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        CMidiReader reader;
        if (fromFile)
            ASSERT_TRUE(reader.Open(path.string()));
        else
            reader.OpenMemory(memory.data(), memory.size());
        EXPECT_EQ(reader.SourceSize(), static_cast<std::int64_t>(kSize));
        EXPECT_EQ(reader.Tell(), 0);
        EXPECT_EQ(reader.Get(), 0);
        EXPECT_EQ(reader.Tell(), 1);
        // Ahead within the buffer, ahead beyond it, back before it, then
        // back within the new buffer.
        for (const std::uint64_t to : {1000u, 150001u, 7u, 150003u, 150002u}) {
            ASSERT_TRUE(reader.SeekTo(to)) << to;
            EXPECT_EQ(reader.Tell(), static_cast<std::int64_t>(to));
            EXPECT_EQ(reader.Get(), static_cast<int>(to & 0xFF)) << to;
        }
        // Reading on from a seek crosses into the following buffers (the
        // first read after a seek is a short one).
        ASSERT_TRUE(reader.SeekTo(100000));
        for (std::size_t i = 100000; i < 180000; ++i)
            ASSERT_EQ(reader.Get(), static_cast<int>(i & 0xFF)) << i;
        EXPECT_EQ(reader.Tell(), 180000);
        // Past the end: the next read meets it, and a set flag refuses seeking.
        ASSERT_TRUE(reader.SeekTo(kSize + 10));
        EXPECT_EQ(reader.Get(), -1);
        EXPECT_TRUE(reader.Eof());
        EXPECT_FALSE(reader.SeekTo(0));
    }
    std::filesystem::remove(path);
}

TEST(MidiReader, SharedReadersReadOnTheirOwn)
{
    constexpr std::size_t kSize = 100000;
    const auto path = WritePositionFile("shared", kSize);
    CMidiReader source;
    ASSERT_TRUE(source.Open(path.string()));
    EXPECT_EQ(source.Get(), 0);

    CMidiReader shared;
    ASSERT_TRUE(shared.OpenShared(source, 70000));
    EXPECT_EQ(shared.Tell(), 70000);
    EXPECT_EQ(shared.Get(), 70000 & 0xFF);
    // The source goes on where it stood, and the shared reader where it was.
    EXPECT_EQ(source.Get(), 1);
    EXPECT_EQ(shared.Get(), 70001 & 0xFF);
    ASSERT_TRUE(shared.SeekTo(kSize - 1));
    EXPECT_EQ(shared.Get(), static_cast<int>((kSize - 1) & 0xFF));
    EXPECT_EQ(shared.Get(), -1);
    shared.Close();
    // Closing the shared reader leaves the file open for its owner.
    EXPECT_EQ(source.Get(), 2);
    source.Close();
    std::filesystem::remove(path);
}

TEST(MidiReader, APipeHasNoPositions)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "MThd", 4), 4);
    CMidiReader reader;
    reader.Attach(fds[0]);
    EXPECT_EQ(reader.Tell(), -1);
    EXPECT_EQ(reader.SourceSize(), -1);
    EXPECT_FALSE(reader.SeekTo(2));
    EXPECT_EQ(reader.Get(), 'M');
    CMidiReader shared;
    EXPECT_FALSE(shared.OpenShared(reader, 0));
    EXPECT_TRUE(shared.Fail());
    reader.Close();
    ::close(fds[0]);
    ::close(fds[1]);
}
