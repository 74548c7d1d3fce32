// The checker's entry listener: every entry of every array, with where its
// text lies, for Play and for finding an entry in the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/check/ConvertedText.h"

namespace
{
struct CSeen
{
    unsigned long m_array;
    std::uint64_t m_index;
    bool m_isNumber;
    long double m_value;
    std::string m_text;
    std::uint64_t m_line;
};

std::vector<CSeen> Entries(const std::string& text)
{
    std::vector<CSeen> seen;
    CConvertedText checker;
    checker.SetEntryListener([&](const CConvertedText::CEntry& e) {
        seen.push_back(
            {e.m_array, e.m_index, e.m_isNumber, e.m_value, text.substr(e.m_begin, e.m_end - e.m_begin), e.m_line});
    });
    checker.Check(text);
    return seen;
}
} // namespace

TEST(CheckedEntries, EveryEntryWithItsText)
{
    const std::string text = "// edited\r\n"
                             "const char Track0[]={64,/*x*/ 0x40 ,\r\n- 1, 'a',};\r\n"
                             "const char TrackLength0[]={4};\r\n"
                             "char Track2[] = {7};\r\n"
                             "char Track0[] = {9};\r\n"; // defined again: not heard
    const std::vector<CSeen> seen = Entries(text);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].m_text, "64");
    EXPECT_EQ(seen[0].m_value, 64);
    EXPECT_EQ(seen[0].m_line, 2u);
    EXPECT_EQ(seen[1].m_text, "0x40");
    EXPECT_EQ(seen[1].m_value, 64);
    EXPECT_EQ(seen[1].m_index, 1u);
    EXPECT_EQ(seen[2].m_text, "- 1");
    EXPECT_EQ(seen[2].m_value, -1);
    EXPECT_EQ(seen[2].m_line, 3u);
    EXPECT_EQ(seen[3].m_text, "'a'");
    EXPECT_FALSE(seen[3].m_isNumber);
    EXPECT_EQ(seen[4].m_array, 2u);
    EXPECT_EQ(seen[4].m_index, 0u);
    EXPECT_EQ(seen[4].m_text, "7");
}

TEST(CheckedEntries, BrokenTextsStillGiveWhatTheyHold)
{
    // An unclosed list and a missing entry: the entries that are there are heard.
    const std::vector<CSeen> seen = Entries("const char Track1[]={1,,2,3");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].m_index, 1u);
    EXPECT_EQ(seen[2].m_text, "3");
    EXPECT_TRUE(Entries("int x = 5; const char TrackLength0[]={0};").empty());
}
