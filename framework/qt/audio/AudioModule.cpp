// The audio module: one QAudioSink in pull mode, mono 16-bit, fed by the
// core's renderer. Loaded with dlopen by the Qt backend on the first Play.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "framework/qt/audio/AudioModule.h"

namespace
{
// What the sink reads: the core's samples, as they are asked for.
class CPullDevice : public QIODevice
{
public:
    explicit CPullDevice(CAudioEvents* events) : m_events(events) { open(QIODevice::ReadOnly); }

    // Turns true once the renderer has returned zero frames and never goes back, so a peer plays
    // one run of sound.
    bool Ended() const { return m_ended; }
    void Detach() { m_events = nullptr; }
    bool isSequential() const override { return true; }
    // Until the end this reports a nominal 1 MiB, since the renderer's remaining length isn't
    // known here; after it, only what QIODevice itself has buffered.
    qint64 bytesAvailable() const override { return (m_ended ? 0 : 1 << 20) + QIODevice::bytesAvailable(); }

protected:
    // Sizes are in bytes and the renderer counts 16-bit frames: a maxSize of 4097 asks for 2048
    // frames and returns at most 4096 bytes.
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A request too small for one sample must leave here, or its zero frames would be taken
        // for the end of the sound.
        if (m_ended || m_events == nullptr || maxSize < 2)
            return 0;
        const std::size_t frames =
            m_events->OnPeerAudioRender(reinterpret_cast<std::int16_t*>(data), static_cast<std::size_t>(maxSize / 2));
        m_ended = frames == 0;
        return static_cast<qint64>(frames * 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    CAudioEvents* m_events;
    bool m_ended = false;
};

// m_sink is declared after m_device, so it is destroyed first and never outlives the device it
// reads from.
class CQtAudioPeer : public CAudioPeer
{
public:
    CQtAudioPeer(CAudioEvents* events, const QAudioDevice& output, const QAudioFormat& format)
        : m_events(events), m_rate(format.sampleRate()), m_device(events), m_sink(output, format)
    {
        // About a tenth of a second ahead: a short way from F5 to the sound.
        m_sink.setBufferSize(format.bytesForDuration(100000));
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    ~CQtAudioPeer() override { Stop(); }

    bool Start(std::string& error)
    {
        m_sink.start(&m_device);
        if (m_sink.error() != QAudio::NoError) {
            error = "the audio output could not be opened";
            return false;
        }
        m_timer.start();
        return true;
    }

    // The event pointers are cleared before the sink stops, so a read or tick from then on reports
    // nothing. The destructor calls this again after an earlier stop.
    void Stop() override
    {
        m_events = nullptr;
        m_device.Detach();
        m_timer.stop();
        m_sink.stop();
    }

private:
    void Tick()
    {
        if (m_events == nullptr)
            return;
        // What the sink took, less what still waits in its buffer.
        const qint64 buffered = m_sink.bufferSize() - m_sink.bytesFree();
        const qint64 processed = m_sink.processedUSecs() * m_rate / 1000000;
        // At 44100 Hz, 500000 µs processed is 22050 frames; with 8820 bytes still buffered, 17640
        // have been heard. The clamp keeps an early negative difference from wrapping in the
        // unsigned cast.
        const qint64 played = std::max<qint64>(0, processed - std::max<qint64>(0, buffered) / 2);
        m_events->OnPeerAudioProgress(static_cast<std::uint64_t>(played));
        if (m_events == nullptr)
            return; // stopped from the progress report
        const bool drained = m_sink.state() == QAudio::IdleState || m_sink.state() == QAudio::StoppedState;
        // An idle sink alone could be a passing underrun, so the renderer must have ended too.
        if (m_device.Ended() && drained) {
            // Stop clears m_events, hence the copy; the finish report comes last, and Tick touches
            // no member after it.
            CAudioEvents* events = m_events;
            Stop();
            events->OnPeerAudioFinished();
        }
    }

    CAudioEvents* m_events;
    int m_rate;
    CPullDevice m_device;
    QAudioSink m_sink;
    QTimer m_timer;
};
} // namespace

// The caller owns the returned peer. On failure the result is null and *error, which must be a
// valid pointer, holds the reason. Progress and finish come from a QTimer, so the calling thread
// needs a running Qt event loop.
extern "C" __attribute__((visibility("default"))) CAudioPeer* TalliskStartAudio(CAudioEvents* events, int sampleRate,
                                                                                std::string* error)
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        *error = "no audio output device";
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format)) {
        *error = "the audio output does not take 16-bit mono sound";
        return nullptr;
    }
    auto peer = std::make_unique<CQtAudioPeer>(events, output, format);
    if (!peer->Start(*error))
        return nullptr;
    return peer.release();
}
