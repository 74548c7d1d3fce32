// The program's files end to end: Open and Save byte for byte, the size
// limit, the caption, the command line, Open of the open file, the settings
// file and the import.
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "framework/core/Document.h"
#include "framework/core/Ids.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "tests/gui/AppFixture.h"

namespace
{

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
        ASSERT_TRUE(Choose(ID_FILE_SAVE_AS));
    }
};

TEST_F(AppFiles, OpenAndSaveKeepEveryByte)
{
    const struct
    {
        const char* name;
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
    for (const CShownDialog& shown : m_dialogs.shown)
        EXPECT_NE(shown.kind, CShownDialog::EKind::kMessage) << shown.text;
}

TEST_F(AppFiles, FileOverTheLimitIsRefusedAndResetsAsNew)
{
    ASSERT_TRUE(Start());
    Open(WriteFile("small.txt", "small"));
    ASSERT_EQ(Caption(), "small.txt - tallisk");

    m_dialogs.AnswerFile(WriteFile("big.txt", std::string(kLimit + 1, 'b')));
    m_dialogs.Answer(EMsgBoxResult::kOk);
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(m_dialogs.shown.size(), 3u);
    EXPECT_EQ(m_dialogs.shown.back().text, "The file is too large to open.");
    EXPECT_EQ(m_dialogs.shown.back().caption, "tallisk");
    EXPECT_EQ(m_dialogs.shown.back().icon, EMsgBoxIcon::kWarning);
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
    Open(WriteFile("full.txt", std::string(kLimit - 1, 'f')));
    Edit()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    Type("ab");
    EXPECT_EQ(Text().size(), kLimit);
    EXPECT_EQ(Text().back(), 'a');
    EXPECT_TRUE(Doc()->IsModified());

    // A paste over a selection may use the room the selection frees.
    Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(kLimit - 3),
                          static_cast<long>(kLimit));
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("notes.txt", "some\r\nnotes");
        WriteFile("other.txt", "other");
        auto expand = [this](std::string s) {
            if (const auto at = s.find('@'); at != std::string::npos)
                s.replace(at, 1, Dir());
            return s;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(expand(arg));
        if (!c.message.empty())
            m_dialogs.Answer(EMsgBoxResult::kOk);
        const auto cwd = std::filesystem::current_path();
        if (c.relativeToFolder)
            std::filesystem::current_path(Dir());
        const bool started = Start(args);
        std::filesystem::current_path(cwd);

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
            EXPECT_EQ(m_dialogs.shown[0].text, expand(c.message));
            EXPECT_EQ(m_dialogs.shown[0].caption, "tallisk");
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
    Type("edited ");
    ASSERT_TRUE(Doc()->IsModified());
    m_dialogs.Clear();

    for (const std::string& spelling :
         {path, Dir() + "/./same.txt",
          Dir() + "/../" + std::filesystem::path(Dir()).filename().string() + "/same.txt"}) {
        SCOPED_TRACE(spelling);
        Open(spelling);
        EXPECT_EQ(m_dialogs.shown.size(), 1u) << "no save question";
        EXPECT_EQ(Text(), "edited on disk") << "no reload";
        EXPECT_TRUE(Doc()->IsModified());
        m_dialogs.Clear();
    }
}

TEST_F(AppFiles, SettingsFileExistsAfterTheFirstRun)
{
    const std::string settings = Dir() + "/config/Local AppWizard-Generated Applications/tallisk.conf";
    ASSERT_FALSE(std::filesystem::exists(settings));
    ASSERT_TRUE(Start());
    m_dialogs.Clear();
    ASSERT_TRUE(Choose(ID_APP_EXIT));
    EXPECT_EQ(m_backend.QuitCode(), 0);
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(std::filesystem::exists(settings));
    const std::string text = ReadFile(settings);
    EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
    EXPECT_EQ(text.find("PreviewPages"), std::string::npos) << "0 is not written back: " << text;
}

TEST_F(AppFiles, ImportShowsExactlyWhatTheConverterWrites)
{
    std::vector<std::string> examples;
    for (const auto& entry : std::filesystem::directory_iterator(TALLISK_SOURCE_DIR "/examples"))
        if (entry.path().extension() == ".mid")
            examples.push_back(entry.path().string());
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
    const CFileDialogRequest& request = m_dialogs.shown.front().request;
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.filter, "Midi File(*.mid)|*.mid||");
    EXPECT_EQ(request.defaultExt, "Mid");
    EXPECT_EQ(request.initialName, "*.mid");
}

TEST_F(AppFiles, ImportPathsAndTheModifiedFlag)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    const std::string converted = ConvertWithTool(midi);
    const struct
    {
        const char* name;
        bool editFirst;
        std::vector<std::optional<std::string>> answers; // one import per answer
        std::string text;
        bool modified;
    } cases[] = {
        {"Cancel empties the view", false, {midi, std::nullopt}, "", false},
        {"a missing path gives the error line", false, {Path("none.mid")}, "Unable to open file\r\n", false},
        {"a folder gives the error line", false, {Dir()}, "Unable to open file\r\n", false},
        {"a failed import, then a good one", false, {Path("none.mid"), midi}, converted, false},
        {"two imports in a row", false, {midi, midi}, converted, false},
        {"an edited document stays modified", true, {midi}, converted, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start());
        if (c.editFirst)
            Type("typed");
        for (const auto& answer : c.answers) {
            m_dialogs.AnswerFile(answer);
            ASSERT_TRUE(Choose(ID_FILE_IMPORT_MIDI));
        }
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Doc()->IsModified(), c.modified);
        EXPECT_TRUE(m_dialogs.AllAnswered());
        Stop();
        m_dialogs.Clear();
    }
}

} // namespace
