#pragma once
#include <cstdint>
#include <string>

#include "convert/ConversionObserver.h"
#include "convert/MidiReader.h"
#include "framework/core/Document.h"

// The program's one document: the converted text and the state of the MIDI
// conversion. The conversion operations (Read*) are defined in convert/, the
// document's commands and serialisation in doc/.
class CTalliskDoc : public CDocument
{
public:
    CTalliskDoc();
    ~CTalliskDoc() override;

    // Conversion members, in declaration order.
    CMidiReader m_midiFile;          // the MIDI file; open only during one import
    std::string m_text;              // the converted text, 8-bit characters, CR LF line ends
    float m_sampleTime;              // beats of the last grid step written in the current track
    std::uint16_t m_ticksPerQuarter; // division of the last header chunk read
    std::uint8_t m_runningStatus;    // last status byte of the current track
    std::int8_t m_heldNote;          // key sounding in the current track, 0 for silence
    std::uint16_t m_trackNumber;     // number of the next track array

    // Scans m_midiFile for chunks and appends the converted text to m_text.
    void ReadMidiFile();
    void ReadHeaderChunk();
    void ReadTrackChunk();
    std::uint32_t ReadUInt32BE();
    std::uint16_t ReadUInt16BE();
    float ReadDeltaBeats(std::uint32_t& byteCounter);

    // Listener for reports; null for a plain conversion. Not owned.
    CConversionObserver* m_observer = nullptr;

    // Document commands and serialisation.
    bool OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    void OnImportMidi();
};
