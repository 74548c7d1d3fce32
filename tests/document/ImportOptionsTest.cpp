// File > Import Options... on the fake backend: the fields and their
// readings, the settings file, the live size, and the options reaching the
// import as tallisk-convert would apply them.
#include <gtest/gtest.h>

#include "document/ImportOptions.h"
#include "res/Resource.h"
#include "tests/framework/AppHarness.h"
#include "tests/support/TestFiles.h"

namespace
{

using namespace ImportOptions;

const std::string kDuet = TALLISK_SOURCE_DIR "/examples/duet.mid";

// Standard output of tallisk-convert with these arguments.
std::string Convert(const std::string& arguments)
{
    // The shell parses this line, so callers put paths between single quotes. Error output is
    // thrown away, so a run that writes nothing to standard output gives an empty string;
    // comparisons that matter assert first that the expected text is not empty.
    const std::string command = std::string(TALLISK_CONVERT_PATH) + " " + arguments + " 2>/dev/null";
    return CommandOutput(command);
}

class ImportOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }
    void ImportFile(const std::string& path)
    {
        // The answer is queued first because the command asks for its file while it runs.
        h.backend.m_dialogs.m_fileAnswers.push_back(path);
        h.Frame()->Command(ID_FILE_IMPORT_MIDI);
    }
    // Runs the dialog; change plays the user, then OK or Cancel.
    CFormStatus RunDialog(const std::function<void(std::vector<CFormField>&)>& change, bool ok)
    {
        CFormStatus status;
        // The callback runs inside the command below: it edits the dialog's own fields, takes the
        // status those fields give, and returns ok as the button pressed. The status is therefore
        // known for a cancelled dialog too.
        h.backend.m_dialogs.m_formAnswer = [&](CFormRequest& request) {
            change(request.m_fields);
            status = request.m_describe(request.m_fields);
            return ok;
        };
        h.Frame()->Command(ID_FILE_IMPORT_OPTIONS);
        // The callback holds references to this call's locals, so it must not outlive the call.
        h.backend.m_dialogs.m_formAnswer = nullptr;
        return status;
    }
    CAppHarness h;
};

TEST_F(ImportOptionsTest, TheDefaultFieldsGiveThePlainConversion)
{
    std::string error;
    const auto options = FromFields(LoadFields(*h.app), error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_TRUE(options->IsDefault());
    EXPECT_EQ(LoadPlayBpm(*h.app), std::nullopt);
    // Untouched, the dialog's OK changes nothing of the import.
    RunDialog([](std::vector<CFormField>&) {}, true);
    ImportFile(kDuet);
    EXPECT_EQ(h.ViewText(), Convert("'" + kDuet + "'"));
}

TEST_F(ImportOptionsTest, BadFieldsSayWhatIsWrongAndDisableOk)
{
    // Each row spoils one field and names a word the message must hold. Channels run from 1 to 16,
    // so 0 and 1-17 both fall outside; 1e3 would be a number to a C++ parser, yet the field
    // refuses that notation.
    const struct
    {
        EField field;
        std::string text;
        const char* says;
    } cases[] = {
        {kChannels, "0", "Channels"},
        {kChannels, "1-17", "Channels"},
        {kChannels, "3,", "Channels"},
        {kRange, "C4-C4", "octave"},
        {kRange, "C4", "Range"},
        {kRange, "H2-C6", "Range"},
        {kGridMs, "0", "Time grid"},
        {kGridMs, "0.0009", "Time grid"},
        {kGridMs, "60001", "Time grid"},
        {kGridMs, "1e3", "Time grid"},
        {kTracks, "1,1", "Arrays Play sounds"},
        {kTracks, "x", "Arrays Play sounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Loaded anew for each row, so that a bad text does not carry over into the next one.
        std::vector<CFormField> fields = LoadFields(*h.app);
        fields[c.field].m_text = c.text;
        const CFormStatus status = Describe(fields, "");
        EXPECT_FALSE(status.m_valid);
        EXPECT_NE(status.m_text.find(c.says), std::string::npos) << status.m_text;
    }
    // Drums left out of channel 10 alone leave nothing.
    std::vector<CFormField> fields = LoadFields(*h.app);
    fields[kChannels].m_text = "10";
    fields[kNoDrums].m_number = 1;
    EXPECT_FALSE(Describe(fields, "").m_valid);
    // The drums are still left out here, and channel 10 is no longer asked for, so the two
    // settings agree. The range shows that one end may be a note name and the other a number.
    fields[kRange].m_text = "C#3-60";
    fields[kChannels].m_text = "1-9,11-16";
    EXPECT_TRUE(Describe(fields, "").m_valid);
}

TEST_F(ImportOptionsTest, ChoicesReachTheImportAsTheyReachTallisConvert)
{
    ImportFile(kDuet);
    const std::string plain = h.ViewText();
    // Cancel keeps nothing.
    RunDialog([](std::vector<CFormField>& f) { f[kTranspose].m_number = 5; }, false);
    ImportFile(kDuet);
    EXPECT_EQ(h.ViewText(), plain);

    // Choices are set by their position in the list and transpose by its value, while the command
    // line further down names the same choices in words: voice 1 is highest, type 3 is uint8_t,
    // step 1 is 0.125.
    const CFormStatus status = RunDialog(
        [](std::vector<CFormField>& f) {
            f[kVoice].m_number = 1; // highest
            f[kTranspose].m_number = -12;
            f[kRange].m_text = "C3-C6";
            f[kType].m_number = 3; // uint8_t
            f[kProgmem].m_number = 1;
            f[kStep].m_number = 1; // 0.125
            f[kRearticulate].m_number = 1;
            f[kBpm].m_text = "90.5";
        },
        true);
    EXPECT_TRUE(status.m_valid);
    // The dialog itself was given no file, so the name comes from the import done before it.
    EXPECT_NE(status.m_text.find("duet.mid: "), std::string::npos) << status.m_text;
    EXPECT_NE(status.m_text.find(" bytes with these options."), std::string::npos) << status.m_text;
    ImportFile(kDuet);
    // The tempo of 90.5 has no counterpart here, because it belongs to Play and must leave the
    // text alone.
    const std::string expected = Convert("--voice highest --transpose -12 --range C3-C6 --type uint8_t --progmem "
                                         "--step 0.125 --rearticulate '" +
                                         kDuet + "'");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(h.ViewText(), expected);
    // Without this, options ignored on both sides would still compare equal.
    EXPECT_NE(h.ViewText(), plain);

    // Remembered: the settings file holds them in the command line's words.
    EXPECT_EQ(h.app->GetProfileString("Import Options", "voice", ""), "highest");
    EXPECT_EQ(h.app->GetProfileString("Import Options", "range", ""), "C3-C6");
    EXPECT_EQ(h.app->GetProfileString("Import Options", "type", ""), "uint8_t");
    EXPECT_EQ(LoadPlayBpm(*h.app), 90.5) << "Play's tempo, no part of the text";
    EXPECT_EQ(LoadPlayTracks(*h.app), std::vector<std::uint16_t>{}) << "every array";
    // Changes one field and leaves the rest as the dialog loaded them, so the checks that follow
    // also show that a second OK keeps the earlier choices.
    RunDialog([](std::vector<CFormField>& f) { f[kTracks].m_text = "1,0"; }, true);
    EXPECT_EQ(h.app->GetProfileString("Import Options", "tracks", ""), "1,0");
    EXPECT_EQ(LoadPlayTracks(*h.app), (std::vector<std::uint16_t>{1, 0})) << "in the order given";
    ImportFile(kDuet);
    EXPECT_EQ(h.ViewText(), expected) << "no part of the text";
    // Reads the stored words back into list positions: 0.125 becomes choice 1 again.
    std::vector<CFormField> again = LoadFields(*h.app);
    EXPECT_EQ(again[kTranspose].m_number, -12);
    EXPECT_EQ(again[kStep].m_number, 1);
}

// The chunk scan's choice: four bytes at a time past a chunk of an unknown
// type (the default), or by its length field, as --chunks=by-length.
TEST_F(ImportOptionsTest, TheChunkScanChoiceReachesTheImport)
{
    // A header, a chunk of an unknown type whose body holds an MTrk off the
    // four-byte steps, and a track.
    const std::string track("\x00\x90\x40\x40\x60\x80\x40\x00\x00\xFF\x2F\x00", 12);
    // The length 0x0C is the 12 bytes of track. The byte counts are passed to the string
    // constructor because the literals hold NULs.
    const std::string inner = std::string("MTrk\0\0\0\x0C", 8) + track;
    // The unknown chunk starts at byte 14, the MTrk inside it at 24 and the last track at 44.
    // Those are 10 and 30 bytes on, neither a multiple of four, so steps from byte 14 miss both.
    // The length 0x16 is 22 bytes (2 zeros, 8 of chunk head, 12 of track) and leads to 14 + 8 + 22
    // = 44, the last track.
    const std::string file = std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14) + std::string("XUNK\0\0\0\x16\0\0", 10) +
                             inner + std::string("MTrk\0\0\0\x0C", 8) + track;
    const std::string path = h.dir / "unknown.mid";
    WriteFileBytes(path, file);
    // The third row goes back to the first choice, to show that a stored by-length can be undone.
    const struct
    {
        int choice;
        const char* setting;
        const char* arguments;
    } rows[] = {{0, "by-steps", ""}, {1, "by-length", "--chunks=by-length "}, {0, "by-steps", ""}};
    std::vector<std::string> texts;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        RunDialog([&](std::vector<CFormField>& f) { f[kChunks].m_number = row.choice; }, true);
        EXPECT_EQ(h.app->GetProfileString("Import Options", "chunks", ""), row.setting);
        ImportFile(path);
        const std::string expected = Convert(std::string(row.arguments) + "'" + path + "'");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(h.ViewText(), expected);
        texts.push_back(h.ViewText());
    }
    EXPECT_NE(texts[0], texts[1]) << "the file reads apart under the two scans";
}

} // namespace
