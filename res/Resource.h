#pragma once
#include "framework/core/Ids.h"

// The program's own resource ids.
inline constexpr UINT IDR_MAINFRAME = 128;   // menu, accelerators, icon and document string
inline constexpr UINT IDR_TALLISKTYPE = 129; // second icon, not referred to
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT ID_FILE_IMPORT_MIDI = 32771;

// Additions of the editor's checking, report, piano roll and playing. They
// come after every command of the menus above; their prompts are in the
// string table.
inline constexpr UINT ID_FILE_IMPORT_OPTIONS = 32772;    // File > Import Options...
inline constexpr UINT ID_VIEW_CONVERSION_REPORT = 32773; // View > Conversion Report (a pane)
inline constexpr UINT ID_VIEW_PIANO_ROLL = 32774;        // View > Piano Roll (a pane)
inline constexpr UINT ID_PLAY_STOP = 32775;              // View > Play/Stop, F5

// Status bar messages after File > Import Midi.
inline constexpr UINT IDS_IMPORT_NO_CHUNK = 200;    // the file held no MIDI header or track chunk
inline constexpr UINT IDS_IMPORT_ENDS_INSIDE = 201; // %1: where in which chunk the file ended
