#pragma once
#include <string>

#include "framework/core/Backend.h"

// The entry point of the audio module (libtallisk_audio.so), which the Qt
// backend loads on the first StartAudio, so that Qt Multimedia costs the
// program nothing until it plays. Both sides are built together, so C++
// types cross it.
extern "C"
{
    using FTalliskStartAudio = CAudioPeer* (*)(CAudioEvents* events, int sampleRate, std::string* error);
}
inline constexpr const char* kTalliskStartAudioSymbol = "TalliskStartAudio";
