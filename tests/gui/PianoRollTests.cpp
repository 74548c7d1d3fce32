// The piano roll widget on its own: hit-testing, the wheel, and that a
// picture of millions of entries paints only what is in view.
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>

#include "frame/qt/PianoRollPane.h"

namespace
{
// One track of `entries` entries a quarter beat apart and a note every four.
std::shared_ptr<CRollData> Picture(std::size_t entries)
{
    auto data = std::make_shared<CRollData>();
    CRollTrack track;
    track.name = "Track0";
    track.entryBeats.resize(entries);
    track.entryKeys.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        track.entryBeats[i] = static_cast<float>(i) * 0.25f;
        track.entryKeys[i] = static_cast<std::int8_t>(i % 5 == 4 ? 0 : 60 + i % 12);
    }
    // Kept, lost, cut short, and both, in turn.
    auto notes = std::make_shared<std::vector<CNoteLog::CNote>>();
    for (std::size_t i = 0; i + 4 <= entries; i += 4) {
        const std::size_t fate = i / 4 % 4;
        notes->push_back(
            {track.entryBeats[i], track.entryBeats[i] + 0.9f, track.entryKeys[i], fate % 2 == 0, fate >= 2});
    }
    track.notes = *notes;
    data->notes = notes;
    data->tracks.push_back(std::move(track));
    return data;
}

void Wheel(QWidget* widget, QPoint at, int notches, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
}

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
    const double underPointer = left + 400 / scale;
    Wheel(&roll, {400, 100}, 3, Qt::ControlModifier);
    EXPECT_GT(roll.PixelsPerBeat(), scale);
    EXPECT_NEAR(roll.LeftBeat() + 400 / roll.PixelsPerBeat(), underPointer, 1e-6);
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
