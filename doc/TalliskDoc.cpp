#include "doc/TalliskDoc.h"

// Minimal document so that the converter links and runs; the document's
// commands and serialisation come with the framework.
CTalliskDoc::CTalliskDoc() = default;
CTalliskDoc::~CTalliskDoc() = default;

bool CTalliskDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CTalliskDoc::Serialize(CArchive&) {}

void CTalliskDoc::OnImportMidi() {}
