#pragma once
#include <cstddef>

#include "framework/core/File.h"

// A document's channel to its file: opened for loading or for storing by the
// framework's open and save steps and handed to CDocument::Serialize. Reads
// and writes go straight to the file; failures throw CFileException.
class CArchive
{
public:
    enum class EMode { kLoad, kStore };

    CArchive(CFile& file, EMode mode) : m_file(file), m_mode(mode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == EMode::kLoad; }
    bool IsStoring() const { return m_mode == EMode::kStore; }
    CFile* GetFile() { return &m_file; }

    // Reads up to size bytes and returns how many arrived.
    std::size_t Read(void* buffer, std::size_t size) { return m_file.Read(buffer, size); }
    void Write(const void* buffer, std::size_t size) { m_file.Write(buffer, size); }

private:
    CFile& m_file;
    EMode m_mode;
};
