#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "frame/PianoRoll.h"
#include "framework/qt/PaneDock.h"

class CQtBackend;
class QScrollBar;

// The piano roll: per track a lane of notes (by key) over the entries of its
// array, all on one beat axis running right. Kept notes are filled, notes
// lost to the grid hollow with a dashed edge, cut-short notes hatched (and
// both: hollow, dashed and hatched); entries are the bars along each lane's
// foot, rests left empty. Along the top a row of its own says what the
// shapes mean, and below it the beat ruler; down the left edge each lane's
// key axis names its C keys (C4 is key 60); each lane's name stands at its
// top left. Scroll bars move along the beats and through the lanes; the
// wheel scrolls, Shift+wheel scrolls the lanes, Ctrl+wheel zooms about the
// pointer. Only what is in view is drawn: notes and entries are found by
// binary search on their beats.
class CPianoRoll : public QWidget
{
public:
    explicit CPianoRoll(QWidget* parent = nullptr);

    void SetData(std::shared_ptr<const CRollData> picture);
    void SetCurrent(std::optional<CRollEntry> entry);
    void SetPlaying(std::optional<std::size_t> entry);
    void SetClickHandler(std::function<void(CRollEntry)> handler) { m_onClick = std::move(handler); }
    const CRollData* Data() const { return m_data.get(); }
    std::optional<CRollEntry> Current() const { return m_current; }
    std::optional<std::size_t> Playing() const { return m_playing; }

    // The view: pixels per beat, the beat at the left edge, the first lane's top.
    double PixelsPerBeat() const { return m_pixelsPerBeat; }
    double LeftBeat() const { return m_leftBeat; }
    // The entry under a point of the widget, if any.
    std::optional<CRollEntry> EntryAt(QPoint point) const;
    // Where an entry is drawn (its bar's centre), for tests.
    QPoint EntryPoint(CRollEntry entry) const;

    static constexpr int kLaneHeight = 140;
    static constexpr int kEntryBarHeight = 18;
    static constexpr int kLegendHeight = 18; // the legend's row
    static constexpr int kRulerHeight = 18;  // the beat ruler's, below it
    static constexpr int kHeaderHeight = kLegendHeight + kRulerHeight;
    static constexpr int kKeyAxisWidth = 40;

    // A key's name, C4 for 60: C-1 to G9.
    static QString NoteName(int key);
    // The ruler's labels in view: where each stands and what it says.
    std::vector<std::pair<int, QString>> RulerLabels() const;
    // The keys the axis of a lane names: its C keys, low to high.
    std::vector<int> AxisKeys(std::size_t track) const;
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    QSize sizeHint() const override { return {600, kHeaderHeight + 2 * kLaneHeight}; }

private:
    struct CKeyRange
    {
        int m_low = 60, m_high = 72;
    };
    double XOf(double beat) const { return kKeyAxisWidth + (beat - m_leftBeat) * m_pixelsPerBeat; }
    double BeatOf(double x) const { return m_leftBeat + (x - kKeyAxisWidth) / m_pixelsPerBeat; }
    int LaneTop(std::size_t track) const { return kHeaderHeight + static_cast<int>(track) * kLaneHeight - m_topPixel; }
    // The area of the lanes' notes and entries, right of the key axis and
    // clear of the header and the scroll bars.
    QRect ViewArea() const;
    double EndBeat() const;
    double MostLeftBeat() const;
    void ClampView();
    void SyncBars();
    void ScrollToEntry(CRollEntry entry);
    void PaintHeader(QPainter& p, double firstBeat, double lastBeat);
    void PaintLane(QPainter& p, std::size_t track, double firstBeat, double lastBeat);
    void PaintKeyAxis(QPainter& p, std::size_t track, int notesTop, double keyHeight);
    void PaintNotes(QPainter& p, std::size_t track, double firstBeat, double lastBeat, int notesTop, double keyHeight);
    void PaintEntries(QPainter& p, std::size_t track, double firstBeat, double lastBeat, int notesTop,
                      double keyHeight);
    void PaintMarks(QPainter& p, std::size_t track, int notesTop);

    std::shared_ptr<const CRollData> m_data;
    std::vector<CKeyRange> m_keys;    // per track
    std::vector<float> m_longestNote; // per track, in beats
    std::optional<CRollEntry> m_current;
    std::optional<std::size_t> m_playing;
    std::function<void(CRollEntry)> m_onClick;
    double m_pixelsPerBeat = 40;
    double m_leftBeat = 0;
    int m_topPixel = 0;
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    bool m_syncing = false; // the bars are being set from the view
};

// Registers the piano roll pane (View > Piano Roll) with the backend under
// kPianoRollPaneKind: its widget in the dock, its peer a CRollPeer.
void RegisterPianoRollPane(CQtBackend& backend);
