/*
 * Keeps the program's strings, menu, shortcuts, About box, icons and version block as constant
 * tables and hands them out through one function. The tables are built from the inside out: rows
 * go into an array, a table row pairs that array with a resource id, and kResources gathers the
 * tables. Command ids join the parts, since a prompt, a menu row and a shortcut belong together
 * just by carrying the same id. A new command may therefore need a row in up to three tables, and
 * nothing here checks that they agree.
 */
#include "res/TalliskResources.h"

#include <array>

#include "res/IconData.h"

namespace
{

using enum EMenuKind;

// The whole string table, in id order. Besides what the program shows, it
// keeps the prompts of commands no menu carries, the indicator texts no pane
// uses and the window-manager menu prompts, which X11 gives no way to show.
constexpr CStringRes kStrings[] = {
    {IDR_MAINFRAME, "tallisk\n\nvex\n\n\nTallisk.Document\nVEX Document"},
    // Additions: the commands after Import Midi.
    {ID_FILE_IMPORT_OPTIONS, "Choose how Import Midi converts a file\nImport Options"},
    {ID_VIEW_CONVERSION_REPORT, "Show or hide what the last import kept and lost\nConversion Report"},
    {ID_VIEW_PIANO_ROLL, "Show or hide the notes and entries on a beat axis\nPiano Roll"},
    {ID_PLAY_STOP, "Play the text's arrays, or stop playing\nPlay/Stop"},
    {IDS_IMPORT_NO_CHUNK, "The file holds no MIDI header or track chunk: the text is empty."},
    {IDS_IMPORT_ENDS_INSIDE, "The file ends %1: the text holds what came before."},
    {AFX_IDS_APP_TITLE, "tallisk"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FIRST + 0, "Open this document"},
    {ID_FILE_MRU_FIRST + 1, "Open this document"},
    {ID_FILE_MRU_FIRST + 2, "Open this document"},
    {ID_FILE_MRU_FIRST + 3, "Open this document"},
    {ID_FILE_MRU_FIRST + 4, "Open this document"},
    {ID_FILE_MRU_FIRST + 5, "Open this document"},
    {ID_FILE_MRU_FIRST + 6, "Open this document"},
    {ID_FILE_MRU_FIRST + 7, "Open this document"},
    {ID_FILE_MRU_FIRST + 8, "Open this document"},
    {ID_FILE_MRU_FIRST + 9, "Open this document"},
    {ID_FILE_MRU_FIRST + 10, "Open this document"},
    {ID_FILE_MRU_FIRST + 11, "Open this document"},
    {ID_FILE_MRU_FIRST + 12, "Open this document"},
    {ID_FILE_MRU_FIRST + 13, "Open this document"},
    {ID_FILE_MRU_FIRST + 14, "Open this document"},
    {ID_FILE_MRU_LAST, "Open this document"},
    {ID_EDIT_CLEAR, "Erase the selection\nErase"},
    {ID_EDIT_CLEAR_ALL, "Erase everything\nErase All"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_FIND, "Find the specified text\nFind"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, "Repeat the last action\nRepeat"},
    {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
    {ID_EDIT_SELECT_ALL, "Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {AFX_IDS_SCFIRST + 0, "Change the window size"},
    {AFX_IDS_SCFIRST + 1, "Change the window position"},
    {AFX_IDS_SCFIRST + 2, "Reduce the window to an icon"},
    {AFX_IDS_SCFIRST + 3, "Enlarge the window to full size"},
    {AFX_IDS_SCFIRST + 4, "Switch to the next document window"},
    {AFX_IDS_SCFIRST + 5, "Switch to the previous document window"},
    {AFX_IDS_SCFIRST + 6, "Close the active window and prompts to save the documents"},
    {AFX_IDS_SCFIRST + 18, "Restore the window to normal size"},
    {AFX_IDS_SCFIRST + 19, "Activate Task List"},
};

// The menu bar as a flat list: kPopup opens a menu, the rows after it belong to that menu, and
// kEnd closes it, so each popup needs its own kEnd. The text after \t is merely the shortcut as
// shown; the key itself is bound in kMainAccel, and the two must be changed together. Some
// shortcuts have no row here, such as Ctrl+N, Ctrl+O and F6.
constexpr CMenuRes kMainMenu[] = {
    {kPopup, 0, "&File"},
    {kItem, ID_FILE_IMPORT_MIDI, "Import Midi"},
    {kItem, ID_FILE_IMPORT_OPTIONS, "Import &Options..."},
    {kSeparator, 0, ""},
    {kItem, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {kItem, ID_FILE_SAVE_AS, "Save &As..."},
    {kSeparator, 0, ""},
    {kItem, ID_APP_EXIT, "E&xit"},
    {kEnd, 0, ""},
    {kPopup, 0, "&Edit"},
    {kItem, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {kSeparator, 0, ""},
    {kItem, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {kItem, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {kItem, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    {kEnd, 0, ""},
    {kPopup, 0, "&View"},
    {kItem, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {kSeparator, 0, ""},
    {kItem, ID_VIEW_CONVERSION_REPORT, "Conversion &Report"},
    {kItem, ID_VIEW_PIANO_ROLL, "&Piano Roll"},
    {kSeparator, 0, ""},
    {kItem, ID_PLAY_STOP, "P&lay/Stop\tF5"},
    {kEnd, 0, ""},
    {kPopup, 0, "&Help"},
    {kItem, ID_APP_ABOUT, "&About tallisk..."},
    {kEnd, 0, ""},
};

// The menu shares its id with the accelerator table, the document string and the first icon, the
// way an MFC frame finds all its resources by a single id.
constexpr CMenuTable kMenus[] = {{IDR_MAINFRAME, kMainMenu}};

// clang-format off
constexpr CAccelRes kMainAccel[] = {
    {EVKey::kN, MOD_CONTROL, ID_FILE_NEW},
    {EVKey::kO, MOD_CONTROL, ID_FILE_OPEN},
    {EVKey::kS, MOD_CONTROL, ID_FILE_SAVE},
    {EVKey::kZ, MOD_CONTROL, ID_EDIT_UNDO},
    {EVKey::kX, MOD_CONTROL, ID_EDIT_CUT},
    {EVKey::kC, MOD_CONTROL, ID_EDIT_COPY},
    {EVKey::kV, MOD_CONTROL, ID_EDIT_PASTE},
    {EVKey::kBack, MOD_ALT, ID_EDIT_UNDO},
    {EVKey::kDelete, MOD_SHIFT, ID_EDIT_CUT},
    {EVKey::kInsert, MOD_CONTROL, ID_EDIT_COPY},
    {EVKey::kInsert, MOD_SHIFT, ID_EDIT_PASTE},
    {EVKey::kF6, MOD_NONE, ID_NEXT_PANE},
    {EVKey::kF6, MOD_SHIFT, ID_PREV_PANE},
    {EVKey::kF5, MOD_NONE, ID_PLAY_STOP},
};
// clang-format on

constexpr CAccelTable kAccelerators[] = {{IDR_MAINFRAME, kMainAccel}};

// The four numbers of a row are left, top, width and height, inside the 235 by 85 of kDialogs. The
// button ends at 178 + 50 = 228, which leaves 7 at the right. The two-line text is wide enough to
// reach under the button (40 + 150 = 190), but it starts at 30, below the button's end at 7 + 14 =
// 21, and ends at 55, above the credit line at 60. The last field names the icon to draw and is 0
// in the other rows.
constexpr CDialogItemRes kAboutItems[] = {
    {EDlgItemKind::kIcon, 0, 10, 15, 21, 20, "", DS_NONE, IDR_MAINFRAME},
    {EDlgItemKind::kStatic, 0, 40, 10, 119, 8, "tallisk Version 1.0", DS_LEFT | DS_NOPREFIX | DS_GROUP, 0},
    {EDlgItemKind::kStatic, 0, 40, 60, 119, 8, "Made by the Tallisk team, 2026", DS_LEFT | DS_GROUP, 0},
    {EDlgItemKind::kPushButton, IDOK, 178, 7, 50, 14, "OK", DS_DEFPUSHBUTTON | DS_TABSTOP | DS_GROUP, 0},
    {EDlgItemKind::kStatic, 0, 40, 30, 150, 25,
     "import a midi from the file menu\nsave the converted text as a .c file", DS_LEFT | DS_GROUP, 0},
};

// In a Windows dialog template, sizes are in units taken from the font, so another font or point
// size would rescale the box and its items together.
constexpr CDialogRes kDialogs[] = {
    {IDD_ABOUTBOX, "About tallisk", "MS Sans Serif", 8, 235, 85, kAboutItems},
};

// The first number is the image's size and has to match the data beside it: kIcon128x32 is the
// size 32 image of icon 128, not an image 128 wide.
constexpr CIconImageRes kIcon128Images[] = {{32, kIcon128x32}, {16, kIcon128x16}};
constexpr CIconImageRes kIcon129Images[] = {{32, kIcon129x32}, {16, kIcon129x16}};
// The image sets go with the ids by value: IDR_MAINFRAME is 128 and IDR_TALLISKTYPE is 129.
constexpr CIconRes kIcons[] = {
    {IDR_MAINFRAME, kIcon128Images},
    {IDR_TALLISKTYPE, kIcon129Images},
};

// clang-format off
constexpr CVersionRes kVersion = {
    {1, 0, 0, 1},
    {1, 0, 0, 1},
    "1, 0, 0, 1",
    "tallisk MFC Application",
    "tallisk",
    "tallisk.EXE",
    "tallisk Application",
    "",
    "",
};
// clang-format on

constexpr CResourceSet kResources = {kStrings, kMenus, kAccelerators, kDialogs, kIcons, &kVersion};

} // namespace

// The tables are private to this source file, so other code reaches them through this function.
// The reference is to a constant that lives as long as the program, and because it is initialized
// at compile time, it can be used even from the constructors of static objects.
const CResourceSet& TalliskResources()
{
    return kResources;
}
