#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/cli/CliTestSupport.h"

namespace
{
struct CSound
{
    int m_rate = 0;
    int m_channels = 0;
    std::vector<short> m_samples;
};

CSound ReadSound(const std::string& path)
{
    CSound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return sound;
    sound.m_rate = info.samplerate;
    sound.m_channels = info.channels;
    sound.m_samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(file, sound.m_samples.data(), static_cast<sf_count_t>(sound.m_samples.size()));
    sf_close(file);
    return sound;
}

// The frequency of a square wave, from its zero crossings: two per period.
double Frequency(const std::vector<short>& samples, std::size_t from, std::size_t to, int rate)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return crossings / 2.0 / (static_cast<double>(to - from) / rate);
}

bool Silent(const std::vector<short>& samples, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (samples[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(ConvertPreview, LengthFollowsTheTempoOrTheBpm)
{
    CTempDir dir;
    // 16 entries of key 69 (four beats), at 400000 us per quarter: 1.6 s.
    const std::string withTempo =
        Fixture(dir, "tempo.mid", MidiFile(1, 96, {{{0, TempoEvent(400000)}}, Note(69, 0, 384)}));
    // The same without a tempo event: the default 500000 us, 2 s.
    const std::string withoutTempo = Fixture(dir, "plain.mid", MidiFile(0, 96, {Note(69, 0, 384)}));
    struct Case
    {
        const char* m_name;
        std::string m_input;
        std::vector<std::string> m_extra;
        double m_seconds;
    };
    const Case cases[] = {
        {"the file's first tempo", withTempo, {}, 1.6},
        {"the default tempo", withoutTempo, {}, 2.0},
        {"--bpm 60", withTempo, {"--bpm", "60"}, 4.0},
        {"--bpm=90.5", withoutTempo, {"--bpm=90.5"}, 16 * 60.0 / 90.5 / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string wav = dir / "out.wav";
        std::vector<std::string> args = {"--wav", wav};
        args.insert(args.end(), c.m_extra.begin(), c.m_extra.end());
        args.push_back(c.m_input);
        const CRunResult result = RunConvert(args);
        EXPECT_EQ(result.m_status, 0) << result.m_err;
        const CSound sound = ReadSound(wav);
        EXPECT_EQ(sound.m_rate, 44100);
        EXPECT_EQ(sound.m_channels, 1);
        EXPECT_EQ(sound.m_samples.size(), static_cast<std::size_t>(std::llround(c.m_seconds * 44100)));
    }
}

TEST(ConvertPreview, KeysSoundAtTheirPitchAndRestsAreSilent)
{
    CTempDir dir;
    struct Case
    {
        int m_key;
        double m_hertz;
    };
    const Case cases[] = {{69, 440.0}, {57, 220.0}, {81, 880.0}, {60, 261.6256}, {1, 8.6620}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_key);
        // At 60 beats per minute a beat lasts a second: one beat of the key,
        // one beat of rest, one beat of the key again; four entries each.
        const std::string input = Fixture(
            dir, "in.mid",
            MidiFile(
                0, 96,
                {{{0, NoteOn(c.m_key)}, {96, NoteOff(c.m_key)}, {192, NoteOn(c.m_key)}, {288, NoteOff(c.m_key)}}}));
        const std::string wav = dir / "out.wav";
        ASSERT_EQ(RunConvert({"--wav", wav, "--bpm", "60", input}).m_status, 0);
        const CSound sound = ReadSound(wav);
        const std::size_t second = 44100;
        ASSERT_EQ(sound.m_samples.size(), 3 * second);
        // A whole second of tone: one crossing more or less is half a hertz.
        EXPECT_NEAR(Frequency(sound.m_samples, 0, second, 44100), c.m_hertz, 1.0);
        EXPECT_TRUE(Silent(sound.m_samples, second, 2 * second));
        EXPECT_NEAR(Frequency(sound.m_samples, 2 * second, 3 * second, 44100), c.m_hertz, 1.0);
    }
}

TEST(ConvertPreview, ArraysAreMixedOrChosen)
{
    CTempDir dir;
    // Track0 plays key 69 for four beats, Track1 key 57 for two beats.
    const std::string input = Fixture(dir, "two.mid", MidiFile(1, 96, {Note(69, 0, 384), Note(57, 0, 192)}));
    const std::string wav = dir / "out.wav";
    const std::size_t second = 44100;

    ASSERT_EQ(RunConvert({"--wav", wav, "--bpm", "60", input}).m_status, 0);
    const CSound mixed = ReadSound(wav);
    ASSERT_EQ(mixed.m_samples.size(), 4 * second);
    // While both sound, the sum takes three levels; after Track1's end only
    // Track0's square wave, at half of the full level, remains.
    short loudest = 0;
    for (std::size_t i = 0; i < 2 * second; ++i)
        loudest = std::max<short>(loudest, static_cast<short>(std::abs(mixed.m_samples[i])));
    short afterEnd = 0;
    for (std::size_t i = 2 * second; i < 4 * second; ++i)
        afterEnd = std::max<short>(afterEnd, static_cast<short>(std::abs(mixed.m_samples[i])));
    EXPECT_EQ(loudest, 2 * afterEnd);
    EXPECT_NEAR(Frequency(mixed.m_samples, 2 * second, 4 * second, 44100), 440.0, 1.0);

    struct Case
    {
        const char* m_track;
        std::size_t m_frames;
        double m_hertz;
    };
    for (const Case& c : {Case{"0", 4 * second, 440.0}, Case{"1", 2 * second, 220.0}}) {
        SCOPED_TRACE(c.m_track);
        ASSERT_EQ(RunConvert({"--wav", wav, "--bpm", "60", "--track", c.m_track, input}).m_status, 0);
        const CSound one = ReadSound(wav);
        ASSERT_EQ(one.m_samples.size(), c.m_frames);
        EXPECT_NEAR(Frequency(one.m_samples, 0, c.m_frames, 44100), c.m_hertz, 1.0);
    }

    const CRunResult missing = RunConvert({"--wav", wav, "--track", "2", input});
    EXPECT_EQ(missing.m_status, 1);
    EXPECT_EQ(missing.m_err, "tallisk-convert: " + input + ": no array Track2 to play\n");
}

// The preview plays the arrays, not the MIDI notes: a note the grid lost is
// not heard, and the entries decide every sample.
TEST(ConvertPreview, PlaysWhatTheArraysSay)
{
    CTempDir dir;
    // Division 100: key 69 takes steps 0 and 0.25; key 81 sounds between
    // steps 0.25 and 0.5 and is lost; then silence until key 69 at beat 1.
    const std::string input = Fixture(dir, "lost.mid",
                                      MidiFile(0, 100,
                                               {{{0, NoteOn(69)},
                                                 {30, NoteOff(69)},
                                                 {30, NoteOn(81)},
                                                 {45, NoteOff(81)},
                                                 {100, NoteOn(69)},
                                                 {200, NoteOff(69)}}}));
    ASSERT_NE(RunConvert({input}).m_out.find(" 0x45,0x45,0x00,0x00,0x45,0x45,0x45,0x45 };"), std::string::npos);
    const std::string wav = dir / "out.wav";
    ASSERT_EQ(RunConvert({"--wav", wav, "--bpm", "60", input}).m_status, 0);
    const CSound sound = ReadSound(wav);
    const std::size_t entry = 44100 / 4;
    ASSERT_EQ(sound.m_samples.size(), 8 * entry);
    EXPECT_NEAR(Frequency(sound.m_samples, 0, 2 * entry, 44100), 440.0, 4.0);
    EXPECT_TRUE(Silent(sound.m_samples, 2 * entry, 4 * entry));
    EXPECT_NEAR(Frequency(sound.m_samples, 4 * entry, 8 * entry, 44100), 440.0, 2.0);
}

TEST(ConvertPreview, FailuresLeaveNoFile)
{
    CTempDir dir;
    const std::string input = Fixture(dir, "in.mid", MidiFile(0, 96, {Note(69, 0, 96)}));
    const CRunResult result = RunConvert({"--wav", dir / "nowhere/out.wav", input});
    EXPECT_EQ(result.m_status, 1);
    EXPECT_EQ(result.m_err, "tallisk-convert: " + (dir / "nowhere/out.wav") + ": No such file or directory\n");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"in.mid"});

    // A pipe cannot take a WAV file, whose header is finished last; the text
    // is written all the same.
    const std::string pipe = dir / "pipe";
    const std::string text = dir / "out.c";
    const std::string err = dir / "err.txt";
    ASSERT_EQ(RunShell("mkfifo '" + pipe + "'"), 0);
    const int status = RunShell("cat '" + pipe + "' > /dev/null & '" + TALLISK_CONVERT_PATH + "' -o '" + text +
                                "' --wav '" + pipe + "' '" + input + "' 2> '" + err + "'; s=$?; wait; exit $s");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFileBytes(err),
              "tallisk-convert: " + pipe + ": a WAV preview cannot be written to a pipe or socket; name a file\n");
    EXPECT_EQ(ReadFileBytes(text), ConvertInProcess(input));
}

namespace
{
// The file of the libsndfile that this test program has loaded.
std::string LoadedSndfile()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find('/');
        if (at != std::string::npos && line.find("/libsndfile.so", at) != std::string::npos)
            return std::filesystem::canonical(line.substr(at)).string();
    }
    return {};
}
} // namespace

TEST(ConvertPreview, MissingLibraryFailsThePreviewOnly)
{
    // libsndfile is loaded only for a preview. One run hides it: in a mount
    // namespace of its own, an empty file lies over the library.
    const std::string library = LoadedSndfile();
    ASSERT_FALSE(library.empty());
    const std::string hide =
        "unshare -rm sh -c 'mount --bind /dev/null \"$1\" || exit 99; shift; exec \"$@\"' sh '" + library + "'";
    if (RunShell(hide + " true 2> /dev/null") != 0)
        GTEST_SKIP() << "a private mount namespace cannot be made here";

    CTempDir dir;
    const std::string input = Fixture(dir, "in.mid", MidiFile(0, 96, {Note(69, 0, 96)}));
    const std::string text = dir / "out.c";
    const std::string wav = dir / "out.wav";
    const std::string err = dir / "err.txt";
    const int status = RunShell(hide + " '" + TALLISK_CONVERT_PATH + "' -o '" + text + "' --wav '" + wav + "' '" +
                                input + "' 2> '" + err + "'");
    EXPECT_EQ(status, 1);
    // The message names the preview and the loader's reason.
    const std::string message = ReadFileBytes(err);
    EXPECT_EQ(message.rfind("tallisk-convert: " + wav + ": ", 0), 0u) << message;
    EXPECT_NE(message.find("libsndfile.so.1"), std::string::npos) << message;
    // The text is written as without a preview; no preview file is left.
    EXPECT_EQ(ReadFileBytes(text), ConvertInProcess(input));
    EXPECT_FALSE(std::filesystem::exists(wav));
}
