// The program's files end to end: Open and Save byte for byte, the size
// limit, the caption, the command line, Open of the open file, the settings
// file and the import.
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/Document.h"
#include "framework/core/Ids.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "tests/gui/AppFixture.h"

namespace
{

// Drives the program's file commands from key or menu to the bytes on disk, with the answers to
// its dialogs queued beforehand. A dialog appears while the command is still running, so its
// answer must be in place before the key or the menu item is sent; what was shown is recorded and
// checked afterwards. Tests that walk a table through several program runs call Stop and clear the
// dialog record after each row, so that no answer or count carries over. The limit, 0xFFFFF, is
// the 1,048,575 bytes that the messages name. Imports are compared with the output of
// tallisk-convert for the same file.
constexpr std::size_t kLimit = 0xFFFFF;

std::string AllBytes()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

class AppFiles : public AppTest
{
protected:
    // File > Open through its key, answering the dialog with path.
    void Open(const std::string& path)
    {
        m_dialogs.AnswerFile(path);
        Key(Qt::Key_O, Qt::ControlModifier);
    }
    void SaveAs(const std::string& path)
    {
        m_dialogs.AnswerFile(path);
        // A failed ASSERT leaves this helper alone; the calling test goes on to its next
        // statement.
        ASSERT_TRUE(Choose(ID_FILE_SAVE_AS));
    }
};

TEST_F(AppFiles, OpenAndSaveKeepEveryByte)
{
    const struct
    {
        const char* name;
        // Kept as a std::string because the content may hold NUL bytes. The row with NULs passes
        // its length of 6, as a plain literal would end at the first one.
        std::string bytes;
    } cases[] = {
        {"all 256 byte values", AllBytes()},
        {"NUL bytes", std::string("\0a\0\0b\0", 6)},
        {"lone CR", "a\rb\r"},
        {"lone LF", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n"},
        {"mixed line ends", "\n\r\r\n\n\r a\r\r\n\n"},
        {"empty file", ""},
        {"exactly 1,048,575 bytes", std::string(kLimit - 2, 'z') + "\r\n"},
    };
    // One run serves all the rows, so each file replaces the one before. That must happen without
    // a question, since the document has just been saved.
    ASSERT_TRUE(Start());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = WriteFile("in" + std::to_string(n) + ".txt", c.bytes);
        Open(in);
        EXPECT_EQ(Text(), c.bytes);
        EXPECT_EQ(Caption(), "in" + std::to_string(n) + ".txt - tallisk");
        EXPECT_FALSE(Doc()->IsModified());

        const std::string out = Path("out" + std::to_string(n) + ".txt");
        SaveAs(out);
        EXPECT_EQ(ReadFile(out), c.bytes);
        EXPECT_FALSE(Doc()->IsModified());
        ++n;
    }
    EXPECT_TRUE(m_dialogs.AllAnswered());
    // A message box here would be an error or a question about saving, and none of these files
    // gives cause for either.
    for (const CShownDialog& shown : m_dialogs.shown)
        EXPECT_NE(shown.kind, CShownDialog::EKind::kMessage) << shown.m_text;
}

TEST_F(AppFiles, FileOverTheLimitIsRefusedAndResetsAsNew)
{
    ASSERT_TRUE(Start());
    // Opens a small file first, so that the refusal has a text and a title to clear away.
    Open(WriteFile("small.txt", "small"));
    ASSERT_EQ(Caption(), "small.txt - tallisk");

    m_dialogs.AnswerFile(WriteFile("big.txt", std::string(kLimit + 1, 'b')));
    // The command shows two dialogs, the one for the file and the warning, so two answers are
    // queued.
    m_dialogs.Answer(EMsgBoxResult::kOk);
    Key(Qt::Key_O, Qt::ControlModifier);
    // Counts the file dialog of the small file, that of the big one, and the warning, which came
    // last.
    ASSERT_EQ(m_dialogs.shown.size(), 3u);
    EXPECT_EQ(m_dialogs.shown.back().m_text, "The file is too large to open.\n" + Path("big.txt") +
                                                 " has 1,048,576 bytes; the limit is 1,048,575 bytes.");
    EXPECT_EQ(m_dialogs.shown.back().m_caption, "tallisk");
    EXPECT_EQ(m_dialogs.shown.back().m_icon, EMsgBoxIcon::kWarning);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Caption(), "Untitled - tallisk");
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(AppFiles, CaptionFollowsTheDocumentTitle)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Caption(), "Untitled - tallisk");
    Open(WriteFile("song.c", "int x;\r\n"));
    EXPECT_EQ(Caption(), "song.c - tallisk");
    SaveAs(Path("copy of song.c"));
    EXPECT_EQ(Caption(), "copy of song.c - tallisk");
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Caption(), "Untitled - tallisk");
    EXPECT_EQ(Text(), "");
}

TEST_F(AppFiles, TypingAndPastingStopAtTheLimit)
{
    ASSERT_TRUE(Start());
    // One byte is free: the "a" fills it and the "b" is dropped.
    Open(WriteFile("full.txt", std::string(kLimit - 1, 'f')));
    Edit()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    Type("ab");
    EXPECT_EQ(Text().size(), kLimit);
    EXPECT_EQ(Text().back(), 'a');
    EXPECT_TRUE(Doc()->IsModified());

    // A paste over a selection may use the room the selection frees.
    Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(kLimit - 3),
                          static_cast<long>(kLimit));
    // The text is full and the selection covers its last three bytes. Replacing them makes room
    // for "123", and "45" is left out.
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text().size(), kLimit);
    EXPECT_EQ(Text().substr(kLimit - 3), "123");
}

TEST_F(AppFiles, EnterInsertsCrLfAndMarksTheDocumentModified)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Doc()->IsModified());
    Type("a");
    // Enter inserts both characters, CR and LF, although the program runs on Linux.
    Key(Qt::Key_Return);
    Type("b");
    EXPECT_EQ(Text(), "a\r\nb");
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(AppFiles, CommandLine)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args; // "@" stands for the test's folder
        bool relativeToFolder;         // run from inside the test's folder
        bool starts;
        std::string caption;
        std::string text;
        std::string message; // "@" stands for the test's folder
    } cases[] = {
        {"no arguments", {}, false, true, "Untitled - tallisk", "", ""},
        {"a text file by absolute path", {"@/notes.txt"}, false, true, "notes.txt - tallisk", "some\r\nnotes", ""},
        {"a text file by relative path", {"notes.txt"}, true, true, "notes.txt - tallisk", "some\r\nnotes", ""},
        {"two plain arguments: the first opens",
         {"@/notes.txt", "@/other.txt"},
         false,
         true,
         "notes.txt - tallisk",
         "some\r\nnotes",
         ""},
        {"a switch is not a file", {"-x", "@/other.txt"}, false, true, "other.txt - tallisk", "other", ""},
        {"a missing path ends the program", {"@/missing.txt"}, false, false, "", "", "@/missing.txt was not found."},
        {"an empty argument names no file", {""}, true, true, "Untitled - tallisk", "", ""},
        {"an empty argument before a file", {"", "notes.txt"}, true, true, "notes.txt - tallisk", "some\r\nnotes", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("notes.txt", "some\r\nnotes");
        WriteFile("other.txt", "other");
        // Puts the test's folder in place of the first "@"; strings without one are returned
        // unchanged.
        auto expand = [this](std::string s) {
            if (const auto at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, Dir());
            return s;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(expand(arg));
        // The message about a missing file appears during Start, so its answer has to be queued
        // before that call.
        if (!c.message.empty())
            m_dialogs.Answer(EMsgBoxResult::kOk);
        // The working folder belongs to the whole process. It is changed just for the start and
        // put back before the checks, so a failing check cannot leave the next rows in the wrong
        // place.
        const auto cwd = std::filesystem::current_path();
        if (c.relativeToFolder)
            std::filesystem::current_path(Dir());
        const bool started = Start(args);
        std::filesystem::current_path(cwd);

        // For a missing file the start itself fails. Caption and text are then not looked at, and
        // the message alone is checked.
        EXPECT_EQ(started, c.starts);
        if (started) {
            EXPECT_EQ(Caption(), c.caption);
            EXPECT_EQ(Text(), c.text);
            EXPECT_FALSE(Doc()->IsModified());
        }
        if (c.message.empty()) {
            EXPECT_TRUE(m_dialogs.shown.empty());
        } else {
            ASSERT_EQ(m_dialogs.shown.size(), 1u);
            EXPECT_EQ(m_dialogs.shown[0].m_text, expand(c.message));
            EXPECT_EQ(m_dialogs.shown[0].m_caption, "tallisk");
        }
        Stop();
        m_dialogs.Clear();
    }
}

TEST_F(AppFiles, OpenOfTheOpenFileOnlyBringsTheWindowToTheFront)
{
    ASSERT_TRUE(Start());
    const std::string path = WriteFile("same.txt", "on disk");
    Open(path);
    // After Open the caret stands at the start of the text, so the typed word lands in front of
    // "on disk".
    Type("edited ");
    ASSERT_TRUE(Doc()->IsModified());
    // Forgets the dialog of the first Open, so that the count in the loop begins at zero.
    m_dialogs.Clear();

    // All three spellings lead to the same file: the plain path, one with a "." step, and one that
    // goes up a folder and back down. Comparing the strings as typed would miss the last two.
    for (const std::string& spelling :
         {path, Dir() + "/./same.txt",
          Dir() + "/../" + std::filesystem::path(Dir()).filename().string() + "/same.txt"}) {
        SCOPED_TRACE(spelling);
        Open(spelling);
        // The one dialog is the file dialog itself. The document has unsaved edits, so a question
        // would have made it two.
        EXPECT_EQ(m_dialogs.shown.size(), 1u) << "no save question";
        EXPECT_EQ(Text(), "edited on disk") << "no reload";
        EXPECT_TRUE(Doc()->IsModified());
        m_dialogs.Clear();
    }
}

TEST_F(AppFiles, SettingsFileExistsAfterTheFirstRun)
{
    const std::string settings = Dir() + "/config/Local AppWizard-Generated Applications/tallisk.conf";
    // The file must not exist yet, or finding it later would not prove that this run wrote it.
    ASSERT_FALSE(std::filesystem::exists(settings));
    ASSERT_TRUE(Start());
    m_dialogs.Clear();
    ASSERT_TRUE(Choose(ID_APP_EXIT));
    EXPECT_EQ(m_backend.QuitCode(), 0);
    // The exit code is checked twice: as handed to the backend when the program quits, and as
    // returned at the end of the run.
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(std::filesystem::exists(settings));
    const std::string text = ReadFile(settings);
    EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
    EXPECT_EQ(text.find("PreviewPages"), std::string::npos) << "0 is not written back: " << text;
}

TEST_F(AppFiles, ImportShowsExactlyWhatTheConverterWrites)
{
    std::vector<std::string> examples;
    // Takes whatever .mid files the folder holds, so a new example is tested without a change
    // here. The extension is compared exactly, so one in upper case would be passed over.
    for (const auto& entry : std::filesystem::directory_iterator(TALLISK_SOURCE_DIR "/examples"))
        if (entry.path().extension() == ".mid")
            examples.push_back(entry.path().string());
    // With an empty list the loop below would pass without testing anything.
    ASSERT_FALSE(examples.empty());
    ASSERT_TRUE(Start());
    for (const std::string& midi : examples) {
        SCOPED_TRACE(midi);
        const std::string expected = ConvertWithTool(midi);
        ASSERT_FALSE(expected.empty());
        m_dialogs.AnswerFile(midi);
        ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
        EXPECT_EQ(Text(), expected);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(Caption(), "Untitled - tallisk");
    }
    // Looks at the request of the first import. The filter lists a description and its pattern
    // separated by "|", and "||" ends the list.
    const CFileDialogRequest& request = m_dialogs.shown.front().m_request;
    EXPECT_TRUE(request.m_open);
    EXPECT_EQ(request.m_filter, "Midi File(*.mid)|*.mid||");
    EXPECT_EQ(request.m_defaultExt, "Mid");
    EXPECT_EQ(request.m_initialName, "*.mid");
}

// Stops the test binary when a step blocks (a read of a pipe, an endless
// file): a failure in seconds instead of a hang until the test's timeout.
class CWatchdog
{
public:
    // When the time is up, the SIGALRM signal ends the process, because its default action is to
    // terminate.
    explicit CWatchdog(unsigned seconds) { ::alarm(seconds); }
    // An argument of 0 cancels the pending alarm, so a test that finishes in time does not stop a
    // later one.
    ~CWatchdog() { ::alarm(0); }
    // A process has a single alarm. The destructor of a copy would cancel it while the original
    // still relies on it.
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;
};

TEST_F(AppFiles, ImportPathsAndTheModifiedFlag)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    const std::string converted = ConvertWithTool(midi);
    const std::string errorLine = "Unable to open file\r\n";
    const std::string fifo = Path("pipe.mid");
    // Opening a pipe for reading normally blocks until a writer comes, and here none does. The
    // import has to notice what kind of file it is before it waits on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = Path("zero.mid");
    // Reading /dev/zero never reaches an end. The link gives it a name with the usual extension,
    // so the name does not give the device away.
    std::filesystem::create_symlink("/dev/zero", zero);
    const struct
    {
        const char* name;
        bool editFirst;                                  // typed, then answered No to the save question
        // An answer without a value stands for Cancel in the file dialog. The first row imports
        // and then cancels, so the text of the first import must remain.
        std::vector<std::optional<std::string>> answers; // one import per answer
        std::string text;
        bool modified;
    } cases[] = {
        {"Cancel changes nothing", false, {midi, std::nullopt}, converted, false},
        {"a missing path gives the error line", false, {Path("none.mid")}, errorLine, false},
        {"a folder gives the error line", false, {Dir()}, errorLine, false},
        {"a named pipe gives the error line at once", false, {fifo}, errorLine, false},
        {"a link to /dev/zero gives the error line at once", false, {zero}, errorLine, false},
        {"a device gives the error line at once", false, {std::string("/dev/null")}, errorLine, false},
        {"a failed import, then a good one", false, {Path("none.mid"), midi}, converted, false},
        {"two imports in a row", false, {midi, midi}, converted, false},
        {"an edited document stays modified", true, {midi}, converted, true},
    };
    // Created before the loop, so the 60 seconds cover all the rows together.
    const CWatchdog watchdog(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start());
        if (c.editFirst) {
            Type("typed");
            // The edit makes the import ask about saving. No lets it go ahead, and the document
            // still counts as modified afterwards.
            m_dialogs.Answer(EMsgBoxResult::kNo);
        }
        for (const auto& answer : c.answers) {
            m_dialogs.AnswerFile(answer);
            ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
        }
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Doc()->IsModified(), c.modified);
        EXPECT_EQ(Caption(), "Untitled - tallisk");
        EXPECT_TRUE(m_dialogs.AllAnswered());
        Stop();
        m_dialogs.Clear();
    }
}

// Import replaces the text, so edits first get the question of New and
// Open; Cancel anywhere leaves everything as it was.
TEST_F(AppFiles, ImportAsksToSaveEditsFirst)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    const std::string converted = ConvertWithTool(midi);
    const std::string edited = "on disk, edited";
    // The rows cover the three answers to the question, with and without a path. After Yes without
    // a path comes Save As, which can succeed, fail or be cancelled; in the last two cases the
    // import must not begin.
    const struct
    {
        const char* name;
        bool hasPath;                          // the document came from notes.txt
        std::optional<EMsgBoxResult> question; // the answer to "Save changes to ...?"; none: not asked
        // Relative to the test's folder. "missing/notes.txt" lies in a folder that does not exist,
        // which makes the save fail.
        std::optional<std::string> saveAs;     // the Save As dialog's answer, when Yes needs one
        bool importDialog;                     // the import's file dialog was shown
        std::optional<std::string> importAnswer;
        std::string text;
        bool modified;
        std::string caption;
        // Shows whether the save took place: the edited text if it did, "on disk" if it did not.
        std::string notes; // notes.txt afterwards
    } cases[] = {
        {"Yes saves, then imports", true, EMsgBoxResult::kYes, std::nullopt, true, midi, converted, false,
         "notes.txt - tallisk", edited},
        {"Yes without a path saves as, then imports", false, EMsgBoxResult::kYes, "notes.txt", true, midi, converted,
         false, "notes.txt - tallisk", edited},
        {"Yes, then a failed save abandons the import", false, EMsgBoxResult::kYes, "missing/notes.txt", false,
         std::nullopt, edited, true, "Untitled - tallisk", "on disk"},
        {"Yes, then Cancel in Save As abandons the import", false, EMsgBoxResult::kYes, std::nullopt, false,
         std::nullopt, edited, true, "Untitled - tallisk", "on disk"},
        {"No imports without saving", true, EMsgBoxResult::kNo, std::nullopt, true, midi, converted, true,
         "notes.txt - tallisk", "on disk"},
        {"Cancel abandons the import", true, EMsgBoxResult::kCancel, std::nullopt, false, std::nullopt, edited, true,
         "notes.txt - tallisk", "on disk"},
        {"No, then Cancel in the import's dialog changes nothing", true, EMsgBoxResult::kNo, std::nullopt, true,
         std::nullopt, edited, true, "notes.txt - tallisk", "on disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string notes = WriteFile("notes.txt", "on disk");
        // Without a path the program starts untitled and "on disk" is typed instead of loaded, so
        // all the rows reach the same edited text.
        ASSERT_TRUE(Start(c.hasPath ? std::vector<std::string>{notes} : std::vector<std::string>{}));
        if (!c.hasPath)
            Type("on disk");
        // A file has just been opened with the caret at its start; without this step the addition
        // would land in front of the text.
        Edit()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        Type(", edited");
        ASSERT_EQ(Text(), edited);
        ASSERT_TRUE(IsEnabled(ID_EDIT_UNDO));

        // The answers are queued in the order in which the dialogs appear: the question, Save As,
        // the failed save's message, and the import's own dialog.
        if (c.question)
            m_dialogs.Answer(*c.question);
        // Save As appears for Yes when the document has no path. A row without a name answers it
        // with Cancel.
        if (c.question == EMsgBoxResult::kYes && !c.hasPath)
            m_dialogs.AnswerFile(c.saveAs ? std::optional<std::string>(Path(*c.saveAs)) : std::nullopt);
        // A name was given and still no import dialog is expected: that combination singles out
        // the row whose save fails.
        if (c.question == EMsgBoxResult::kYes && c.saveAs && !c.importDialog)
            m_dialogs.Answer(EMsgBoxResult::kOk); // the failed save's message
        // Queued just where the import gets that far. If the dialog then failed to appear, the
        // answer would be left over and the check of AllAnswered would report it.
        if (c.importDialog)
            m_dialogs.AnswerFile(c.importAnswer);
        ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));

        EXPECT_TRUE(m_dialogs.AllAnswered());
        ASSERT_FALSE(m_dialogs.shown.empty());
        EXPECT_EQ(m_dialogs.shown.front().m_text,
                  "Save changes to " + std::string(c.hasPath ? "notes.txt" : "Untitled") + "?");
        EXPECT_EQ(m_dialogs.shown.front().m_buttons, EMsgBoxButtons::kYesNoCancel);
        EXPECT_EQ(Text(), c.text);
        // After Yes and an import the document is unmodified. After No it remains modified,
        // although its text has been replaced, because the edits never reached the disk.
        EXPECT_EQ(Doc()->IsModified(), c.modified);
        EXPECT_EQ(Caption(), c.caption);
        EXPECT_EQ(ReadFile(notes), c.notes);
        // Where the text stayed, so did its undo history.
        EXPECT_EQ(IsEnabled(ID_EDIT_UNDO), c.text == edited);
        Stop();
        m_dialogs.Clear();
        std::filesystem::remove(notes);
    }
}

TEST_F(AppFiles, AnImportIntoACleanDocumentAsksNothing)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    ASSERT_TRUE(Start({WriteFile("notes.txt", "on disk")}));
    m_dialogs.AnswerFile(midi);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    // The one dialog is the import's own; a question about saving would have come before it.
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].kind, CShownDialog::EKind::kFile);
    EXPECT_EQ(Text(), ConvertWithTool(midi));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Caption(), "notes.txt - tallisk"); // title and path kept
    EXPECT_EQ(Doc()->GetPathName(), Path("notes.txt"));
}

// Each kind of dialog starts where the user last chose a file in it, also
// after a restart.
TEST_F(AppFiles, FileDialogsStartInTheFolderOfTheirLastChoice)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    const std::string examples = TALLISK_SOURCE_DIR "/examples";
    std::filesystem::create_directory(Path("texts"));
    const std::string text = WriteFile("texts/a.txt", "a");
    // Reads the latest dialog on record, so it has to be called after the command that shows one.
    auto folderOfLast = [this] { return m_dialogs.shown.back().m_request.m_initialFolder; };

    ASSERT_TRUE(Start());
    // Cancelling still records the folder the dialog proposed. The test uses this as a probe that
    // does not itself choose a file.
    m_dialogs.AnswerFile(std::nullopt);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    EXPECT_EQ(folderOfLast(), "") << "the first import starts in the working folder";
    m_dialogs.AnswerFile(midi);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    m_dialogs.AnswerFile(std::nullopt);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    // The proposed folder is expected in normal form, so the path of the examples is normalised
    // before the comparison in case it has "." or ".." steps.
    EXPECT_EQ(folderOfLast(), std::filesystem::path(examples).lexically_normal().string());
    EXPECT_EQ(m_dialogs.shown.back().m_request.m_initialName, "*.mid");

    m_dialogs.AnswerFile(std::nullopt);
    ASSERT_TRUE(Choose(ID_FILE_SAVE_AS));
    EXPECT_EQ(folderOfLast(), "") << "Open and Save have their own folder";
    Open(text);
    m_dialogs.AnswerFile(std::nullopt);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(folderOfLast(), Path("texts"));
    Key(Qt::Key_N, Qt::ControlModifier);
    SaveAs(Dir() + "/saved.c");
    m_dialogs.AnswerFile(std::nullopt);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(folderOfLast(), Dir()) << "a Save As moves it too";
    EXPECT_TRUE(m_dialogs.AllAnswered());
    Stop();
    m_dialogs.Clear();

    // A second run in the same test folder: the folders chosen in the first must have been kept
    // between the runs.
    ASSERT_TRUE(Start());
    m_dialogs.AnswerFile(std::nullopt);
    ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
    EXPECT_EQ(folderOfLast(), std::filesystem::path(examples).lexically_normal().string());
    m_dialogs.AnswerFile(std::nullopt);
    Key(Qt::Key_O, Qt::ControlModifier);
    // The last choice of the first run was the Save As into the test's folder, so that is where
    // Open starts, not in "texts".
    EXPECT_EQ(folderOfLast(), Dir());
    Stop();
    m_dialogs.Clear();

    // A folder that is gone is forgotten.
    ASSERT_TRUE(Start());
    Open(text);
    // Opening the file has just made "texts" the remembered folder. Renaming it leaves a path that
    // no longer exists, and the next dialog must then propose no folder at all.
    std::filesystem::rename(Path("texts"), Path("moved"));
    m_dialogs.AnswerFile(std::nullopt);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(folderOfLast(), "");
}

} // namespace
