#pragma once
#include "framework/core/Ids.h"

// The program's own resource ids.
inline constexpr UINT IDR_MAINFRAME = 128;   // menu, accelerators, icon and document string
inline constexpr UINT IDR_TALLISKTYPE = 129; // second icon, not referred to
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT ID_FILE_IMPORT_MIDI = 32771;
// Status bar messages after File > Import Midi.
inline constexpr UINT IDS_IMPORT_NO_CHUNK = 200;    // the file held no MIDI header or track chunk
inline constexpr UINT IDS_IMPORT_ENDS_INSIDE = 201; // %1: where in which chunk the file ended
