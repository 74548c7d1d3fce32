// The piano roll widget on its own: hit-testing, the wheel, and that a
// picture of millions of entries paints only what is in view.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "frame/qt/PianoRollPane.h"

namespace
{
// One track of `entries` entries a quarter beat apart and a note every four.
std::shared_ptr<CRollData> Picture(std::size_t entries)
{
    auto data = std::make_shared<CRollData>();
    CRollTrack track;
    track.m_name = "Track0";
    track.m_entryBeats.resize(entries);
    track.m_entryKeys.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        track.m_entryBeats[i] = static_cast<float>(i) * 0.25f;
        track.m_entryKeys[i] = static_cast<std::int8_t>(i % 5 == 4 ? 0 : 60 + i % 12);
    }
    // Kept, lost, cut short, and both, in turn.
    auto notes = std::make_shared<std::vector<CNoteLog::CNote>>();
    for (std::size_t i = 0; i + 4 <= entries; i += 4) {
        const std::size_t fate = i / 4 % 4;
        notes->push_back(
            {track.m_entryBeats[i], track.m_entryBeats[i] + 0.9f, track.m_entryKeys[i], fate % 2 == 0, fate >= 2});
    }
    track.m_notes = *notes;
    data->m_notes = notes;
    data->m_tracks.push_back(std::move(track));
    return data;
}

void Wheel(QWidget* widget, QPoint at, int notches, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
}

// Counts a widget's paints.
class CPaintCounter : public QObject
{
public:
    CPaintCounter(QWidget* widget, int& paints) : m_paints(paints) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++m_paints;
        return QObject::eventFilter(watched, e);
    }

private:
    int& m_paints;
};

double PaintMs(QWidget* widget)
{
    QElapsedTimer clock;
    clock.start();
    (void)widget->grab();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}
} // namespace

TEST(PianoRoll, ClicksFindTheEntryUnderThePointer)
{
    CPianoRoll roll;
    roll.resize(800, 300);
    roll.SetData(Picture(400));
    std::vector<CRollEntry> clicked;
    roll.SetClickHandler([&clicked](CRollEntry e) { clicked.push_back(e); });
    for (const std::size_t entry : {std::size_t{0}, std::size_t{7}, std::size_t{30}}) {
        EXPECT_EQ(roll.EntryAt(roll.EntryPoint({0, entry})), (CRollEntry{0, entry}));
        QTest::mouseClick(&roll, Qt::LeftButton, {}, roll.EntryPoint({0, entry}));
    }
    EXPECT_EQ(clicked.size(), 3u);
    // The header, and the space past the last lane, hold no entry.
    EXPECT_EQ(roll.EntryAt({100, 2}), std::nullopt);
    EXPECT_EQ(roll.EntryAt({100, CPianoRoll::kHeaderHeight + CPianoRoll::kLaneHeight + 5}), std::nullopt);
}

TEST(PianoRoll, TheWheelScrollsAndCtrlWheelZoomsAboutThePointer)
{
    CPianoRoll roll;
    roll.resize(800, 300);
    roll.SetData(Picture(4000));
    Wheel(&roll, {400, 100}, -2, Qt::NoModifier);
    EXPECT_GT(roll.LeftBeat(), 0);
    const double left = roll.LeftBeat();
    const double scale = roll.PixelsPerBeat();
    // The beats start right of the key axis.
    const double fromAxis = 400 - CPianoRoll::kKeyAxisWidth;
    const double underPointer = left + fromAxis / scale;
    Wheel(&roll, {400, 100}, 3, Qt::ControlModifier);
    EXPECT_GT(roll.PixelsPerBeat(), scale);
    EXPECT_NEAR(roll.LeftBeat() + fromAxis / roll.PixelsPerBeat(), underPointer, 1e-6);
    // Scrolled back past the start, it stops at beat 0.
    Wheel(&roll, {400, 100}, 200, Qt::NoModifier);
    EXPECT_EQ(roll.LeftBeat(), 0);
}

// The converter's worst case writes some 16.7 million entries in an array;
// four million are enough to show that a paint does not visit them all.
TEST(PianoRoll, MillionsOfEntriesPaintOnlyWhatIsInView)
{
    CPianoRoll roll;
    roll.resize(1000, 300);
    roll.SetData(Picture(4'000'000));
    const double atStart = PaintMs(&roll);
    for (int i = 0; i < 40; ++i)
        Wheel(&roll, {500, 100}, -3, Qt::ControlModifier); // all the way out
    const double zoomedOut = PaintMs(&roll);
    Wheel(&roll, {500, 100}, 40, Qt::ControlModifier);
    for (int i = 0; i < 20; ++i)
        Wheel(&roll, {500, 100}, -30, Qt::NoModifier);
    const double inTheMiddle = PaintMs(&roll);
    std::printf("piano roll paint, 4,000,000 entries: %.1f ms at the start, %.1f ms zoomed out, %.1f ms scrolled\n",
                atStart, zoomedOut, inTheMiddle);
    // A paint of every entry takes seconds; one of the view, milliseconds.
    EXPECT_LT(atStart, 250);
    EXPECT_LT(zoomedOut, 250);
    EXPECT_LT(inTheMiddle, 250);
}

// The header keeps the legend on a row of its own, so the ruler keeps its
// labels at any width; the key axis names the C keys (C4 is 60); the scroll
// bars move the view and follow it.
TEST(PianoRoll, TheAxesStayInViewAndTheBarsMoveTheView)
{
    const struct
    {
        int key;
        const char* name;
    } names[] = {{60, "C4"}, {61, "C#4"}, {69, "A4"}, {0, "C-1"}, {127, "G9"}, {72, "C5"}};
    for (const auto& n : names)
        EXPECT_EQ(CPianoRoll::NoteName(n.key).toStdString(), n.name) << n.key;

    for (const int width : {500, 800, 1600}) {
        SCOPED_TRACE(width);
        CPianoRoll roll;
        roll.resize(width, 300);
        roll.SetData(Picture(4000));
        // Past beat 10 as well as at the start, several labels, all right of the axis.
        for (const int notches : {0, -6}) {
            Wheel(&roll, {width / 2, 100}, notches, Qt::NoModifier);
            const auto labels = roll.RulerLabels();
            EXPECT_GE(labels.size(), static_cast<std::size_t>(width / 200)) << "at beat " << roll.LeftBeat();
            for (const auto& [x, text] : labels)
                EXPECT_GE(x, CPianoRoll::kKeyAxisWidth) << text.toStdString();
        }
        EXPECT_GT(CPianoRoll::kHeaderHeight, CPianoRoll::kLegendHeight) << "the ruler has a row below the legend";
    }

    CPianoRoll roll;
    roll.resize(800, 300);
    roll.SetData(Picture(4000));
    // The picture's keys run 0 (its notes on rests) to 71: the axis names
    // every C between, rising, C4 among them.
    const std::vector<int> axis = roll.AxisKeys(0);
    EXPECT_EQ(axis, (std::vector<int>{0, 12, 24, 36, 48, 60}));
    QScrollBar* beats = roll.HorizontalBar();
    ASSERT_NE(beats, nullptr);
    EXPECT_GT(beats->maximum(), 0);
    beats->setValue(beats->maximum() / 2);
    EXPECT_GT(roll.LeftBeat(), 100);
    const double middle = roll.LeftBeat();
    Wheel(&roll, {400, 100}, 2, Qt::NoModifier);
    EXPECT_LT(roll.LeftBeat(), middle);
    EXPECT_LT(beats->value(), beats->maximum() / 2) << "the bar follows the wheel";
    EXPECT_EQ(roll.VerticalBar()->maximum(), 0) << "one lane fits";
}

// A picture that draws as the shown one (the reading of a text typed in
// outside its arrays) repaints nothing; any difference repaints.
TEST(PianoRoll, OnlyAPictureThatDrawsOtherwiseRepaints)
{
    const std::shared_ptr<const CRollData> shown = Picture(400);
    const struct
    {
        const char* name;
        std::function<void(CRollData&)> change;
        bool repaints;
    } cases[] = {
        {"the same, read again", [](CRollData&) {}, false},
        {"an entry's key", [](CRollData& d) { d.m_tracks[0].m_entryKeys[7] = 90; }, true},
        {"an entry's beat", [](CRollData& d) { d.m_tracks[0].m_entryBeats.back() += 1; }, true},
        {"an entry more",
         [](CRollData& d) { d.m_tracks[0].m_entryKeys.push_back(60), d.m_tracks[0].m_entryBeats.push_back(1000); },
         true},
        {"a track's name", [](CRollData& d) { d.m_tracks[0].m_name = "Track9"; }, true},
        {"a note fewer", [](CRollData& d) { d.m_tracks[0].m_notes = d.m_tracks[0].m_notes.first(3); }, true},
        {"a track more", [](CRollData& d) { d.m_tracks.push_back(d.m_tracks[0]); }, true},
        {"no tracks", [](CRollData& d) { d.m_tracks.clear(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPianoRoll roll;
        roll.resize(600, 300);
        roll.SetData(shown);
        roll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&roll));
        int paints = 0;
        CPaintCounter counter(&roll, paints);
        auto next = std::make_shared<CRollData>(*Picture(400)); // equal, not the same objects
        c.change(*next);
        EXPECT_EQ(next->DrawsAs(*shown), !c.repaints);
        roll.SetData(next);
        QTest::qWait(50);
        EXPECT_EQ(paints > 0, c.repaints);
        EXPECT_EQ(roll.Data(), next.get()) << "the new picture is kept either way";
    }
}
