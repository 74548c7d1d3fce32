// The piano roll's reading of the text off the user-interface thread: only
// the newest text's reading arrives, on the thread that runs posted tasks,
// and it is the reading made on the spot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/RollReader.h"
#include "tests/framework/FakeBackend.h"

namespace
{
std::string Text(int entries)
{
    std::string text = "const char Track0[]={";
    for (int i = 0; i < entries; ++i)
        text += (i > 0 ? "," : "") + std::to_string(60 + i % 12);
    return text + "};\r\nconst int TrackLength0[]={" + std::to_string(entries) + "};\r\n";
}

TEST(RollReader, OnlyTheNewestTextsReadingArrives)
{
    CFakeBackend backend;
    std::vector<std::shared_ptr<const CRollReader::CReading>> delivered;
    CRollReader reader(backend, [&](std::shared_ptr<const CRollReader::CReading> r) { delivered.push_back(r); });
    const std::vector<int> sizes = {1, 5, 300000, 7};
    for (const int entries : sizes)
        reader.Request(Text(entries), nullptr);
    EXPECT_TRUE(reader.IsPending());
    for (int i = 0; i < 100 && reader.IsPending(); ++i)
        backend.RunPostedTasks(true, 100);
    ASSERT_FALSE(reader.IsPending());
    backend.RunPostedTasks(false);
    ASSERT_EQ(delivered.size(), 1u);
    const CRollReader::CReading here = CRollReader::Read(Text(7), nullptr);
    ASSERT_EQ(delivered[0]->m_arrays.size(), 1u);
    EXPECT_EQ(delivered[0]->m_arrays[0].m_keys, here.m_arrays[0].m_keys);
    EXPECT_EQ(delivered[0]->m_arrays[0].m_ranges, here.m_arrays[0].m_ranges);
    ASSERT_EQ(delivered[0]->m_roll->m_tracks.size(), 1u);
    EXPECT_EQ(delivered[0]->m_roll->m_tracks[0].m_name, "Track0");
    EXPECT_EQ(delivered[0]->m_roll->m_tracks[0].m_entryKeys.size(), 7u);
    EXPECT_EQ(delivered[0]->m_rollArrays, (std::vector<std::optional<std::size_t>>{0}));
}

// A reader that goes before its reading is delivered drops it.
TEST(RollReader, AReaderGoneDropsItsReading)
{
    CFakeBackend backend;
    int delivered = 0;
    {
        CRollReader reader(backend, [&](std::shared_ptr<const CRollReader::CReading>) { ++delivered; });
        reader.Request(Text(3), nullptr);
    }
    backend.RunPostedTasks(false);
    EXPECT_EQ(delivered, 0);
}
} // namespace
