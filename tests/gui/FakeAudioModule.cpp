// An audio module for the offscreen tests, in place of libtallisk_audio.so
// (TALLISK_AUDIO_MODULE): it renders the stream sixteen times faster than
// real time into nothing and reports the progress as a device would.
#include <QTimer>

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
