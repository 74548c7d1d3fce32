// The piano roll and Play/Stop in the whole program, offscreen: the roll's
// picture agrees with the report, a click on an entry puts the caret there
// and the caret marks its entry; Play without an audio output only says so.
// (Play through a real sound server: tests/xvfb/play.sh.)
#include <QDockWidget>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/TalliskApp.h"
#include "document/TalliskDoc.h"
#include "frame/qt/PianoRollPane.h"
#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "tests/convert/MidiBuilder.h"
#include "tests/gui/AppFixture.h"

using namespace MidiBuilder;

namespace
{
class AppPlayRoll : public AppTest
{
protected:
    CPianoRoll* Roll() const { return Window()->findChild<CPianoRoll*>(QStringLiteral("pianoRoll")); }
    CTalliskDoc* TalliskDoc() const { return dynamic_cast<CTalliskDoc*>(Doc()); }
    bool Import(const std::string& path)
    {
        m_dialogs.AnswerFile(path);
        return Choose(ID_FILE_IMPORT_MIDI);
    }
    CPianoRoll* ShowRoll()
    {
        Window()->resize(900, 700);
        Window()->show();
        if (!QTest::qWaitForWindowExposed(Window()) || !Choose(ID_VIEW_PIANO_ROLL))
            return nullptr;
        CPianoRoll* roll = Roll();
        if (roll == nullptr || !QTest::qWaitFor([roll]() { return roll->isVisible() && roll->width() > 100; }, 2000))
            return nullptr;
        return roll;
    }
};

// Where the entries of the first array lie in a converted text: each "0x.."
// between "Track0[]={" and the next "}".
std::vector<std::size_t> EntryOffsets(const std::string& text)
{
    std::vector<std::size_t> offsets;
    const std::size_t open = text.find("Track0[]={");
    const std::size_t close = text.find('}', open);
    for (std::size_t at = text.find("0x", open); at < close; at = text.find("0x", at + 2))
        offsets.push_back(at);
    return offsets;
}

// Kept notes, notes lost to the grid, one cut short and lost, in two tracks.
Bytes Fixture()
{
    return Cat({
        Header(1, 2, 96),
        Track({{0, NoteOn(60)},
               {48, NoteOff(60)},
               {50, NoteOn(62)},
               {54, NoteOn(64)},
               {56, NoteOn(65)},
               {96, NoteOff(65)},
               {100, NoteOff(62)},
               {100, NoteOff(64)},
               {101, NoteOn(70)},
               {103, NoteOff(70)},
               {192, NoteOn(67)},
               {288, NoteOff(67)},
               {288, EndOfTrack()}}),
        Track({{0, NoteOn(40)}, {3, NoteOn(41)}, {500, NoteOff(41)}, {500, EndOfTrack()}}),
    });
}
} // namespace

TEST_F(AppPlayRoll, TheRollShowsWhatTheReportCounts)
{
    const Bytes bytes = Fixture();
    const std::string midi = WriteFile("fixture.mid", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Import(midi));
    CPianoRoll* roll = ShowRoll();
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(roll->Data(), nullptr);
    const CTalliskDoc* doc = TalliskDoc();
    ASSERT_NE(doc, nullptr);
    const CConversionReport* report = doc->LastReport();
    ASSERT_NE(report, nullptr);
    const auto& tracks = roll->Data()->m_tracks;
    ASSERT_EQ(tracks.size(), report->Arrays().size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        SCOPED_TRACE(t);
        const CConversionReport::CArray& array = report->Arrays()[t];
        EXPECT_EQ(tracks[t].m_name, "Track" + std::to_string(array.m_number));
        std::uint32_t lost = 0, cut = 0;
        for (const CNoteLog::CNote& note : tracks[t].m_notes) {
            lost += note.m_heard ? 0 : 1;
            cut += note.m_cutShort ? 1 : 0;
        }
        EXPECT_EQ(tracks[t].m_notes.size(), array.m_noteStarts);
        EXPECT_EQ(lost, array.m_lostCount);
        EXPECT_EQ(cut, array.m_cutCount);
        EXPECT_EQ(tracks[t].m_entryKeys, array.m_keys);
    }
    // The fixture has every kind of note, and the text is the converter's.
    EXPECT_GT(report->Arrays()[0].m_lostCount, 0u);
    EXPECT_GT(report->Arrays()[0].m_cutCount, 0u);
    EXPECT_GT(report->Arrays()[0].m_noteStartsHeard, 0u);
    EXPECT_EQ(Text(), ConvertWithTool(midi));
}

TEST_F(AppPlayRoll, AClickOnAnEntryPutsTheCaretThereAndTheCaretMarksItsEntry)
{
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Import(midi));
    CPianoRoll* roll = ShowRoll();
    ASSERT_NE(roll, nullptr);
    const std::vector<std::size_t> offsets = EntryOffsets(Text());
    ASSERT_EQ(offsets.size(), 64u);

    for (const std::size_t entry : {std::size_t{0}, std::size_t{10}, std::size_t{13}}) {
        SCOPED_TRACE(entry);
        QTest::mouseClick(roll, Qt::LeftButton, {}, roll->EntryPoint({0, entry}));
        EXPECT_EQ(Edit()->Caret(), offsets[entry]);
        EXPECT_EQ(roll->Current(), (CRollEntry{0, entry}));
    }
    // Below the lanes there is no entry: the caret stays.
    QTest::mouseClick(roll, Qt::LeftButton, {}, QPoint(5, roll->height() - 2));
    EXPECT_EQ(Edit()->Caret(), offsets[13]);

    // The caret moved in the text marks the entry it stands in, and none
    // outside the array. (The control reports the caret once it has updated.)
    Edit()->SetCaret(offsets[40] + 2, offsets[40] + 2);
    EXPECT_TRUE(QTest::qWaitFor([roll]() { return roll->Current() == CRollEntry{0, 40}; }, 2000));
    Edit()->SetCaret(0, 0);
    EXPECT_TRUE(QTest::qWaitFor([roll]() { return roll->Current() == std::nullopt; }, 2000));

    // An edit that removes an entry: the roll follows the text.
    Edit()->SetCaret(offsets[1], offsets[1]);
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([roll]() { return roll->Data()->m_tracks[0].m_entryKeys.size() == 63; }, 2000));
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(AppPlayRoll, PlayWithoutAnAudioOutputSaysSoAndChangesNothing)
{
    // No audio module: as on a system without sound.
    ::setenv("TALLISK_AUDIO_MODULE", "/nonexistent/libtallisk_audio.so", 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    EXPECT_EQ(PaneText(0), "Nothing to play: the text has no arrays.");

    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    ASSERT_TRUE(Import(midi));
    const std::string text = Text();
    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    EXPECT_EQ(PaneText(0).rfind("Cannot play: ", 0), 0u) << PaneText(0);
    EXPECT_EQ(Text(), text);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(Edit()->Highlights().empty());
    // Esc in the text is the text's own again: nothing plays.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Text(), text);
    ::unsetenv("TALLISK_AUDIO_MODULE");
}

// Play with an audio module that plays at once and fast: the entry being
// played is highlighted in the text and in the roll, Esc stops, and a text
// played to its end stops by itself. (Each test runs in a process of its
// own, so the module named here is the one loaded.)
TEST_F(AppPlayRoll, TheEntryBeingPlayedIsHighlightedUntilEscOrTheEnd)
{
    ::setenv("TALLISK_AUDIO_MODULE", TALLISK_FAKE_AUDIO, 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Import(TALLISK_SOURCE_DIR "/examples/melody.mid"));
    CPianoRoll* roll = ShowRoll();
    ASSERT_NE(roll, nullptr);
    const std::string text = Text();
    const std::vector<std::size_t> offsets = EntryOffsets(text);
    ASSERT_EQ(offsets.size(), 64u);
    const auto highlightedEntry = [&]() -> std::optional<std::size_t> {
        const auto ranges = Edit()->Highlights();
        if (ranges.size() != 1)
            return std::nullopt;
        const auto it = std::find(offsets.begin(), offsets.end(), ranges[0].first);
        if (it == offsets.end() || text.substr(ranges[0].first, ranges[0].second - ranges[0].first).size() != 4)
            return std::nullopt;
        return static_cast<std::size_t>(it - offsets.begin());
    };

    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    EXPECT_EQ(PaneText(0), "Playing. F5 or Esc stops.");
    // The highlight moves on through the entries, the roll's mark with it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return highlightedEntry().value_or(0) >= 8; }, 5000));
    const std::optional<std::size_t> shown = highlightedEntry();
    ASSERT_TRUE(shown);
    EXPECT_EQ(roll->Playing(), shown);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Edit()->Highlights().empty());
    EXPECT_EQ(roll->Playing(), std::nullopt);
    EXPECT_EQ(PaneText(0), "Stopped.");

    // Played to its end: 64 entries of 150 ms, 9.6 s, in about 0.6 s here.
    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    std::size_t last = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            last = std::max(last, highlightedEntry().value_or(0));
            return PaneText(0) == "Stopped.";
        },
        5000));
    EXPECT_GE(last, 56u) << "the highlight went through to the last entries";
    EXPECT_TRUE(Edit()->Highlights().empty());
    EXPECT_EQ(Text(), text);
    EXPECT_FALSE(Doc()->IsModified());
    ::unsetenv("TALLISK_AUDIO_MODULE");
}

// Each entry lasts a quarter beat at the last import's tempo, and at 120
// beats per minute after Open: the 64 entries of examples/melody.mid (100
// beats per minute) last 9.6 s, and 8 s once its text is opened as a file.
TEST_F(AppPlayRoll, PlayTakesTheImportsTempoOr120AfterOpen)
{
    ::setenv("TALLISK_AUDIO_MODULE", TALLISK_FAKE_AUDIO, 1);
    const std::string log = Path("frames.txt");
    ::setenv("TALLISK_FAKE_AUDIO_LOG", log.c_str(), 1);
    const auto playedFrames = [&]() -> long {
        std::remove(log.c_str());
        if (!Choose(ID_PLAY_STOP) || !QTest::qWaitFor([&]() { return PaneText(0) == "Stopped."; }, 5000))
            return -1;
        return std::atol(ReadFile(log).c_str());
    };
    const std::string midi = TALLISK_SOURCE_DIR "/examples/melody.mid";
    const std::string text = WriteFile("melody.c", ConvertWithTool(midi));
    ASSERT_TRUE(Start({text}));
    EXPECT_EQ(playedFrames(), 8 * 44100);
    ASSERT_TRUE(Import(midi));
    EXPECT_EQ(playedFrames(), 441 * 960);
    ::unsetenv("TALLISK_FAKE_AUDIO_LOG");
    ::unsetenv("TALLISK_AUDIO_MODULE");
}

namespace
{
// Play sounds the arrays Import Options names, and only those: one
// highlight, in Track1's entries; an array the text lacks plays nothing.
TEST_F(AppPlayRoll, PlaySoundsTheArraysImportOptionsName)
{
    ::setenv("TALLISK_AUDIO_MODULE", TALLISK_FAKE_AUDIO, 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Import(TALLISK_SOURCE_DIR "/examples/duet.mid"));
    const std::string text = Text();
    const std::size_t second = text.find("Track1[]={");
    ASSERT_NE(second, std::string::npos);
    theApp.WriteProfileString("Import Options", "tracks", "1");
    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    EXPECT_EQ(PaneText(0), "Playing. F5 or Esc stops.");
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !Edit()->Highlights().empty(); }, 5000));
    const auto ranges = Edit()->Highlights();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_GT(ranges[0].first, second) << "in Track1";
    Key(Qt::Key_Escape);
    theApp.WriteProfileString("Import Options", "tracks", "5");
    ASSERT_TRUE(Choose(ID_PLAY_STOP));
    EXPECT_EQ(PaneText(0), "Nothing to play: no array Track5 to play.");
    EXPECT_TRUE(Edit()->Highlights().empty());
    ::unsetenv("TALLISK_AUDIO_MODULE");
}

// The window as a user meets it after an import, with the report and the
// roll shown: its picture goes to $TALLISK_SCREENSHOT_DIR/tallisk-window.png
// when that is set (docs/tallisk.md shows it), else to the test's folder. The
// roll's lanes stand below the ruler, each with its name and key axis.
TEST_F(AppPlayRoll, TheWindowWithTheReportAndTheRollMakesItsScreenshot)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Import(TALLISK_SOURCE_DIR "/examples/duet.mid"));
    CPianoRoll* roll = ShowRoll();
    ASSERT_NE(roll, nullptr);
    ASSERT_TRUE(Choose(ID_VIEW_CONVERSION_REPORT));
    Window()->resize(1100, 760);
    ASSERT_TRUE(
        QTest::qWaitFor([roll]() { return roll->Data() != nullptr && roll->Data()->m_tracks.size() == 2; }, 3000));
    EXPECT_GT(roll->AxisKeys(0).size(), 0u);
    const QByteArray folder = qgetenv("TALLISK_SCREENSHOT_DIR");
    const QString path = (folder.isEmpty() ? QString::fromStdString(Dir()) : QString::fromLocal8Bit(folder)) +
                         QStringLiteral("/tallisk-window.png");
    QCoreApplication::processEvents();
    const QPixmap picture = Window()->grab();
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    EXPECT_GE(picture.width(), 1100);
}
} // namespace
