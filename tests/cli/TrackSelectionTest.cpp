// --wav --tracks LIST: the preview sounds the arrays a player of several
// voices is given, mixed as every preview mixes, and nothing else.
#include <gtest/gtest.h>

#include "convert/preview/TrackSelection.h"
#include "tests/cli/CliTestSupport.h"

namespace
{
// Four tracks of their own key each, of four lengths.
std::vector<std::vector<CTimedEvent>> FourTracks()
{
    return {Note(60, 0, 384), Note(64, 0, 192), Note(67, 96, 768), Note(72, 0, 288)};
}

std::string Only(const std::vector<std::vector<CTimedEvent>>& tracks, const std::vector<std::size_t>& keep)
{
    std::vector<std::vector<CTimedEvent>> kept;
    for (const std::size_t i : keep)
        kept.push_back(tracks[i]);
    return MidiFile(1, 96, kept);
}

TEST(PreviewTracks, SoundsExactlyTheChosenArrays)
{
    CTempDir dir;
    const std::string all = Fixture(dir, "all.mid", MidiFile(1, 96, FourTracks()));
    struct CCase
    {
        const char* m_tracks;
        std::vector<std::size_t> m_same; // the file of just these tracks sounds the same
    } cases[] = {
        {"0", {0}},      {"2", {2}},           {"0,2", {0, 2}},
        {"3,1", {3, 1}}, // voice order: the mix is the same as in the text's order
        {"1,3", {1, 3}}, {"0,1,2", {0, 1, 2}}, {"0,1,2,3", {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_tracks);
        const std::string only = Fixture(dir, "only.mid", Only(FourTracks(), c.m_same));
        const CRunResult chosen = RunConvert({"--wav", dir / "chosen.wav", "--tracks", c.m_tracks, all});
        ASSERT_EQ(chosen.m_status, 0) << chosen.m_err;
        ASSERT_EQ(RunConvert({"--wav", dir / "only.wav", only}).m_status, 0);
        EXPECT_EQ(ReadFileBytes(dir / "chosen.wav"), ReadFileBytes(dir / "only.wav"));
        // The text is the whole song's, as without --tracks.
        EXPECT_EQ(chosen.m_out, RunConvert({all}).m_out);
    }
    // One array is what --track N plays; every array is the preview of them all.
    ASSERT_EQ(RunConvert({"--wav", dir / "one.wav", "--tracks", "2", all}).m_status, 0);
    ASSERT_EQ(RunConvert({"--wav", dir / "track.wav", "--track", "2", all}).m_status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "one.wav"), ReadFileBytes(dir / "track.wav"));
    ASSERT_EQ(RunConvert({"--wav", dir / "every.wav", "--tracks", "0,1,2,3", all}).m_status, 0);
    ASSERT_EQ(RunConvert({"--wav", dir / "plain.wav", all}).m_status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "every.wav"), ReadFileBytes(dir / "plain.wav"));
}

TEST(PreviewTracks, RefusesWhatNoPlayerCouldPlay)
{
    CTempDir dir;
    const std::string all = Fixture(dir, "all.mid", MidiFile(1, 96, FourTracks()));
    const std::string wav = dir / "out.wav";
    const std::string tryHelp = "\nTry 'tallisk-convert --help' for more information.\n";
    struct CCase
    {
        std::vector<std::string> m_args;
        int m_status;
        std::string m_err;
    } cases[] = {
        {{"--wav", wav, "--tracks", "0,4", all}, 1, "tallisk-convert: " + all + ": no array Track4 to play\n"},
        {{"--wav", wav, "--tracks", "1,1", all}, 2, "tallisk-convert: option --tracks names array 1 twice" + tryHelp},
        {{"--wav", wav, "--tracks", "0,", all},
         2,
         "tallisk-convert: option --tracks needs array numbers from 0 to 65535 such as '0,1,2', not '0,'" + tryHelp},
        {{"--tracks", "0", all}, 2, "tallisk-convert: option --tracks needs --wav" + tryHelp},
        {{"--wav", wav, "--tracks", "0", "--track", "1", all},
         2,
         "tallisk-convert: options --track and --tracks cannot be given together" + tryHelp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_err);
        const CRunResult result = RunConvert(c.m_args);
        EXPECT_EQ(result.m_status, c.m_status);
        EXPECT_EQ(result.m_err, c.m_err);
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}

// The list as the window and the page read it too.
TEST(PreviewTracks, ListsOfArrayNumbers)
{
    struct CCase
    {
        const char* m_text;
        std::vector<std::uint16_t> m_numbers; // empty: refused
    } cases[] = {
        {"0", {0}},     {"3,0,65535", {3, 0, 65535}},
        {"007", {7}},   {"", {}},
        {",", {}},      {"1,,2", {}},
        {" 1", {}},     {"1-3", {}},
        {"65536", {}},  {"-1", {}},
        {"999999", {}}, {"2,2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_text);
        std::vector<std::uint16_t> numbers;
        const std::string error = CTrackSelection::Parse(c.m_text, numbers);
        EXPECT_EQ(error.empty(), !c.m_numbers.empty()) << error;
        if (error.empty()) {
            EXPECT_EQ(numbers, c.m_numbers);
        }
    }
    std::vector<std::size_t> positions;
    EXPECT_EQ(CTrackSelection::Choose({0, 2, 5}, {5, 0}, positions), "");
    EXPECT_EQ(positions, (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(CTrackSelection::Choose({0, 2, 5}, {1}, positions), "no array Track1 to play");
}
} // namespace
