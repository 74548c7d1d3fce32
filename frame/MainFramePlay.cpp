// The piano roll and Play/Stop of the main frame.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "convert/preview/SquareWaves.h"
#include "convert/preview/TrackSelection.h"
#include "document/ImportOptions.h"
#include "document/TalliskDoc.h"
#include "document/TalliskView.h"
#include "frame/MainFrame.h"
#include "frame/RollReader.h"
#include "framework/core/WinApp.h"

// The text as the checker reads it, the roll's picture made from it and the
// last import, and the sound while it plays.
struct CMainFrame::CPlayState final : CAudioEvents
{
    explicit CPlayState(CMainFrame& frame) : m_frame(frame) {}
    // The view goes with the frame's window, after this.
    ~CPlayState()
    {
        // Deleting the stream stops it, and this goes first because the stream pulls its samples
        // through OnPeerAudioRender, which reads this object's members.
        m_audio.reset();
        // The hooks hold a bare pointer to this object and the view lives longer, so empty hooks
        // must replace them.
        if (m_hooked != nullptr)
            m_hooked->SetPlayHooks({});
    }

    using CArray = CRollReader::CArray;

    // Null when no view is active or the active one is of another class; callers check for it.
    CTalliskView* View() const { return dynamic_cast<CTalliskView*>(m_frame.GetActiveView()); }
    CTalliskDoc* Doc() const
    {
        CTalliskView* view = View();
        return view != nullptr ? view->GetDocument() : nullptr;
    }

    // Hooks into the view, once.
    void Attach()
    {
        CTalliskView* view = View();
        if (view == nullptr || view == m_hooked)
            return;
        m_hooked = view;
        view->SetPlayHooks({[this] { OnTextChanged(); }, [this](std::size_t offset) { OnCaretMoved(offset); },
                            [this] { return OnEscape(); }});
    }

    // The text's arrays, read here unless a reading of this text came.
    void ReadText()
    {
        if (m_textRead)
            return;
        CTalliskView* view = View();
        m_arrays = std::make_shared<const std::vector<CArray>>(
            view != nullptr ? CRollReader::ReadArrays(view->GetWindowText()) : std::vector<CArray>());
        m_textRead = true;
    }

    // The roll's picture, made here (the roll is being shown, or clicked
    // before a reading came).
    void BuildRoll()
    {
        if (m_rollBuilt)
            return;
        CTalliskView* view = View();
        const CTalliskDoc* doc = Doc();
        auto reading = std::make_shared<const CRollReader::CReading>(CRollReader::Read(
            view != nullptr ? view->GetWindowText() : std::string(), doc != nullptr ? doc->m_noteLog : nullptr));
        TakeReading(std::move(reading));
    }

    void TakeReading(std::shared_ptr<const CRollReader::CReading> reading)
    {
        // Shared with the reading, not copied: a long text has hundreds of
        // thousands of entries, and this runs between keystrokes.
        m_arrays = std::shared_ptr<const std::vector<CArray>>(reading, &reading->m_arrays);
        m_rollArrays = reading->m_rollArrays;
        m_textRead = true;
        m_rollBuilt = true;
        m_frame.m_pianoRollPane.SetRollData(reading->m_roll);
    }

    // A reading of the text as it stands, off this thread, once the event
    // that changed it is over: a burst of changes asks once.
    void RequestReading()
    {
        CWinApp* app = CWinApp::GetApp();
        if (app == nullptr || m_renewPosted)
            return;
        m_renewPosted = true;
        app->GetBackend().PostTask([alive = std::weak_ptr<CPlayState*>(m_alive)] {
            if (const auto self = alive.lock()) {
                CPlayState& state = **self;
                state.m_renewPosted = false;
                CTalliskView* view = state.View();
                const CTalliskDoc* doc = state.Doc();
                if (view != nullptr && !state.m_rollBuilt && state.m_frame.m_pianoRollPane.IsVisible())
                    state.Reader().Request(view->GetWindowText(), doc != nullptr ? doc->m_noteLog : nullptr);
            }
        });
    }

    CRollReader& Reader()
    {
        if (m_reader == nullptr)
            m_reader = std::make_unique<CRollReader>(CWinApp::GetApp()->GetBackend(),
                                                     [this](std::shared_ptr<const CRollReader::CReading> reading) {
                                                         // Only a reading of the text as it stands now.
                                                         if (m_rollBuilt || m_renewPosted)
                                                             return;
                                                         TakeReading(std::move(reading));
                                                         ShowCaretInRoll();
                                                     });
        return *m_reader;
    }

    std::optional<CRollEntry> RollEntryAt(std::size_t offset) const
    {
        for (std::size_t t = 0; t < m_rollArrays.size(); ++t) {
            if (!m_rollArrays[t])
                continue;
            const auto& ranges = (*m_arrays)[*m_rollArrays[t]].m_ranges;
            auto it = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                       [](std::size_t at, const auto& range) { return at < range.first; });
            if (it == ranges.begin())
                continue;
            --it;
            if (offset <= it->second)
                return CRollEntry{t, static_cast<std::size_t>(it - ranges.begin())};
        }
        return std::nullopt;
    }

    // The roll marks the entry under the caret; while a reading of a
    // changed text is on its way, it marks it once the reading comes.
    void ShowCaretInRoll()
    {
        if (!m_frame.m_pianoRollPane.IsVisible())
            return;
        CTalliskView* view = View();
        if (view == nullptr || view->GetEditCtrl() == nullptr)
            return;
        if (!m_rollBuilt) {
            RequestReading();
            return;
        }
        m_frame.m_pianoRollPane.SetRollCurrent(RollEntryAt(view->GetEditCtrl()->GetCaret()));
    }

    void OnTextChanged()
    {
        Stop();
        m_textRead = false;
        m_rollBuilt = false;
        // The roll follows the text, read off this thread.
        if (m_frame.m_pianoRollPane.IsVisible())
            RequestReading();
    }

    void OnCaretMoved(std::size_t) { ShowCaretInRoll(); }

    bool OnEscape()
    {
        // Returning false leaves Esc to the control when nothing is playing.
        if (m_audio == nullptr)
            return false;
        Stop();
        return true;
    }

    void OnRollClicked(CRollEntry entry)
    {
        BuildRoll();
        CTalliskView* view = View();
        if (view == nullptr || view->GetEditCtrl() == nullptr || entry.m_track >= m_rollArrays.size() ||
            !m_rollArrays[entry.m_track])
            return;
        const CArray& array = (*m_arrays)[*m_rollArrays[entry.m_track]];
        if (entry.m_entry >= array.m_ranges.size())
            return;
        view->GetEditCtrl()->SetCaret(array.m_ranges[entry.m_entry].first, array.m_ranges[entry.m_entry].first);
        m_frame.m_pianoRollPane.SetRollCurrent(entry);
        view->GetEditCtrl()->SetFocus();
    }

    void Play()
    {
        CTalliskDoc* doc = Doc();
        CWinApp* app = CWinApp::GetApp();
        if (doc == nullptr || app == nullptr)
            return;
        ReadText();
        if (m_arrays->empty()) {
            m_frame.SetMessageText("Nothing to play: the text has no arrays.");
            return;
        }
        // Import Options' arrays, in their order, or every array.
        const std::vector<std::uint16_t> wanted = ImportOptions::LoadPlayTracks(*app);
        m_playing.clear();
        if (wanted.empty())
            m_playing = *m_arrays;
        else {
            std::vector<std::uint16_t> numbers;
            for (const CArray& array : *m_arrays)
                numbers.push_back(static_cast<std::uint16_t>(array.m_number));
            std::vector<std::size_t> positions;
            if (const std::string error = CTrackSelection::Choose(numbers, wanted, positions); !error.empty()) {
                m_frame.SetMessageText("Nothing to play: " + error + ".");
                return;
            }
            for (const std::size_t at : positions)
                m_playing.push_back((*m_arrays)[at]);
        }
        std::vector<const std::vector<std::int8_t>*> keys;
        for (const CArray& array : m_playing)
            keys.push_back(&array.m_keys);
        // Every entry lasts one step of the import's grid: a quarter beat
        // unless the import options say otherwise.
        // The import options' tempo for Play, when set, wins over the file's.
        const CConversionOptions& options = doc->m_options;
        const std::optional<double> bpm = ImportOptions::LoadPlayBpm(*app);
        const double secondsPerBeat = bpm && *bpm > 0 ? 60 / *bpm : doc->m_playTempo / 1e6;
        const double secondsPerEntry =
            options.m_gridMs ? *options.m_gridMs / 1000 : secondsPerBeat * static_cast<double>(options.m_step);
        m_waves = std::make_unique<CSquareWaves>(std::move(keys), secondsPerEntry);
        std::string error;
        m_audio = app->GetBackend().StartAudio(*this, CSquareWaves::kSampleRate, error);
        if (m_audio == nullptr) {
            m_waves.reset();
            m_playing.clear();
            m_frame.SetMessageText("Cannot play: " + error + ".");
            return;
        }
        ++m_plays;
        m_frame.SetMessageText("Playing. F5 or Esc stops.");
    }

    void Stop()
    {
        // Makes it harmless to call on every edit: with no sound, neither the marks nor the
        // message line change.
        if (m_audio == nullptr)
            return;
        // The order matters: the stream draws on m_waves, and m_waves on the keys in m_playing, so
        // each goes before what it uses.
        m_audio.reset();
        m_waves.reset();
        m_playing.clear();
        m_playingEntry.reset();
        if (CTalliskView* view = View(); view != nullptr && view->GetEditCtrl() != nullptr)
            view->GetEditCtrl()->SetHighlights({});
        m_frame.m_pianoRollPane.SetRollPlaying(std::nullopt);
        m_frame.SetMessageText("Stopped.");
    }

    std::size_t OnPeerAudioRender(std::int16_t* out, std::size_t capacity) override
    {
        return m_waves != nullptr ? m_waves->Render(out, capacity) : 0;
    }

    void OnPeerAudioProgress(std::uint64_t framesPlayed) override
    {
        if (m_waves == nullptr)
            return;
        const std::uint64_t entry = m_waves->EntryAt(std::min(framesPlayed, m_waves->Frames()));
        // An empty m_playingEntry equals no number, so the first report gets through. Later
        // reports within the same entry stop here and spare the redrawing.
        if (entry == m_playingEntry)
            return;
        m_playingEntry = entry;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        // Arrays may differ in length: at entry 6, one of 8 entries is highlighted and one of 5 no
        // longer is.
        for (const CArray& array : m_playing)
            if (entry < array.m_ranges.size())
                ranges.push_back(array.m_ranges[static_cast<std::size_t>(entry)]);
        if (CTalliskView* view = View(); view != nullptr && view->GetEditCtrl() != nullptr)
            view->GetEditCtrl()->SetHighlights(ranges);
        m_frame.m_pianoRollPane.SetRollPlaying(static_cast<std::size_t>(entry));
    }

    // The stream is not deleted from inside its own report: the stop comes
    // from the message loop, unless another Play has begun by then.
    void OnPeerAudioFinished() override
    {
        CWinApp* app = CWinApp::GetApp();
        if (app == nullptr)
            return;
        // If play 3 ends and play 4 starts before the task runs, 3 no longer equals m_plays and
        // the new sound goes on.
        app->GetBackend().PostTask([alive = std::weak_ptr<CPlayState*>(m_alive), play = m_plays] {
            if (const auto self = alive.lock(); self && (*self)->m_plays == play)
                (*self)->Stop();
        });
    }

    CMainFrame& m_frame;
    std::shared_ptr<CPlayState*> m_alive = std::make_shared<CPlayState*>(this);
    std::unique_ptr<CRollReader> m_reader; // made on the first reading
    CTalliskView* m_hooked = nullptr;
    std::shared_ptr<const std::vector<CArray>> m_arrays = std::make_shared<const std::vector<CArray>>();
    bool m_textRead = false;
    bool m_rollBuilt = false;
    bool m_renewPosted = false;
    std::vector<std::optional<std::size_t>> m_rollArrays; // per roll track, its array in m_arrays
    std::vector<CArray> m_playing;                        // the arrays being played
    std::unique_ptr<CSquareWaves> m_waves;
    std::unique_ptr<CAudioPeer> m_audio;
    std::optional<std::uint64_t> m_playingEntry;
    std::uint64_t m_plays = 0; // Plays begun
};

// Here, where CPlayState is complete. The panes go before the frame's
// window (CFrameWnd's destructor).
CMainFrame::CMainFrame() : m_play(std::make_unique<CPlayState>(*this))
{
    m_pianoRollPane.SetRollClickHandler([this](CRollEntry entry) { m_play->OnRollClicked(entry); });
}
CMainFrame::~CMainFrame() = default;

void CMainFrame::OnViewPianoRoll()
{
    m_play->Attach();
    // Read before Toggle changes it. The roll is built ahead of showing the pane, but the caret is
    // marked afterwards because ShowCaretInRoll ignores a hidden pane.
    const bool show = !m_pianoRollPane.IsVisible();
    if (show)
        m_play->BuildRoll();
    m_pianoRollPane.Toggle();
    if (show)
        m_play->ShowCaretInRoll();
}

void CMainFrame::OnUpdateViewPianoRoll(CCmdUI& ui)
{
    m_pianoRollPane.UpdateCommand(ui);
}

void CMainFrame::OnPlayStop()
{
    // Without the hooks, neither an edit nor Esc would stop the sound.
    m_play->Attach();
    if (IsPlaying())
        m_play->Stop();
    else
        m_play->Play();
}

void CMainFrame::OnUpdatePlayStop(CCmdUI& ui)
{
    // Enabled even for a text without arrays; Play then explains itself in the message line.
    ui.Enable(true);
}

bool CMainFrame::IsPlaying() const
{
    return m_play->m_audio != nullptr;
}
