#pragma once
#include "convert/MidiConversion.h"
#include "framework/core/Document.h"
#include "framework/core/RuntimeClass.h"

// The program's one document: the converted text and the state of the MIDI
// conversion, both inherited from the conversion (convert/), and the
// document's commands and serialisation.
class CTalliskDoc : public CDocument, public CMidiConversion
{
public:
    CTalliskDoc();
    ~CTalliskDoc() override;

    // Created by the document template under the name "CTalliskDoc".
    static const CRuntimeClass<CDocument>& GetRuntimeClass();

    // New: the framework's step (path and modified flag cleared), then an
    // empty view. m_text keeps the last conversion.
    bool OnNewDocument() override;
    // Loads and stores the first view's text byte for byte.
    void Serialize(CArchive& ar) override;
    // File > Import Midi (ID_FILE_IMPORT_MIDI): asks to save a modified
    // document (Cancel, or a save that fails, ends the import), asks for a
    // MIDI file (Cancel changes nothing), converts it into m_text (or the
    // error line when it is not a regular file that opens) and shows m_text
    // in every view. The modified flag, title and path stay as they were.
    // A file that holds no MIDI chunk, or ends inside one, still converts
    // as far as it goes, and the status bar's message pane says so.
    void OnImportMidi();

protected:
    const CMessageMap* GetMessageMap() const override;
};
