/*
 * Draws the piano roll in a Qt widget and handles its scrolling, zooming and clicks. The view is a
 * left beat, a top pixel and a scale in pixels per beat; whatever changes them calls ClampView,
 * which brings them into range and sets the scroll bars to match, and then asks for a repaint.
 * SetData measures each track's key range and longest note once, and the painting code leans on
 * these to place keys and to find the first note in view. A small adapter at the end makes the
 * widget the window of the framework's pane.
 */
#include "frame/qt/PianoRollPane.h"

#include "framework/qt/QtBackend.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{
// At the smallest scale a pixel covers 100 beats; at the largest a quarter of a beat is 200 pixels
// wide.
constexpr double kMinPixelsPerBeat = 0.01;
constexpr double kMaxPixelsPerBeat = 800;
constexpr float kStep = 0.25f;
constexpr int kBarSteps =
    100000; // the beat scroll bar's steps from the start to the end // the entry after an array's last, when its beat is not known

const QColor kInk(0x20, 0x30, 0x60);
const QColor kEntryInk(0x30, 0x70, 0x30);
const QColor kCurrent(0xE0, 0x90, 0x00);

// The first index whose beat is not below beat.
std::size_t FirstAtOrAfter(const std::vector<float>& beats, double beat)
{
    return static_cast<std::size_t>(std::lower_bound(beats.begin(), beats.end(), static_cast<float>(beat)) -
                                    beats.begin());
}

// An entry lasts until the next one starts, and the last one lasts kStep: beats 0 and 0.5 end at
// 0.5 and 0.75. The index must be a valid one.
float EntryEnd(const CRollTrack& track, std::size_t i)
{
    return i + 1 < track.m_entryBeats.size() ? track.m_entryBeats[i + 1] : track.m_entryBeats[i] + kStep;
}
} // namespace

CPianoRoll::CPianoRoll(QWidget* parent)
    : QWidget(parent), m_hBar(new QScrollBar(Qt::Horizontal, this)), m_vBar(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("pianoRoll"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(kHeaderHeight + kLaneHeight / 2);
    m_hBar->setObjectName(QStringLiteral("rollBeats"));
    m_vBar->setObjectName(QStringLiteral("rollLanes"));
    m_hBar->setRange(0, 0);
    m_vBar->setRange(0, 0);
    connect(m_hBar, &QScrollBar::valueChanged, this, [this](int value) {
        // SyncBars is setting the bar itself. Taking its value back would replace the exact left
        // beat by one rounded to a bar step, and would enter ClampView again from within.
        if (m_syncing)
            return;
        // The bar counts in fractions of the furthest left beat: value 50000 of 100000 with a
        // furthest beat of 200 gives beat 100.
        m_leftBeat = MostLeftBeat() * value / kBarSteps;
        ClampView();
        update();
    });
    connect(m_vBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_syncing)
            return;
        m_topPixel = value;
        ClampView();
        update();
    });
}

QString CPianoRoll::NoteName(int key)
{
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Key 60 gives "C4" and 61 gives "C#4". The doubled remainder keeps the index within 0 to 11
    // for a negative key too.
    return QString::fromLatin1(kNames[((key % 12) + 12) % 12]) + QString::number(key / 12 - 1);
}

QRect CPianoRoll::ViewArea() const
{
    // What is left beside the key axis, the header and both scroll bars. At least one pixel each
    // way, so a tiny widget never yields an empty or negative area.
    return QRect(kKeyAxisWidth, kHeaderHeight, std::max(1, width() - kKeyAxisWidth - m_vBar->sizeHint().width()),
                 std::max(1, height() - kHeaderHeight - m_hBar->sizeHint().height()));
}

void CPianoRoll::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int barWidth = m_vBar->sizeHint().width();
    const int barHeight = m_hBar->sizeHint().height();
    m_hBar->setGeometry(kKeyAxisWidth, height() - barHeight, std::max(0, width() - kKeyAxisWidth - barWidth),
                        barHeight);
    m_vBar->setGeometry(width() - barWidth, kHeaderHeight, barWidth, std::max(0, height() - kHeaderHeight - barHeight));
    // The size of the view decides how far it may scroll, so a resize can push the old position
    // out of range.
    ClampView();
}

void CPianoRoll::SetData(std::shared_ptr<const CRollData> picture)
{
    // A new reading of a text whose arrays stayed as they were (a comment
    // typed in): nothing to measure or repaint.
    if (m_data != nullptr && picture != nullptr && m_data->DrawsAs(*picture)) {
        // The new picture is still taken, which lets go of the old one and the log it holds. The
        // measured key ranges and note lengths stay valid, as the tracks are equal.
        m_data = std::move(picture);
        return;
    }
    m_data = std::move(picture);
    m_keys.clear();
    m_longestNote.clear();
    if (m_data != nullptr)
        for (const CRollTrack& track : m_data->m_tracks) {
            // Starts inside out, so that the first key found sets both ends. If it is still inside
            // out after both loops, the track has no key at all and takes the default range.
            CKeyRange range{127, 0};
            float longest = 0;
            for (const CNoteLog::CNote& note : track.m_notes) {
                range.m_low = std::min(range.m_low, note.m_key);
                range.m_high = std::max(range.m_high, note.m_key);
                longest = std::max(longest, note.m_end - note.m_start);
            }
            for (const std::int8_t key : track.m_entryKeys)
                if (key > 0) {
                    range.m_low = std::min<int>(range.m_low, key);
                    range.m_high = std::max<int>(range.m_high, key);
                }
            if (range.m_low > range.m_high)
                range = CKeyRange{};
            // An octave at least, so that a few keys do not fill the lane.
            while (range.m_high - range.m_low < 12)
                range.m_high < 127 ? ++range.m_high : --range.m_low;
            // Keys 60 to 64 have become 60 to 72 here. Keys 120 to 124 have become 115 to 127: the
            // range grows upwards to 127 and then downwards. m_keys and m_longestNote gain one
            // element per track and are indexed like m_tracks.
            m_keys.push_back(range);
            m_longestNote.push_back(longest);
        }
    // A mark on a track that is gone is dropped. An entry index past the end of its track may
    // stay, since scrolling and painting check it themselves.
    if (m_current && (m_data == nullptr || m_current->m_track >= m_data->m_tracks.size()))
        m_current.reset();
    ClampView();
    update();
}

void CPianoRoll::SetCurrent(std::optional<CRollEntry> entry)
{
    if (entry == m_current)
        return;
    m_current = entry;
    if (entry)
        ScrollToEntry(*entry);
    update();
}

void CPianoRoll::SetPlaying(std::optional<std::size_t> entry)
{
    if (entry == m_playing)
        return;
    m_playing = entry;
    // Follow the sound: page on once it leaves the view.
    if (entry && m_data != nullptr && !m_data->m_tracks.empty()) {
        // The first track long enough to have this entry decides, as all lanes share one left
        // beat.
        for (const CRollTrack& track : m_data->m_tracks)
            if (*entry < track.m_entryBeats.size()) {
                const double x = XOf(track.m_entryBeats[*entry]);
                // Pages as soon as the entry starts within 20 pixels of the right edge, and puts
                // it 20 pixels in from the left: at 40 pixels per beat, an entry at beat 30 sets
                // the left beat to 29.5.
                if (x < kKeyAxisWidth || x > ViewArea().right() - 20) {
                    m_leftBeat = track.m_entryBeats[*entry] - 20 / m_pixelsPerBeat;
                    ClampView();
                }
                break;
            }
    }
    update();
}

double CPianoRoll::EndBeat() const
{
    double end = 0;
    if (m_data != nullptr)
        for (const CRollTrack& track : m_data->m_tracks) {
            if (!track.m_entryBeats.empty())
                end = std::max<double>(end, EntryEnd(track, track.m_entryBeats.size() - 1));
            // Notes are sorted by start, so the last one need not be the last to end. The final 64
            // are looked at: of 100 notes, indexes 99 down to 36. This keeps the cost small, as
            // the view is clamped at every scroll.
            for (std::size_t i = track.m_notes.size(); i > 0 && i + 64 > track.m_notes.size(); --i)
                end = std::max<double>(end, track.m_notes[i - 1].m_end);
        }
    return end;
}

double CPianoRoll::MostLeftBeat() const
{
    // Lets the end of the roll scroll as far as the middle of the view. With the end at beat 100
    // and a view 800 pixels wide at 40 pixels per beat, 20 beats fit and the furthest left beat is
    // 90. A roll shorter than half the view does not scroll.
    return std::max(0.0, EndBeat() - ViewArea().width() / m_pixelsPerBeat * 0.5);
}

// To be called after each change of the picture, the size, the scale or the position: the limits
// depend on all of these, and the scroll bars are brought up to date here as well.
void CPianoRoll::ClampView()
{
    m_leftBeat = std::clamp(m_leftBeat, 0.0, MostLeftBeat());
    const int lanes = m_data != nullptr ? static_cast<int>(m_data->m_tracks.size()) : 0;
    m_topPixel = std::clamp(m_topPixel, 0, std::max(0, lanes * kLaneHeight - ViewArea().height()));
    SyncBars();
}

void CPianoRoll::SyncBars()
{
    // Setting a bar's range or value can emit valueChanged, whose handlers return at once while
    // this is set.
    m_syncing = true;
    // Beats in steps of the bar's own, as many as a long roll needs no more.
    const double most = MostLeftBeat();
    const double view = ViewArea().width() / m_pixelsPerBeat;
    m_hBar->setRange(0, most > 0 ? kBarSteps : 0);
    // The page step is the view's share of the scrolling range, at most the whole bar: 20 beats in
    // view and a furthest left beat of 90 give 22222 of 100000 steps.
    m_hBar->setPageStep(most > 0 ? std::max(1, static_cast<int>(std::min(1.0, view / most) * kBarSteps)) : 1);
    m_hBar->setSingleStep(std::max(1, m_hBar->pageStep() / 8));
    m_hBar->setValue(most > 0 ? static_cast<int>(std::lround(m_leftBeat / most * kBarSteps)) : 0);
    const int lanes = m_data != nullptr ? static_cast<int>(m_data->m_tracks.size()) : 0;
    m_vBar->setRange(0, std::max(0, lanes * kLaneHeight - ViewArea().height()));
    m_vBar->setPageStep(ViewArea().height());
    m_vBar->setSingleStep(kLaneHeight / 4);
    m_vBar->setValue(m_topPixel);
    m_syncing = false;
}

void CPianoRoll::ScrollToEntry(CRollEntry entry)
{
    if (m_data == nullptr || entry.m_track >= m_data->m_tracks.size())
        return;
    const CRollTrack& track = m_data->m_tracks[entry.m_track];
    if (entry.m_entry >= track.m_entryBeats.size())
        return;
    const QRect area = ViewArea();
    const double x = XOf(track.m_entryBeats[entry.m_entry]);
    // An entry already in view moves nothing, so the picture stays still while the caret walks
    // within it. Otherwise the entry lands a third of the way in: with a 600 pixel view at 40
    // pixels per beat, the left beat is 5 beats before it.
    if (x < area.left() || x > area.right() - 10)
        m_leftBeat = track.m_entryBeats[entry.m_entry] - area.width() / m_pixelsPerBeat / 3;
    // A lane that does not fit wholly into view is brought to the top, as far as ClampView allows.
    const int top = LaneTop(entry.m_track);
    if (top < kHeaderHeight || top + kLaneHeight > area.bottom())
        m_topPixel = static_cast<int>(entry.m_track) * kLaneHeight;
    ClampView();
}

std::optional<CRollEntry> CPianoRoll::EntryAt(QPoint point) const
{
    if (m_data == nullptr || !ViewArea().contains(point))
        return std::nullopt;
    const int lane = (point.y() - kHeaderHeight + m_topPixel) / kLaneHeight;
    if (lane < 0 || static_cast<std::size_t>(lane) >= m_data->m_tracks.size())
        return std::nullopt;
    const CRollTrack& track = m_data->m_tracks[static_cast<std::size_t>(lane)];
    const double beat = BeatOf(point.x() + 0.5);
    // The entry whose span holds the beat: the last that starts at or before it.
    std::size_t i = FirstAtOrAfter(track.m_entryBeats, beat);
    // With entries at 0, 0.5 and 1, beat 0.7 finds index 2 and steps back to 1, while beat 0.5
    // finds index 1 and stays. A beat before the first entry belongs to none.
    if (i == track.m_entryBeats.size() || track.m_entryBeats[i] > beat) {
        if (i == 0)
            return std::nullopt;
        --i;
    }
    // Turns away clicks past the end of the last entry; an earlier entry ends where the next
    // begins.
    if (beat >= EntryEnd(track, i))
        return std::nullopt;
    return CRollEntry{static_cast<std::size_t>(lane), i};
}

// The horizontal middle of an entry, at the foot of its lane. Needs a picture; a track or entry
// index outside it throws std::out_of_range.
QPoint CPianoRoll::EntryPoint(CRollEntry entry) const
{
    const CRollTrack& track = m_data->m_tracks.at(entry.m_track);
    const double middle = (track.m_entryBeats.at(entry.m_entry) + EntryEnd(track, entry.m_entry)) / 2;
    return {static_cast<int>(std::floor(XOf(middle))), LaneTop(entry.m_track) + kLaneHeight - kEntryBarHeight / 2 - 2};
}

void CPianoRoll::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setClipRegion(e->region());
    const QRect area = ViewArea();
    // The beats of the region to repaint, a pixel wider on each side, so a small repaint walks
    // through few notes and entries.
    const double firstBeat = BeatOf(std::max(area.left(), e->rect().left()) - 1);
    const double lastBeat = BeatOf(std::min(area.right(), e->rect().right()) + 1);

    if (m_data == nullptr || m_data->m_tracks.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, tr("No arrays to show: import a MIDI file or open converted text."));
        return;
    }
    for (std::size_t t = 0; t < m_data->m_tracks.size(); ++t) {
        const int top = LaneTop(t);
        if (top + kLaneHeight < kHeaderHeight || top > area.bottom())
            continue;
        p.save();
        // Limits the lane to its visible part, so that a lane scrolled halfway out paints neither
        // over the header nor below the view.
        p.setClipRect(QRect(0, std::max(top, kHeaderHeight), area.right() + 1,
                            std::min(kLaneHeight, area.bottom() + 1 - std::max(top, kHeaderHeight))),
                      Qt::IntersectClip);
        PaintLane(p, t, firstBeat, lastBeat);
        p.restore();
    }
    PaintHeader(p, firstBeat, lastBeat);
}

std::vector<std::pair<int, QString>> CPianoRoll::RulerLabels() const
{
    std::vector<std::pair<int, QString>> labels;
    const QRect area = ViewArea();
    // Labels need 60 pixels of room, and their distance doubles from 1 beat until it has that. At
    // 20 pixels per beat the gap must be 3 beats, so labels stand 4 beats or 80 pixels apart.
    const double minGap = 60 / m_pixelsPerBeat;
    double every = 1;
    while (every < minGap)
        every *= 2;
    const double first = BeatOf(area.left());
    const double last = BeatOf(area.right());
    // Starts at the first multiple within the view: with a left edge at beat 5 and a label every 4
    // beats, that is beat 8. Labels thus stay on the same beats while scrolling.
    for (double beat = std::max(0.0, std::ceil(first / every) * every); beat <= last; beat += every)
        labels.emplace_back(static_cast<int>(XOf(beat)), QString::number(beat));
    return labels;
}

// The legend's row along the top, then the ruler's row below it, each
// clear of the other; the corner over the key axis names both.
void CPianoRoll::PaintHeader(QPainter& p, double, double)
{
    const QColor window = palette().color(QPalette::Window);
    p.fillRect(0, 0, width(), kHeaderHeight, window);
    p.setPen(palette().color(QPalette::WindowText));
    const QString legend = tr("filled: kept   hollow: lost to the grid   hatched: cut short   bars: entries");
    p.drawText(QRect(4, 0, width() - 8, kLegendHeight), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(legend, Qt::ElideRight, width() - 8));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawLine(0, kLegendHeight, width(), kLegendHeight);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(2, kLegendHeight, kKeyAxisWidth - 4, kRulerHeight), Qt::AlignLeft | Qt::AlignVCenter, tr("beat"));
    p.save();
    // Keeps the text of a label near the right edge out of the scroll bar's column.
    p.setClipRect(QRect(kKeyAxisWidth, kLegendHeight, ViewArea().width(), kRulerHeight), Qt::IntersectClip);
    for (const auto& [x, text] : RulerLabels()) {
        p.drawLine(x, kHeaderHeight - 5, x, kHeaderHeight);
        p.drawText(x + 2, kHeaderHeight - 5, text);
    }
    p.restore();
}

std::vector<int> CPianoRoll::AxisKeys(std::size_t track) const
{
    std::vector<int> keys;
    if (track >= m_keys.size())
        return keys;
    // Multiples of 12 are the C keys. SetData makes each range span at least 12, so a lane has at
    // least one of them to name.
    for (int key = m_keys[track].m_low; key <= m_keys[track].m_high; ++key)
        if (key % 12 == 0)
            keys.push_back(key);
    return keys;
}

void CPianoRoll::PaintLane(QPainter& p, std::size_t t, double firstBeat, double lastBeat)
{
    const CKeyRange keys = m_keys[t];
    const int top = LaneTop(t);
    const int notesTop = top + 16;
    const int notesHeight = kLaneHeight - kEntryBarHeight - 22;
    // Both ends of the range count: keys 60 to 72 share the height among 13 rows.
    const double keyHeight = static_cast<double>(notesHeight) / (keys.m_high - keys.m_low + 1);

    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawLine(0, top + kLaneHeight - 1, width(), top + kLaneHeight - 1);
    PaintKeyAxis(p, t, notesTop, keyHeight);
    p.save();
    // From here on nothing may reach into the key axis, which is already painted. The order
    // matters: entries lie over notes, and the marks over both.
    p.setClipRect(QRect(kKeyAxisWidth, top, ViewArea().width(), kLaneHeight), Qt::IntersectClip);
    PaintNotes(p, t, firstBeat, lastBeat, notesTop, keyHeight);
    PaintEntries(p, t, firstBeat, lastBeat, notesTop, keyHeight);
    PaintMarks(p, t, notesTop);
    p.restore();
    // The lane's name over its top left corner, on the background.
    const QString name = QString::fromStdString(m_data->m_tracks[t].m_name);
    const int nameWidth = p.fontMetrics().horizontalAdvance(name) + 6;
    p.fillRect(kKeyAxisWidth + 1, top + 1, nameWidth, 14, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    p.drawText(kKeyAxisWidth + 4, top + 13, name);
}

// The key axis: a line and the name at each C key of the lane.
void CPianoRoll::PaintKeyAxis(QPainter& p, std::size_t t, int notesTop, double keyHeight)
{
    const int top = LaneTop(t);
    p.fillRect(0, top, kKeyAxisWidth, kLaneHeight, palette().color(QPalette::AlternateBase));
    p.setPen(palette().color(QPalette::Text));
    for (const int key : AxisKeys(t)) {
        // The highest key is the top row. With a top key of 72 and rows 5 pixels high, key 60 has
        // its middle 62.5 pixels below notesTop. Notes and entries use the same sum, so all three
        // line up.
        const double y = notesTop + (m_keys[t].m_high - key) * keyHeight + keyHeight / 2;
        p.drawLine(QPointF(kKeyAxisWidth - 4, y), QPointF(kKeyAxisWidth, y));
        p.drawText(QRectF(2, y - 7, kKeyAxisWidth - 7, 14), Qt::AlignRight | Qt::AlignVCenter, NoteName(key));
    }
}

// Notes: from the first that may still sound at firstBeat. Where many fall
// on one pixel column only the first of each column is drawn.
void CPianoRoll::PaintNotes(QPainter& p, std::size_t t, double firstBeat, double lastBeat, int notesTop,
                            double keyHeight)
{
    const auto& notes = m_data->m_tracks[t].m_notes;
    const int high = m_keys[t].m_high;
    const auto before = [](const CNoteLog::CNote& n, double beat) { return n.m_start < beat; };
    // No note that starts more than the longest length before firstBeat can still sound there.
    // With firstBeat 40 and a longest note of 8 beats the search starts at 32, and a note from 33
    // to 35 is then passed over by its end. Needs the notes sorted by start.
    const auto begin = std::lower_bound(notes.begin(), notes.end(), firstBeat - m_longestNote[t], before);
    for (auto it = begin; it != notes.end() && it->m_start <= lastBeat;) {
        const double x0 = XOf(it->m_start);
        const double x1 = std::max(XOf(it->m_end), x0 + 2);
        // Steps on before anything else, so the loop moves forward whichever way this turn ends.
        // For a narrow note at x 10.4, the skip below goes on to the first note that starts at
        // pixel 11 or later.
        const auto note = it++;
        if (note->m_end < firstBeat)
            continue;
        // Notes narrower than a pixel: the rest that start in this column are skipped.
        if (x1 - x0 <= 2)
            it = std::max(it, std::lower_bound(it, notes.end(), BeatOf(std::floor(x0) + 1), before));
        const QRectF box(x0, notesTop + (high - note->m_key) * keyHeight, x1 - x0, std::max(2.0, keyHeight));
        const bool lost = !note->m_heard;
        p.setPen(QPen(kInk, 1, lost ? Qt::DashLine : Qt::SolidLine));
        // The hatching wins over the hollow fill: a note that is both cut short and lost is
        // hatched, with a dashed outline.
        if (note->m_cutShort)
            p.setBrush(QBrush(kInk, Qt::BDiagPattern));
        else
            p.setBrush(lost ? QBrush(Qt::NoBrush) : QBrush(kInk));
        p.drawRect(box);
    }
}

// Entries along the foot: a bar per entry with its key's height in the lane
// above it as a thin line; rests are gaps.
void CPianoRoll::PaintEntries(QPainter& p, std::size_t t, double firstBeat, double lastBeat, int notesTop,
                              double keyHeight)
{
    const CRollTrack& track = m_data->m_tracks[t];
    const int barTop = LaneTop(t) + kLaneHeight - kEntryBarHeight - 4;
    std::size_t i = FirstAtOrAfter(track.m_entryBeats, firstBeat);
    // The entry before the first one found may reach into the region, so it is drawn too.
    if (i > 0)
        --i;
    const std::size_t count = track.m_entryBeats.size();
    p.setPen(Qt::NoPen);
    p.setBrush(kEntryInk);
    while (i < count && track.m_entryBeats[i] <= lastBeat) {
        const double x0 = XOf(track.m_entryBeats[i]);
        const double x1 = XOf(EntryEnd(track, i));
        if (const std::int8_t key = track.m_entryKeys[i]; key > 0) {
            // Bars wider than 3 pixels give up one as a gap to the next: 10 pixels are drawn as 9.
            // Narrower ones keep their width, and none is thinner than a pixel.
            p.drawRect(QRectF(x0, barTop, std::max(1.0, x1 - x0 - (x1 - x0 > 3 ? 1 : 0)), kEntryBarHeight));
            const double y = notesTop + (m_keys[t].m_high - key) * keyHeight + keyHeight / 2 - 1;
            p.drawRect(QRectF(x0, y, std::max(1.0, x1 - x0), 2));
        }
        // Dense entries: step to the next pixel column.
        if (x1 - x0 < 1)
            i = std::max(i + 1, FirstAtOrAfter(track.m_entryBeats, BeatOf(std::floor(x0) + 1)));
        else
            ++i;
    }
}

void CPianoRoll::PaintMarks(QPainter& p, std::size_t t, int notesTop)
{
    const CRollTrack& track = m_data->m_tracks[t];
    const int barTop = LaneTop(t) + kLaneHeight - kEntryBarHeight - 4;
    // The playing index is one for all tracks, so a shorter track may not have it and then shows
    // no mark. The frame is at least 3 pixels wide before its margin, so that it can be seen at a
    // small scale.
    const auto mark = [&](std::size_t entry, const QColor& colour, int penWidth) {
        if (entry >= track.m_entryBeats.size())
            return;
        const double x0 = XOf(track.m_entryBeats[entry]);
        const double x1 = std::max(XOf(EntryEnd(track, entry)), x0 + 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, penWidth));
        p.drawRect(QRectF(x0 - 1, notesTop - 2, x1 - x0 + 2, barTop + kEntryBarHeight - notesTop + 4));
    };
    // The current entry's frame comes second, so it lies on top when both fall on the same entry.
    if (m_playing)
        mark(*m_playing, kCurrent, 2);
    if (m_current && m_current->m_track == t)
        mark(m_current->m_entry, palette().color(QPalette::Highlight), 3);
}

void CPianoRoll::wheelEvent(QWheelEvent* e)
{
    const QPoint steps = e->angleDelta();
    // Qt reports 120 for one notch of a common wheel; finer devices give fractions. The sideways
    // angle counts when there is no upright one.
    const double notches = (steps.y() != 0 ? steps.y() : steps.x()) / 120.0;
    if (e->modifiers() & Qt::ControlModifier) {
        const double x = e->position().x();
        // Zooming keeps the beat under the pointer in place, so it is read before the scale
        // changes. With the pointer 200 pixels right of the axis, left beat 10 and scale 40, that
        // is beat 15; one notch makes the scale 50, and the left beat becomes 15 - 4 = 11.
        // ClampView may still shift the view near either end.
        const double beat = BeatOf(x);
        m_pixelsPerBeat = std::clamp(m_pixelsPerBeat * std::pow(1.25, notches), kMinPixelsPerBeat, kMaxPixelsPerBeat);
        m_leftBeat = beat - (x - kKeyAxisWidth) / m_pixelsPerBeat;
    } else if (e->modifiers() & Qt::ShiftModifier)
        m_topPixel -= static_cast<int>(notches * kLaneHeight / 2);
    else
        m_leftBeat -= notches * ViewArea().width() / 8 / m_pixelsPerBeat;
    ClampView();
    update();
    e->accept();
}

void CPianoRoll::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    if (const auto entry = EntryAt(e->position().toPoint()); entry && m_onClick)
        m_onClick(*entry);
    e->accept();
}

namespace
{
// The pane's window as the framework sees it. It passes each call of CRollPeer on to the widget,
// and does nothing once the widget is gone.
class CQtRollPane : public CQtPane, public CRollPeer
{
public:
    explicit CQtRollPane(CPaneDock* dock) : CQtPane(dock)
    {
        // The dock is the widget's parent and deletes it, so this class never does.
        auto* roll = new CPianoRoll(dock);
        dock->setWidget(roll);
        m_roll = roll;
    }
    void SetRollClickHandler(std::function<void(CRollEntry)> handler) override
    {
        if (CPianoRoll* roll = m_roll.data())
            roll->SetClickHandler(std::move(handler));
    }
    void SetRollData(std::shared_ptr<const CRollData> picture) override
    {
        if (CPianoRoll* roll = m_roll.data())
            roll->SetData(std::move(picture));
    }
    void SetRollCurrent(std::optional<CRollEntry> entry) override
    {
        if (CPianoRoll* roll = m_roll.data())
            roll->SetCurrent(entry);
    }
    void SetRollPlaying(std::optional<std::size_t> entry) override
    {
        if (CPianoRoll* roll = m_roll.data())
            roll->SetPlaying(entry);
    }

private:
    // Becomes null by itself when the dock deletes the widget, which can happen while this object
    // still exists.
    QPointer<CPianoRoll> m_roll;
};
} // namespace

void RegisterPianoRollPane(CQtBackend& backend)
{
    // The kind must be the one InitRoll puts into the pane's options. The object made here is also
    // a CRollPeer, which is what the pane's dynamic_cast looks for.
    backend.RegisterPaneKind(std::string(kPianoRollPaneKind), [](CPaneDock* dock, const CPaneOptions&, CPaneEvents&) {
        return std::make_unique<CQtRollPane>(dock);
    });
}
