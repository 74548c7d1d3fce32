#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/MidiConversion.h"
#include "convert/report/ConversionReport.h"
#include "convert/report/NoteLog.h"
#include "framework/core/Document.h"
#include "framework/core/Object.h"
#include "framework/core/RuntimeClass.h"

class CFile;

// What an import tells its views and frames with kHintImported, besides the
// document's new state: the status bar's message, if the input says one.
class CImportHint : public CObject
{
public:
    std::optional<std::string> m_message;
};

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
    // error line when it is not a regular file that opens) and tells its
    // views and frames with kHintImported and a CImportHint: the views show
    // m_text, the frame the report and the message. The modified flag,
    // title and path stay as they were. A file that holds no MIDI chunk, or
    // ends inside one, still converts as far as it goes, and the hint's
    // message says so.
    void OnImportMidi();
    // The import of OnImportMidi once the file is chosen: converts the file
    // at path into m_text and tells the views, without asking anything. The
    // command line's -import switch starts the program with it.
    void ImportMidiFile(const std::string& path);
    // The hint of UpdateAllViews after an import.
    static constexpr long kHintImported = 1;

    // The last import's report, every entry's key kept; null before the
    // first import and after one whose file did not open.
    const CConversionReport* LastReport() const { return m_report.get(); }
    // The path of the last import's file; empty before the first import.
    const std::string& LastImportPath() const { return m_importPath; }
    // What `tallisk-convert --report` writes for the last import, or a line
    // saying why there is none.
    std::string ReportText() const;

    // The notes and entries of the last import, for the piano roll; null
    // before the first import and after New and Open.
    std::shared_ptr<const CNoteLog> m_noteLog;
    // The tempo Play uses, in microseconds per quarter note: the last
    // import's first tempo (its file's default without one), 120 beats per
    // minute after New and Open.
    static constexpr std::uint32_t kDefaultPlayTempo = 500000;
    std::uint32_t m_playTempo = kDefaultPlayTempo;
    // New and Open forget the last import's notes and tempo.
    void DeleteContents() override;

protected:
    const CMessageMap* GetMessageMap() const override;

private:
    // The import's file dialog; remembers the folder of the file chosen.
    std::optional<std::string> AskImportPath() const;
    // Converts the open file into m_text, m_report and notes.
    void ConvertImport(const CFile& file, CNoteLog& notes);
    // The status bar's message on how the last import's input ended, or
    // else on the track chunks the text limit left out.
    std::optional<std::string> InputEndMessage() const;
    std::optional<std::string> TextLimitMessage() const;

    std::unique_ptr<CConversionReport> m_report;
    std::string m_importPath;
};
