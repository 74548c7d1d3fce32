#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConversionOptions.h"
#include "framework/core/Backend.h"

class CWinApp;

// File > Import Options...: the conversion options of tallisk-convert as the
// fields of a form, kept in the settings file's "[Import Options]" group in
// the command line's spellings (voice=highest, channels=1-4, no-drums=1,
// transpose=-12, range=C4-C6, rearticulate=1, type=uint8_t, progmem=1,
// loop=1, step=0.5, grid-ms=125, chunks=by-length, bpm=90, tracks=0,2). Missing entries are the defaults, which
// give the plain conversion.
namespace ImportOptions
{
// The fields, in this order, with the values of the settings.
enum EField : std::size_t {
    kVoice,
    kChannels,
    kNoDrums,
    kTranspose,
    kRange,
    kRearticulate,
    kType,
    kProgmem,
    kLoop,
    kStep,
    kGridMs,
    kChunks, // how the chunk scan passes over a chunk of an unknown type
    kBpm,    // Play's tempo (as --bpm of the preview); not part of the conversion
    kTracks, // the arrays Play sounds (as --tracks of the preview); not part of it either
    kFieldCount
};
std::vector<CFormField> LoadFields(CWinApp& app);
void SaveFields(CWinApp& app, const std::vector<CFormField>& fields);
// The options the fields give, or nullopt with error saying what is wrong.
std::optional<CConversionOptions> FromFields(const std::vector<CFormField>& fields, std::string& error);
// The options of the settings; the defaults where an entry cannot be read.
CConversionOptions Load(CWinApp& app);
// The tempo Play uses instead of the last import's, in beats per minute;
// nullopt: the import's (120 after Open).
std::optional<double> LoadPlayBpm(CWinApp& app);
// The arrays Play sounds, in the order to sound them; empty: every array.
std::vector<std::uint16_t> LoadPlayTracks(CWinApp& app);
// The status line: the arrays' size for the last imported file (path;
// empty: none yet), or what is wrong with the fields.
CFormStatus Describe(const std::vector<CFormField>& fields, const std::string& lastImport);
} // namespace ImportOptions
