// An audio module for the offscreen tests, in place of libtallisk_audio.so
// (TALLISK_AUDIO_MODULE): it renders the stream sixteen times faster than
// real time into nothing and reports the progress as a device would. At the
// end it writes how many frames it played to TALLISK_FAKE_AUDIO_LOG, if set.
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <vector>

#include "framework/qt/audio/AudioModule.h"

namespace
{
class CFakeAudioPeer : public CAudioPeer
{
public:
    CFakeAudioPeer(CAudioEvents* events, int sampleRate) : m_events(events), m_block(sampleRate * 16 / 100)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    void Stop() override
    {
        m_events = nullptr;
        m_timer.stop();
    }

private:
    void Tick()
    {
        if (m_events == nullptr)
            return;
        const std::size_t n = m_events->OnPeerAudioRender(m_block.data(), m_block.size());
        m_played += n;
        m_events->OnPeerAudioProgress(m_played);
        if (n == 0 && m_events != nullptr) {
            if (const char* log = std::getenv("TALLISK_FAKE_AUDIO_LOG"))
                if (FILE* file = std::fopen(log, "w")) {
                    std::fprintf(file, "%llu\n", static_cast<unsigned long long>(m_played));
                    std::fclose(file);
                }
            CAudioEvents* events = m_events;
            Stop();
            events->OnPeerAudioFinished();
        }
    }

    CAudioEvents* m_events;
    std::vector<std::int16_t> m_block;
    std::uint64_t m_played = 0;
    QTimer m_timer;
};
} // namespace

extern "C" __attribute__((visibility("default"))) CAudioPeer* TalliskStartAudio(CAudioEvents* events, int sampleRate,
                                                                                std::string*)
{
    return new CFakeAudioPeer(events, sampleRate);
}
