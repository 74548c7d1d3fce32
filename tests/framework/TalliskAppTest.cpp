// The application: the save question before New, Open, Exit and closing,
// Open of the open file, the command line and the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "res/Resource.h"
#include "tests/framework/AppHarness.h"

namespace
{

// New and Open leave a window to inspect afterwards; Exit and the close box end the program, so
// when they go through they are judged by the quit count and the destroyed frame.
enum class EAction { kNew, kOpen, kExit, kCloseBox };
enum class ESaveOutcome { kSucceeds, kFails, kCancelled };

const char* Name(EAction action)
{
    switch (action) {
    case EAction::kNew:
        return "New";
    case EAction::kOpen:
        return "Open";
    case EAction::kExit:
        return "Exit";
    case EAction::kCloseBox:
        return "close box";
    }
    // None of the four values gets here, but the switch has no default, and without this line the
    // compiler could warn of a path that returns nothing.
    return "";
}

TEST(TalliskApp, AsksToSaveBeforeDiscardingAModifiedDocument)
{
    // {modified, answer, save} -> {went on, saved, title}. The document is
    // untitled, so Yes leads to the Save As dialog, answered with a good
    // path, a path in a missing folder, or Cancel.
    const struct
    {
        bool modified;
        // Queued for each row, asked for or not. In the first row the Cancel is a tripwire: if a
        // clean document did raise the question, the action would stop and the wentOn checks would
        // fail.
        EMsgBoxResult answer;
        ESaveOutcome save;
        bool wentOn;
        bool saved;
    } rows[] = {
        {false, EMsgBoxResult::kCancel, ESaveOutcome::kSucceeds, true, false}, // no question at all
        {true, EMsgBoxResult::kYes, ESaveOutcome::kSucceeds, true, true},
        {true, EMsgBoxResult::kYes, ESaveOutcome::kFails, false, false},
        {true, EMsgBoxResult::kYes, ESaveOutcome::kCancelled, false, false},
        {true, EMsgBoxResult::kNo, ESaveOutcome::kSucceeds, true, false},
        {true, EMsgBoxResult::kCancel, ESaveOutcome::kSucceeds, false, false},
    };
    // Four actions times six rows give 24 runs, each with its own harness and temporary folder, so
    // no saved file or queued answer carries over.
    for (EAction action : {EAction::kNew, EAction::kOpen, EAction::kExit, EAction::kCloseBox}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(Name(action)) + ", modified " + std::to_string(row.modified) + ", answer " +
                         std::to_string(static_cast<int>(row.answer)) + ", save " +
                         std::to_string(static_cast<int>(row.save)));
            CAppHarness h;
            const std::string saveTo = h.dir / "saved.c";
            const std::string other = h.dir / "other.txt";
            WriteFileBytes(other, "other");
            ASSERT_TRUE(h.Start());
            h.Edit()->Type("edited");
            // Set after typing, because typing marks the document as modified. In the first row
            // this clears the flag while the text stays "edited".
            h.Doc()->SetModifiedFlag(row.modified);
            auto& dialogs = h.backend.m_dialogs;

            // File answers are used in the order they are queued. For Open the first one names the
            // file to load, and the one added below is left for Save As.
            if (action == EAction::kOpen)
                dialogs.m_fileAnswers.push_back(other); // the Open dialog comes first
            dialogs.m_boxAnswers.push_back(row.answer);
            // A Save As answer is queued even where no such dialog may appear. If No led to a save
            // all the same, saved.c would be written and the exists check below would catch it.
            if (row.save == ESaveOutcome::kSucceeds)
                dialogs.m_fileAnswers.push_back(saveTo);
            else if (row.save == ESaveOutcome::kFails)
                dialogs.m_fileAnswers.push_back(h.dir / "missing/saved.c");
            else
                dialogs.m_fileAnswers.push_back(std::nullopt);

            switch (action) {
            case EAction::kNew:
                h.Frame()->Command(ID_FILE_NEW);
                break;
            case EAction::kOpen:
                h.Frame()->Command(ID_FILE_OPEN);
                break;
            case EAction::kExit:
                h.Frame()->Command(ID_APP_EXIT);
                break;
            case EAction::kCloseBox:
                h.Frame()->CloseBox();
                break;
            }

            // The expected message boxes in order: the question first, then the error of a failed
            // save. File dialogs are not part of this list.
            std::vector<std::string> expectedBoxes;
            if (row.modified)
                expectedBoxes.push_back("Save changes to Untitled?");
            if (row.modified && row.answer == EMsgBoxResult::kYes && row.save == ESaveOutcome::kFails)
                expectedBoxes.push_back(h.dir / "missing/saved.c contains an incorrect path.");
            EXPECT_EQ(dialogs.MessageTexts(), expectedBoxes);
            if (row.modified) {
                // The recorded calls include the file dialogs, so for Open the question is at
                // index 1, behind the Open dialog, and for the other actions at index 0.
                EXPECT_EQ(dialogs.m_calls[action == EAction::kOpen ? 1 : 0].m_buttons, EMsgBoxButtons::kYesNoCancel);
                EXPECT_EQ(dialogs.m_calls[action == EAction::kOpen ? 1 : 0].m_caption, "tallisk");
            }
            // Checked before the branch for ended programs, so that Exit and the close box also
            // have to save before they quit.
            EXPECT_EQ(std::filesystem::exists(saveTo), row.saved);
            if (row.saved) {
                EXPECT_EQ(ReadFileBytes(saveTo), "edited");
            }

            const bool ended = action == EAction::kExit || action == EAction::kCloseBox;
            if (ended) {
                EXPECT_EQ(h.backend.m_quitCount, row.wentOn ? 1 : 0);
                // Ended means that the backend has no frame left or that its frame is marked
                // destroyed. HasFrame is asked first, so Frame is not called when there is none.
                EXPECT_EQ(!h.backend.HasFrame() || h.backend.Frame()->m_destroyed, row.wentOn);
                // Once the program has ended there is no document left to check. A refused Exit or
                // close goes on to the checks below, like a refused New or Open.
                if (row.wentOn)
                    continue;
            }
            // A refused action keeps the old title. In the row with the missing folder this also
            // shows that a failed save must not give the document the name of the path it could
            // not write.
            const char* title = !row.wentOn                ? (row.saved ? "saved.c" : "Untitled")
                                : action == EAction::kOpen ? "other.txt"
                                                           : "Untitled";
            EXPECT_EQ(h.Doc()->GetTitle(), title);
            EXPECT_EQ(h.Caption(), std::string(title) + " - tallisk");
            if (row.wentOn) {
                EXPECT_EQ(h.ViewText(), action == EAction::kOpen ? "other" : "");
                EXPECT_FALSE(h.Doc()->IsModified());
            } else {
                // Refusing must lose nothing: the text is still there, and the document still
                // counts as modified, so the next attempt asks again.
                EXPECT_EQ(h.ViewText(), "edited");
                EXPECT_TRUE(h.Doc()->IsModified());
            }
        }
    }
}

TEST(TalliskApp, OpenOfTheOpenFileOnlyBringsTheWindowToTheFront)
{
    CAppHarness h;
    const std::string song = h.dir / "song.c";
    WriteFileBytes(song, "on disk");
    ASSERT_TRUE(h.Start({"tallisk", song}));
    // Makes the view differ from the file: "typed on disk" against "on disk". A reload would drop
    // the typed part and show up in the text check below.
    h.Edit()->Type("typed ");
    // The same file, named differently.
    for (const std::string& name : {song, h.dir / "./song.c", h.dir.Path().string() + "//song.c"}) {
        SCOPED_TRACE(name);
        h.backend.m_dialogs.m_fileAnswers.push_back(name);
        // The count grows with each pass, so it is compared with its value just before the
        // command, not with a fixed number.
        const int before = h.Frame()->m_frontCount;
        h.Frame()->Command(ID_FILE_OPEN);
        EXPECT_EQ(h.Frame()->m_frontCount, before + 1);
        EXPECT_EQ(h.backend.m_dialogs.MessageTexts(), std::vector<std::string>{}); // no save question
        EXPECT_EQ(h.ViewText(), "typed on disk");
        EXPECT_TRUE(h.Doc()->IsModified());
    }
}

TEST(TalliskApp, OpenDialogAsksForAnExistingFileOfAnyName)
{
    CAppHarness h;
    ASSERT_TRUE(h.Start());
    // No answer is queued, so the dialog ends as cancelled, but its request is still recorded for
    // the checks below.
    h.Frame()->Command(ID_FILE_OPEN);
    ASSERT_EQ(h.backend.m_dialogs.m_calls.size(), 1u);
    const CFileDialogRequest& request = h.backend.m_dialogs.m_calls[0].m_file;
    EXPECT_TRUE(request.m_open);
    EXPECT_EQ(request.m_title, "Open");
    EXPECT_EQ(request.m_filter, "All Files (*.*)|*.*||");
    // Masking tests this one flag and lets the request carry others.
    EXPECT_EQ(request.m_flags & OFN_FILEMUSTEXIST, OFN_FILEMUSTEXIST);
    EXPECT_EQ(request.m_flags & OFN_HIDEREADONLY, OFN_HIDEREADONLY);
    EXPECT_EQ(h.Caption(), "Untitled - tallisk"); // Cancel changed nothing
}

TEST(TalliskApp, CommandLine)
{
    CTempDir files;
    const std::string text = files / "notes.txt";
    const std::string second = files / "second.txt";
    // Mixes a \r\n and a lone \n. The rows compare the view with the bytes read back from the
    // file, so both line endings have to arrive unchanged.
    WriteFileBytes(text, "line 1\r\nline 2\n\0end");
    WriteFileBytes(second, "second");
    // Only named and not created, so that opening it fails.
    const std::string missing = files / "missing.c";
    // Depends on the folder the test runs in. The row that uses it expects the absolute path back
    // from GetPathName.
    const std::string relativeToCwd = std::filesystem::relative(text).string();

    const struct
    {
        const char* name;
        std::vector<std::string> args;
        bool starts;
        std::vector<std::string> messages;
        std::string title;
        std::string path;
        std::string text;
    } rows[] = {
        {"none", {"tallisk"}, true, {}, "Untitled", "", ""},
        {"a text file by its absolute path", {"tallisk", text}, true, {}, "notes.txt", text, ReadFileBytes(text)},
        {"a missing path", {"tallisk", missing}, false, {missing + " was not found."}, "", "", ""},
        {"two plain arguments", {"tallisk", second, text}, true, {}, "second.txt", second, "second"},
        {"a relative path becomes full", {"tallisk", relativeToCwd}, true, {}, "notes.txt", text, ReadFileBytes(text)},
        {"switches are skipped", {"tallisk", "-p", "-dde", text}, true, {}, "notes.txt", text, ReadFileBytes(text)},
        {"only switches", {"tallisk", "-Embedding"}, true, {}, "Untitled", "", ""},
        {"an empty argument names no file", {"tallisk", ""}, true, {}, "Untitled", "", ""},
        {"an empty argument, then a file", {"tallisk", "", text}, true, {}, "notes.txt", text, ReadFileBytes(text)},
    };
    // Two passes over the rows, because Run returns only when the program is over. This one judges
    // the exit status, the message loop and the messages; the second starts the good rows again
    // and inspects the open document.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        int loops = 0;
        // Counts how often the message loop is entered: once after a good start, and not at all
        // when start-up fails.
        h.backend.m_onRun = [&](CFakeBackend&) { ++loops; };
        // A start-up that fails ends the program with a failure status.
        EXPECT_EQ(h.app->Run(h.backend, TalliskResources(), row.args), row.starts ? 0 : 1);
        EXPECT_EQ(loops, row.starts ? 1 : 0);
        EXPECT_EQ(h.backend.m_dialogs.MessageTexts(), row.messages);
        if (!row.starts)
            continue;
        // Run has ended; check what the loop saw.
    }
    for (const auto& row : rows) {
        // A start that fails leaves no document to look at, and its status and message were
        // checked above.
        if (!row.starts)
            continue;
        SCOPED_TRACE(std::string(row.name) + " (state)");
        CAppHarness h;
        ASSERT_TRUE(h.Start(row.args));
        EXPECT_EQ(h.Doc()->GetTitle(), row.title);
        EXPECT_EQ(h.Caption(), row.title + " - tallisk");
        EXPECT_EQ(h.Doc()->GetPathName(), row.path);
        EXPECT_EQ(h.ViewText(), row.text);
        EXPECT_FALSE(h.Doc()->IsModified());
        EXPECT_EQ(h.Frame()->m_showCount, 1);
    }
}

TEST(TalliskApp, ImportSwitchStartsWithTheMidiFileImportedAsImportMidiDoes)
{
    CTempDir files;
    // One quarter note of key 60 at division 96, and a plain text file.
    const std::string song = files / "song.mid";
    // The length is given because the data contains zero bytes, at which a plain string conversion
    // would stop. It is 14 bytes for the header chunk (4 + 4 + 6) and 20 for the track chunk (4 +
    // 4 + 12, the 0x0C), 34 in all, and has to change with the bytes.
    WriteFileBytes(song, std::string("MThd\0\0\0\6\0\0\0\1\0\x60"
                                     "MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0",
                                     34));
    const std::string text = files / "notes.txt";
    WriteFileBytes(text, "notes");

    // What File > Import Midi makes of the song.
    std::string imported;
    {
        CAppHarness h;
        ASSERT_TRUE(h.Start());
        h.backend.m_dialogs.m_fileAnswers.push_back(song);
        h.Frame()->Command(ID_FILE_IMPORT_MIDI);
        imported = h.ViewText();
    }
    // Key 60 is 0x3C. Without this check the rows below would still pass if the menu and the
    // switch both produced the same empty or wrong text.
    ASSERT_NE(imported.find("0x3C,0x3C,0x3C,0x3C"), std::string::npos) << imported;

    const struct
    {
        const char* name;
        std::vector<std::string> args;
        std::string title;
        std::string text;
    } rows[] = {
        {"-import FILE", {"tallisk", "-import", song}, "Untitled", imported},
        {"in any letter case", {"tallisk", "-Import", song}, "Untitled", imported},
        {"a plain FILE still opens as text", {"tallisk", song}, "song.mid", ReadFileBytes(song)},
        {"-import without a file", {"tallisk", "-import"}, "Untitled", ""},
        {"a text file opened, the song imported into it", {"tallisk", text, "-import", song}, "notes.txt", imported},
        {"a missing file imports the error line",
         {"tallisk", "-import", files / "missing.mid"},
         "Untitled",
         "Unable to open file\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppHarness h;
        ASSERT_TRUE(h.Start(row.args));
        EXPECT_EQ(h.Doc()->GetTitle(), row.title);
        EXPECT_EQ(h.ViewText(), row.text);
        // Imported text does not count as an edit here, so closing straight after the start would
        // ask nothing.
        EXPECT_FALSE(h.Doc()->IsModified());
        EXPECT_EQ(h.Frame()->m_showCount, 1);
        // Holds for the missing file too: its error arrives as text in the view and not as a
        // message box.
        EXPECT_TRUE(h.backend.m_dialogs.MessageTexts().empty());
    }
}

TEST(TalliskApp, SettingsFileExistsAfterTheFirstRunAndKeepsPreviewPagesOnlyWhenSet)
{
    CAppHarness h;
    const std::string conf = h.configHome + "/Local AppWizard-Generated Applications/tallisk.conf";
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.app->GetSettingsPath(), conf);
    EXPECT_EQ(h.app->m_nNumPreviewPages, 0);
    EXPECT_EQ(h.Stop(), 0);
    // A value of 0 is not written, so a run that sets nothing leaves only the section header.
    EXPECT_EQ(ReadFileBytes(conf), "[Settings]\n");

    {
        // A second run on the first one's settings folder. The environment variable is set after
        // the harness is made and before Start, so that it names that folder when the settings are
        // looked up.
        CAppHarness second;
        second.configHome = h.configHome;
        ::setenv("XDG_CONFIG_HOME", h.configHome.c_str(), 1);
        ASSERT_TRUE(second.Start());
        second.app->m_nNumPreviewPages = 2;
        // Stop has to come before the file is read below, because the changed value is written
        // when the program ends.
        second.Stop();
    }
    EXPECT_EQ(ReadFileBytes(conf), "[Settings]\nPreviewPages=2\n");
    {
        CAppHarness third;
        ::setenv("XDG_CONFIG_HOME", h.configHome.c_str(), 1);
        ASSERT_TRUE(third.Start());
        // Completes the round trip: the 2 set in the second run has gone through the file and is
        // read back at this start.
        EXPECT_EQ(third.app->m_nNumPreviewPages, 2);
    }
}

// A settings file that is not one (a pipe, a device, a file far too big)
// neither blocks the start nor is replaced; the defaults apply.
TEST(TalliskApp, ASettingsPathThatIsNoSettingsFileIsLeftAlone)
{
    namespace fs = std::filesystem;
    // Begins like a well-formed settings file with the value 2, so the 0 expected after the start
    // shows that the file was turned down for its size and not for its content.
    const std::string huge = "[Settings]\nPreviewPages=2\n" + std::string(2 * 1024 * 1024, ';');
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"a file of 2 MiB", [&](const std::string& path) { WriteFileBytes(path, huge); }},
    };
    ::alarm(30); // a blocked start ends the test binary
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAppHarness h;
        const std::string conf = h.configHome + "/Local AppWizard-Generated Applications/tallisk.conf";
        // The program has not run yet in this harness, so the folder has to be made by hand before
        // something can be put at the path.
        fs::create_directories(fs::path(conf).parent_path());
        c.make(conf);
        // symlink_status looks at the link itself and does not follow it. A link replaced by an
        // ordinary file would therefore show as a changed type after Stop.
        const fs::file_type type = fs::symlink_status(conf).type();
        ASSERT_TRUE(h.Start());
        EXPECT_EQ(h.app->m_nNumPreviewPages, 0);
        // A choice in a file dialog would remember its folder.
        const std::string text = h.dir / "a.txt";
        WriteFileBytes(text, "a");
        h.backend.m_dialogs.m_fileAnswers.push_back(text);
        h.Frame()->Command(ID_FILE_OPEN);
        EXPECT_EQ(h.ViewText(), "a");
        // Together with the folder from the Open dialog, this gives the program something it would
        // normally write on exit, so the unchanged path below is a real result.
        h.app->m_nNumPreviewPages = 4;
        EXPECT_EQ(h.Stop(), 0);
        EXPECT_EQ(fs::symlink_status(conf).type(), type);
        // Only the big file can be read back for comparison: reading the pipe would block, and
        // /dev/zero has no end.
        if (type == fs::file_type::regular) {
            EXPECT_EQ(ReadFileBytes(conf), huge);
        }
    }
    ::alarm(0);
}

TEST(TalliskApp, SettingsFolderDefaultsToDotConfigInHome)
{
    CTempDir home;
    CAppHarness h;
    ::unsetenv("XDG_CONFIG_HOME");
    // Copied into a string before HOME is changed, because setenv may invalidate the pointer that
    // getenv returned.
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    // The result is kept and asserted only after HOME is restored; an ASSERT here would leave the
    // test with HOME still pointing to the temporary folder.
    const bool started = h.Start();
    ::setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(started);
    // HOME already has its old value again at this point, so the path must have been fixed during
    // Start and not worked out anew when asked for.
    EXPECT_EQ(h.app->GetSettingsPath(),
              home.Path().string() + "/.config/Local AppWizard-Generated Applications/tallisk.conf");
    // Stop has not been called, so the file has to be created during the start and not only on
    // exit.
    EXPECT_TRUE(std::filesystem::exists(h.app->GetSettingsPath()));
}

} // namespace
