#pragma once
#include <string>

#include "convert/preview/SquareWaves.h"

// The arrays' sound (CSquareWaves) written as a WAV file.
class CWavPreview : public CSquareWaves
{
public:
    using CSquareWaves::CSquareWaves;

    // Writes the preview to path as a 16-bit mono WAV file, replacing it whole.
    // Returns an empty string on success, or what went wrong.
    std::string WriteWav(const std::string& path);
};
