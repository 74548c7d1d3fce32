// The piano roll and Play/Stop of the main frame.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/check/ConvertedText.h"
#include "convert/preview/SquareWaves.h"
#include "document/ImportOptions.h"
#include "document/TalliskDoc.h"
#include "document/TalliskView.h"
#include "frame/MainFrame.h"
#include "framework/core/WinApp.h"

namespace
{
// The key an entry of the text plays: 1 to 127 as they are; 0, anything
// else and what is not a number are silence.
std::int8_t KeyOf(const CConvertedText::CEntry& entry)
{
    return entry.m_isNumber && entry.m_value >= 1 && entry.m_value <= 127 ? static_cast<std::int8_t>(entry.m_value)
                                                                          : std::int8_t{0};
}
} // namespace

// The text as the checker reads it, the roll's picture made from it and the
// last import, and the sound while it plays.
struct CMainFrame::CPlayState final : CAudioEvents
{
    explicit CPlayState(CMainFrame& frame) : m_frame(frame) {}
    // The view goes with the frame's window, after this.
    ~CPlayState()
    {
        m_audio.reset();
        if (m_hooked != nullptr)
            m_hooked->SetPlayHooks({});
    }

    // One TrackN array of the text: its entries' keys and where they are.
    struct CArray
    {
        unsigned long m_number = 0;
        std::vector<std::int8_t> m_keys;
        std::vector<std::pair<std::size_t, std::size_t>> m_ranges;
    };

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

    void ReadText()
    {
        if (m_textRead)
            return;
        m_arrays.clear();
        CTalliskView* view = View();
        if (view == nullptr)
            return;
        std::map<unsigned long, CArray> found;
        CConvertedText checker;
        checker.SetEntryListener([&found](const CConvertedText::CEntry& entry) {
            CArray& array = found[entry.m_array];
            array.m_number = entry.m_array;
            array.m_keys.push_back(KeyOf(entry));
            array.m_ranges.emplace_back(entry.m_begin, entry.m_end);
        });
        checker.Check(view->GetWindowText());
        for (auto& [number, array] : found)
            m_arrays.push_back(std::move(array));
        m_textRead = true;
    }

    // The roll's tracks: the last import's, with the entries the text holds
    // now, then the arrays of the text that the import did not write.
    void BuildRoll()
    {
        if (m_rollBuilt)
            return;
        ReadText();
        auto data = std::make_shared<CRollData>();
        m_rollArrays.clear();
        const auto arrayOf = [this](unsigned long number) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < m_arrays.size(); ++i)
                if (m_arrays[i].m_number == number)
                    return i;
            return std::nullopt;
        };
        std::vector<bool> shown(m_arrays.size(), false);
        const CTalliskDoc* doc = Doc();
        if (doc != nullptr && doc->m_noteLog != nullptr) {
            data->notes = doc->m_noteLog;
            for (const CNoteLog::CTrack& logged : doc->m_noteLog->Tracks()) {
                CRollTrack track;
                track.name = "Track" + std::to_string(logged.m_number);
                track.notes = logged.m_notes;
                const std::optional<std::size_t> index = arrayOf(logged.m_number);
                if (index) {
                    shown[*index] = true;
                    // The text's keys at the import's beats, one step each past them.
                    track.entryKeys = m_arrays[*index].m_keys;
                    track.entryBeats.assign(
                        logged.m_entryBeats.begin(),
                        logged.m_entryBeats.begin() +
                            static_cast<std::ptrdiff_t>(std::min(logged.m_entryBeats.size(), track.entryKeys.size())));
                    float beat = track.entryBeats.empty() ? -CNoteLog::kGridStep : track.entryBeats.back();
                    while (track.entryBeats.size() < track.entryKeys.size())
                        track.entryBeats.push_back(beat += CNoteLog::kGridStep);
                } else {
                    track.entryKeys = logged.m_entryKeys;
                    track.entryBeats = logged.m_entryBeats;
                }
                data->tracks.push_back(std::move(track));
                m_rollArrays.push_back(index);
            }
        }
        for (std::size_t i = 0; i < m_arrays.size(); ++i) {
            if (shown[i])
                continue;
            CRollTrack track;
            track.name = "Track" + std::to_string(m_arrays[i].m_number);
            track.entryKeys = m_arrays[i].m_keys;
            track.entryBeats.reserve(track.entryKeys.size());
            for (std::size_t k = 0; k < track.entryKeys.size(); ++k)
                track.entryBeats.push_back(static_cast<float>(k) * CNoteLog::kGridStep);
            data->tracks.push_back(std::move(track));
            m_rollArrays.push_back(i);
        }
        m_frame.m_pianoRollPane.SetRollData(std::move(data));
        m_rollBuilt = true;
    }

    std::optional<CRollEntry> RollEntryAt(std::size_t offset) const
    {
        for (std::size_t t = 0; t < m_rollArrays.size(); ++t) {
            if (!m_rollArrays[t])
                continue;
            const auto& ranges = m_arrays[*m_rollArrays[t]].m_ranges;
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

    void ShowCaretInRoll()
    {
        if (!m_frame.m_pianoRollPane.IsVisible())
            return;
        CTalliskView* view = View();
        if (view == nullptr || view->GetEditCtrl() == nullptr)
            return;
        BuildRoll();
        m_frame.m_pianoRollPane.SetRollCurrent(RollEntryAt(view->GetEditCtrl()->GetCaret()));
    }

    void OnTextChanged()
    {
        Stop();
        m_textRead = false;
        m_rollBuilt = false;
        // The roll follows the text once the event that changed it is over;
        // a burst of changes renews it once.
        if (!m_frame.m_pianoRollPane.IsVisible() || m_renewPosted)
            return;
        CWinApp* app = CWinApp::GetApp();
        if (app == nullptr)
            return;
        m_renewPosted = true;
        app->GetBackend().PostTask([alive = std::weak_ptr<CPlayState*>(m_alive)] {
            if (const auto self = alive.lock()) {
                (*self)->m_renewPosted = false;
                (*self)->ShowCaretInRoll();
            }
        });
    }

    void OnCaretMoved(std::size_t) { ShowCaretInRoll(); }

    bool OnEscape()
    {
        if (m_audio == nullptr)
            return false;
        Stop();
        return true;
    }

    void OnRollClicked(CRollEntry entry)
    {
        BuildRoll();
        CTalliskView* view = View();
        if (view == nullptr || view->GetEditCtrl() == nullptr || entry.track >= m_rollArrays.size() ||
            !m_rollArrays[entry.track])
            return;
        const CArray& array = m_arrays[*m_rollArrays[entry.track]];
        if (entry.entry >= array.m_ranges.size())
            return;
        view->GetEditCtrl()->SetCaret(array.m_ranges[entry.entry].first, array.m_ranges[entry.entry].first);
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
        if (m_arrays.empty()) {
            m_frame.SetMessageText("Nothing to play: the text has no arrays.");
            return;
        }
        m_playing = m_arrays;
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
        if (m_audio == nullptr)
            return;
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
        if (entry == m_playingEntry)
            return;
        m_playingEntry = entry;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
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
        app->GetBackend().PostTask([alive = std::weak_ptr<CPlayState*>(m_alive), play = m_plays] {
            if (const auto self = alive.lock(); self && (*self)->m_plays == play)
                (*self)->Stop();
        });
    }

    CMainFrame& m_frame;
    std::shared_ptr<CPlayState*> m_alive = std::make_shared<CPlayState*>(this);
    CTalliskView* m_hooked = nullptr;
    std::vector<CArray> m_arrays;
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
    m_play->Attach();
    if (IsPlaying())
        m_play->Stop();
    else
        m_play->Play();
}

void CMainFrame::OnUpdatePlayStop(CCmdUI& ui)
{
    ui.Enable(true);
}

bool CMainFrame::IsPlaying() const
{
    return m_play->m_audio != nullptr;
}
