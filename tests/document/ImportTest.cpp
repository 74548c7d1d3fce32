// File > Import Midi on the program: the dialog's values, every path of the
// command, what the view shows, and the document's modified flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "res/Resource.h"
#include "tests/framework/AppHarness.h"

namespace
{

const std::string kDuet = TALLISK_SOURCE_DIR "/examples/duet.mid";
const std::string kMelody = TALLISK_SOURCE_DIR "/examples/melody.mid";

// What tallisk-convert writes for path.
std::string ConvertToolOutput(const std::string& path)
{
    return ProgramOutput(TALLISK_CONVERT_PATH, path);
}

class Import : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    // Runs Import Midi with the dialog's answer (nullopt: Cancel).
    void ImportFile(const std::optional<std::string>& answer)
    {
        h.backend.m_dialogs.m_fileAnswers.push_back(answer);
        h.Frame()->Command(ID_FILE_IMPORT_MIDI);
    }
    // Counts over the calls recorded so far and passes over message boxes, so tests compare it
    // with a running total.
    int FileDialogs() const
    {
        int n = 0;
        for (const CDialogCall& call : h.backend.m_dialogs.m_calls)
            n += call.kind == CDialogCall::EKind::kFileDialog ? 1 : 0;
        return n;
    }

    CAppHarness h;
};

TEST_F(Import, AsksWithTheMidiDialog)
{
    // Cancel is enough here, since the request is recorded whatever the answer.
    ImportFile(std::nullopt);
    ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
    const CDialogCall& call = h.backend.m_dialogs.m_calls[0];
    EXPECT_EQ(call.kind, CDialogCall::EKind::kFileDialog);
    EXPECT_TRUE(call.m_file.m_open);
    EXPECT_EQ(call.m_file.m_title, "");
    EXPECT_EQ(call.m_file.m_filter, "Midi File(*.mid)|*.mid||");
    EXPECT_EQ(call.m_file.m_initialName, "*.mid");
    EXPECT_EQ(call.m_file.m_defaultExt, "Mid");
    EXPECT_EQ(call.m_file.m_flags, OFN_OVERWRITEPROMPT); // neither the file nor its folder must exist
    EXPECT_TRUE(call.m_hadOwner);
}

TEST_F(Import, EveryPathEndsWithTheViewShowingExactlyTheText)
{
    // The name ends in .mid, so nothing but the attempt to open it tells the folder from a MIDI
    // file.
    const std::string folder = h.dir / "folder.mid";
    std::filesystem::create_directory(folder);
    const std::string duet = ConvertToolOutput(kDuet);
    const std::string melody = ConvertToolOutput(kMelody);
    ASSERT_FALSE(duet.empty());
    // The rows below switch between these two texts; were they equal, a text left over from an
    // earlier row would pass for a new conversion.
    ASSERT_NE(duet, melody);
    // A file that cannot be opened puts this line into the document as its text, in place of a
    // message box.
    const std::string errorLine = "Unable to open file\r\n";

    // Each row continues from the state the previous one left.
    const struct
    {
        const char* name;
        std::optional<std::string> answer;
        std::string text;
    } rows[] = {
        {"a MIDI file", kDuet, duet},
        {"Cancel changes nothing", std::nullopt, duet},
        {"a missing path", h.dir / "missing.mid", errorLine},
        {"a good file after a failed one", kMelody, melody},
        {"a folder", folder, errorLine},
        {"again a good file", kDuet, duet},
        {"a second good file in a row", kMelody, melody},
        {"a file that is not MIDI", TALLISK_SOURCE_DIR "/CMakeLists.txt", ""},
    };
    int dialogs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ImportFile(row.answer);
        // The expected total rises by one a row, the cancelled row included.
        EXPECT_EQ(FileDialogs(), ++dialogs); // the dialog every time
        EXPECT_EQ(h.Doc()->m_text, row.text);
        EXPECT_EQ(h.ViewText(), row.text);
        // The stream has to be closed after failures as well: an import that finds it open asks
        // for no file and empties the text.
        EXPECT_FALSE(h.Doc()->m_midiFile.IsOpen());
        EXPECT_EQ(h.backend.m_dialogs.MessageTexts(), std::vector<std::string>{}); // no message box
        // An import gives the document no path, so the title stays Untitled whatever file was
        // read.
        EXPECT_EQ(h.Caption(), "Untitled - tallisk");
    }
}

TEST_F(Import, SavedTextIsTheViewsTextWithItsEdits)
{
    ImportFile(kDuet);
    const std::string converted = h.Doc()->m_text;
    const std::string plain = h.dir / "plain.c";
    h.backend.m_dialogs.m_fileAnswers.push_back(plain);
    h.Frame()->Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(ReadFileBytes(plain), converted);
    EXPECT_EQ(h.Caption(), "plain.c - tallisk");

    // Puts the caret at the start, so the typed line goes in front of the converted text.
    h.Edit()->Select(0, 0);
    h.Edit()->Type("// mine\r\n");
    // No answer is queued: Save As gave the document a path, and Save writes there without asking.
    h.Frame()->Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(plain), "// mine\r\n" + converted);
    EXPECT_EQ(h.Doc()->m_text, converted); // m_text is not the saved text
}

TEST_F(Import, ModifiedFlagRules)
{
    const std::string file = h.dir / "file.txt";
    WriteFileBytes(file, "file");
    auto type = [&] { h.Edit()->Type("x"); };
    auto import = [&] { ImportFile(kDuet); };
    // An edited document asks about its changes before the import goes on, so the No must be
    // queued along with the file.
    auto importGivingUpEdits = [&] {
        h.backend.m_dialogs.m_boxAnswers.push_back(EMsgBoxResult::kNo);
        ImportFile(kDuet);
    };
    auto cancelImport = [&] { ImportFile(std::nullopt); };
    auto undo = [&] { h.Frame()->Command(ID_EDIT_UNDO); };
    auto selectAll = [&] { h.Edit()->Select(0, h.Edit()->GetLength()); };
    // Cut needs a selection, so the whole text is selected first.
    auto cut = [&] {
        selectAll();
        h.Frame()->Command(ID_EDIT_CUT);
    };
    // The fake clipboard keeps its text and the sign that it has text apart; both must be set for
    // Paste to have something to insert.
    auto paste = [&] {
        h.backend.m_clipboard = "pasted";
        h.backend.m_clipboardHasText = true;
        h.Frame()->Command(ID_EDIT_PASTE);
    };
    // Clears the flag but leaves the text and its undo step alone. After type and clean, a flag
    // that is set again can come from the undo alone.
    auto clean = [&] { h.Doc()->SetModifiedFlag(false); };
    auto newDoc = [&] {
        h.backend.m_dialogs.m_boxAnswers.push_back(EMsgBoxResult::kNo);
        h.Frame()->Command(ID_FILE_NEW);
    };
    // After typing, the No answers the question about changes. Where open comes first the document
    // is clean, and the unused No may stay in the queue until the next row clears it.
    auto open = [&] {
        h.backend.m_dialogs.m_boxAnswers.push_back(EMsgBoxResult::kNo);
        h.backend.m_dialogs.m_fileAnswers.push_back(file);
        h.Frame()->Command(ID_FILE_OPEN);
    };
    // The documents in these rows have no path yet, so Save asks for one and needs a queued
    // answer.
    auto save = [&] {
        h.backend.m_dialogs.m_fileAnswers.push_back(h.dir / "saved.c");
        h.Frame()->Command(ID_FILE_SAVE);
    };

    // Each row starts from a new, clean document, runs its steps in order and compares the flag at
    // the end. The import rows show that an import leaves the flag as it found it: clean stays
    // clean, and an edited document stays modified even when its edits were given up.
    const struct
    {
        const char* name;
        std::vector<std::function<void()>> steps;
        bool modified;
    } rows[] = {
        {"fresh", {}, false},
        {"typing", {type}, true},
        {"an import into a clean document", {import}, false},
        {"a cancelled import into a clean document", {cancelImport}, false},
        {"an import into an edited document", {type, importGivingUpEdits}, true},
        {"undo is a change", {type, clean, undo}, true},
        {"cut is a change", {import, cut}, true},
        {"paste is a change", {paste}, true},
        {"New", {type, newDoc}, false},
        {"Open", {type, open}, false},
        {"Save", {type, save}, false},
        {"typing after Save", {type, save, type}, true},
        {"import after Open", {open, import}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.backend.m_dialogs.m_boxAnswers.clear();
        h.backend.m_dialogs.m_fileAnswers.clear();
        h.backend.m_clipboardHasText = false;
        // New on a modified document would ask about its changes, and the answer queue has just
        // been emptied. Clearing the flag first keeps that question away.
        h.Doc()->SetModifiedFlag(false);
        h.Frame()->Command(ID_FILE_NEW);
        for (const auto& step : row.steps)
            step();
        EXPECT_EQ(h.Doc()->IsModified(), row.modified);
    }
}

TEST_F(Import, NewAfterAnImportEmptiesTheViewButNotTheLastConversion)
{
    ImportFile(kDuet);
    const std::string converted = h.Doc()->m_text;
    h.Frame()->Command(ID_FILE_NEW);
    EXPECT_EQ(h.ViewText(), "");
    EXPECT_EQ(h.Caption(), "Untitled - tallisk");
    EXPECT_FALSE(h.Doc()->IsModified());
    EXPECT_EQ(h.Doc()->m_text, converted);
    // A cancelled import must not bring the kept conversion back into the view, which New has
    // emptied.
    ImportFile(std::nullopt);
    EXPECT_EQ(h.Doc()->m_text, converted);
    EXPECT_EQ(h.ViewText(), "");
}

TEST_F(Import, ClosingAfterAnImportIntoACleanDocumentAsksNothing)
{
    ImportFile(kDuet);
    h.Frame()->Command(ID_APP_EXIT);
    EXPECT_EQ(h.backend.m_dialogs.MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(h.backend.m_quitCount, 1);
}

TEST_F(Import, AStreamLeftOpenByAFailedCloseOnlyEmptiesTheText)
{
    ImportFile(kDuet);
    // Stands for a stream that is still open when the next import begins. The array stays in scope
    // until the Close at the end of the test.
    const unsigned char bytes[] = {'M', 'T', 'h', 'd'};
    h.Doc()->m_midiFile.OpenMemory(bytes, sizeof bytes);
    // No answer is queued, because the command should stop before it asks. The one dialog counted
    // below is that of the first import.
    h.Frame()->Command(ID_FILE_IMPORT_MIDI);
    EXPECT_EQ(FileDialogs(), 1); // no second dialog
    EXPECT_EQ(h.Doc()->m_text, "");
    EXPECT_EQ(h.ViewText(), "");
    h.Doc()->m_midiFile.Close();
}

} // namespace

// A file that holds no MIDI chunk or ends inside one converts as before, and
// the status bar's message pane says so; a whole file leaves "Ready".
TEST_F(Import, StatusBarTellsOfAFileCutShortOrWithoutMidiData)
{
    const std::string duet = ReadFileBytes(kDuet);
    // The row that cuts at 40 bytes needs a longer file; otherwise substr would return the whole
    // of it and nothing would be cut.
    ASSERT_GT(duet.size(), 40u);
    const std::string header("MThd\0\0\0\6\0\1\0\2\0\x60", 14);
    // The figures follow from the chunk layout, 8 bytes of head and then the body. Ten bytes of
    // header leave 10 - 8 = 2 of its 6. Forty bytes of the file leave 40 - 14 - 8 = 18 of the 27
    // in the track chunk at byte 14. The header alone is a whole chunk, so it gives Ready although
    // it announces two tracks.
    const struct
    {
        const char* name;
        std::string bytes;
        std::string pane;
    } rows[] = {
        {"an empty file", "", "The file holds no MIDI header or track chunk: the text is empty."},
        {"random bytes", std::string("\x93\x1f\xe2\x07\x55\xc4\x00\x81\x3a\x6e\xf0\x12", 12),
         "The file holds no MIDI header or track chunk: the text is empty."},
        {"a header only", header, "Ready"},
        {"cut inside the header", header.substr(0, 10),
         "The file ends 2 bytes into a header chunk of 6 bytes (at byte 0): the text holds what came before."},
        {"cut inside a track", duet.substr(0, 40),
         "The file ends 18 bytes into a track chunk of 27 bytes (at byte 14): the text holds what came before."},
        {"a whole file", duet, "Ready"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = h.dir / "in.mid";
        WriteFileBytes(path, row.bytes);
        // Every row begins with this text, so a message from the row before cannot pass for its
        // own, and Ready afterwards means that the import wrote nothing here.
        CWinApp::GetApp()->m_pMainWnd->SetMessageText("Ready"); // as the closing menu leaves it
        ImportFile(path);
        // Even a damaged file must give the same text as the command-line tool.
        EXPECT_EQ(h.Doc()->m_text, ConvertToolOutput(path));
        EXPECT_EQ(h.ViewText(), h.Doc()->m_text);
        EXPECT_EQ(h.Frame()->m_paneTexts[0], row.pane);
        EXPECT_EQ(h.backend.m_dialogs.MessageTexts(), std::vector<std::string>{}); // no message box
    }
}

// The import tells the frame with a hint, and the frame's report pane shows
// the import's report whether it was shown before the import or after it;
// an update without the hint leaves the pane as it was.
TEST_F(Import, TheHintGivesTheReportPaneTheImportsReport)
{
    // Each order gets a program of its own, since a pane already open or already filled would
    // carry over to the second round.
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "shown before" : "shown after");
        CAppHarness fresh;
        ASSERT_TRUE(fresh.Start());
        if (shownFirst)
            fresh.Frame()->Command(ID_VIEW_CONVERSION_REPORT);
        fresh.backend.m_dialogs.m_fileAnswers.push_back(kDuet);
        fresh.Frame()->Command(ID_FILE_IMPORT_MIDI);
        if (!shownFirst)
            fresh.Frame()->Command(ID_VIEW_CONVERSION_REPORT);
        const CFakePanePeer* pane = fresh.Frame()->Pane(ID_VIEW_CONVERSION_REPORT);
        ASSERT_NE(pane, nullptr);
        const std::string report = fresh.Doc()->ReportText();
        EXPECT_NE(report.find("duet.mid"), std::string::npos);
        EXPECT_EQ(pane->m_text, report);

        // Changes the text behind the view's back and updates without a hint. The view reads the
        // text again, while the pane keeps the report it had.
        fresh.Doc()->m_text = "changed";
        fresh.Doc()->UpdateAllViews(nullptr, 0, nullptr);
        EXPECT_EQ(fresh.ViewText(), "changed");
        EXPECT_EQ(pane->m_text, report);
    }
}

namespace
{
// A format-1 file of `tracks` track chunks, the first far past the text
// limit: 4,000 beats of one note a beat.
std::string LimitFile(int tracks)
{
    // Chunk lengths in MIDI files are big-endian. The casts keep the low byte of each shift; a
    // body of 4000 * 8 + 4 = 32004 bytes becomes 00 00 7D 04.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string body;
    // Eight bytes hold one note: on at once, off 0x60 ticks later. The header's division is 0x60
    // ticks as well, so a note lasts exactly one beat.
    for (int i = 0; i < 4000; ++i)
        body += std::string("\x00\x90\x3C\x40\x60\x80\x3C\x00", 8);
    body += std::string("\x00\xFF\x2F\x00", 4);
    // The track count is a two-byte field. Its high byte is the zero that ends the first literal,
    // so tracks must fit into the one byte written here.
    std::string file = std::string("MThd\0\0\0\6\0\1\0", 11) + static_cast<char>(tracks) + std::string("\0\x60", 2);
    for (int t = 0; t < tracks; ++t)
        file += "MTrk" + be32(static_cast<std::uint32_t>(body.size())) + body;
    return file;
}
} // namespace

// When the text limit stops the conversion, the status bar names the track
// chunks it left out, as the report does.
TEST_F(Import, TheStatusBarNamesTheTrackChunksTheTextLimitLeftOut)
{
    // The chunks are named as the report names them.
    const struct
    {
        int tracks;
        const char* leftOut; // the words naming them, the numbers as the report gives them
    } rows[] = {
        {1, nullptr},
        {2, "track chunk "},
        {4, "track chunks "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tracks);
        const std::string path = h.dir / "limit.mid";
        WriteFileBytes(path, LimitFile(row.tracks));
        CWinApp::GetApp()->m_pMainWnd->SetMessageText("Ready");
        ImportFile(path);
        EXPECT_EQ(h.Doc()->m_text, ConvertToolOutput(path));
        if (row.leftOut == nullptr) {
            EXPECT_EQ(h.Frame()->m_paneTexts[0], "Ready");
            continue;
        }
        const std::string report = h.Doc()->ReportText();
        // The space that ends leftOut keeps the singular from matching the plural wording.
        const std::size_t from = report.rfind(std::string("; ") + row.leftOut);
        ASSERT_NE(from, std::string::npos) << report;
        // Skips the two characters of the separator and keeps the 9 of " left out", so named runs
        // from the words naming the chunks through to "left out".
        const std::string named = report.substr(from + 2, report.find(" left out", from) + 9 - from - 2);
        EXPECT_EQ(h.Frame()->m_paneTexts[0],
                  "The text limit of 60000 characters stopped the conversion: " + named +
                      "; a coarser Step or Time grid in File > Import Options... brings them in.");
    }
}
