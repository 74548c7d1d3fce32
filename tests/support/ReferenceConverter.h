#pragma once
// A second converter of MIDI files into text, written apart from the real
// one to check it: one byte read at a time, one event after the other, the
// grid's rules written out as the documentation states them, and no fast
// path, table or thread. The tests and the fuzz target compare the two.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct CReferenceForm
{
    std::string_view m_type = "char"; // the arrays' type, as --type writes it
    std::string_view m_prefix;        // before every name, as --prefix writes it
};

// The text of the file's bytes, with every array declared as `form` says;
// nothing when the text would pass `maxText` characters (a catch-up to a
// far step writes up to hundreds of megabytes, one entry at a time here), so
// that a caller can keep the comparison cheap.
std::optional<std::string> ReferenceConvert(const unsigned char* data, std::size_t size,
                                            const CReferenceForm& form = {}, std::size_t maxText = std::string::npos);
// The same written into `room`, which keeps its size from one call to the
// next (the fuzz target converts millions of inputs): the text is its first
// characters, valid until the next call with that room.
std::optional<std::string_view> ReferenceConvert(std::string& room, const unsigned char* data, std::size_t size,
                                                 const CReferenceForm& form, std::size_t maxText);
