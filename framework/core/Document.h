#pragma once

class CArchive;

// Placeholder document base; the framework's real document replaces it.
class CDocument
{
public:
    virtual ~CDocument() = default;
    // Called by the framework for New. Returns true on success.
    virtual bool OnNewDocument() { return true; }
    // Loads or stores the document through the archive.
    virtual void Serialize(CArchive&) {}
};
