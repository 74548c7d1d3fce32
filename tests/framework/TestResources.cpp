/*
 * Holds constant tables of strings, menus, accelerators, dialogs and icons and hands them out as
 * two resource sets that differ in one string. Each set is built inside its function on the first
 * call and returned by reference, so callers share one object for the rest of the run. Both take
 * the same menu, accelerator, dialog and icon tables; the second gets its strings from a filtered
 * copy of the first one's table.
 */
#include "tests/framework/TestResources.h"

#include <algorithm>
#include <vector>

#include "res/Resource.h"

namespace
{

// A newline separates the fields of one string. The first entry has seven, three of them empty, so
// removing a newline there would shift each field after it.
constexpr CStringRes kStrings[] = {
    {IDR_MAINFRAME, "tallisk\n\nvex\n\n\nTallisk.Document\nVEX Document"},
    {AFX_IDS_APP_TITLE, "tallisk"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {61184, "Change the window size"},
    {61185, "Change the window position"},
};

// A flat list in which Popup opens a menu and the next End closes it, so the two must stay paired.
// The key named after a tab is label text; kAccel holds the matching entry, and the two have to
// change together.
constexpr CMenuRes kMenu[] = {
    {MenuKind::Popup, 0, "&File"},
    {MenuKind::Item, ID_FILE_IMPORT_MIDI, "Import Midi"},
    {MenuKind::Separator, 0, ""},
    {MenuKind::Item, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MenuKind::Item, ID_FILE_SAVE_AS, "Save &As..."},
    {MenuKind::Separator, 0, ""},
    {MenuKind::Item, ID_APP_EXIT, "E&xit"},
    {MenuKind::End, 0, ""},
    {MenuKind::Popup, 0, "&Edit"},
    {MenuKind::Item, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {MenuKind::Separator, 0, ""},
    {MenuKind::Item, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {MenuKind::Item, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {MenuKind::Item, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    {MenuKind::End, 0, ""},
    {MenuKind::Popup, 0, "&View"},
    {MenuKind::Item, ID_VIEW_STATUS_BAR, "&Status Bar"},
    {MenuKind::End, 0, ""},
    {MenuKind::Popup, 0, "&Help"},
    {MenuKind::Item, ID_APP_ABOUT, "&About tallisk..."},
    {MenuKind::End, 0, ""},
};
constexpr CMenuTable kMenus[] = {{IDR_MAINFRAME, kMenu}};

// One command may have several keys: undo is on Ctrl+Z and Alt+Back, while the menu text names
// just the first.
constexpr CAccelRes kAccel[] = {
    {VKey::N, MOD_CONTROL, ID_FILE_NEW},      {VKey::O, MOD_CONTROL, ID_FILE_OPEN},
    {VKey::S, MOD_CONTROL, ID_FILE_SAVE},     {VKey::Z, MOD_CONTROL, ID_EDIT_UNDO},
    {VKey::X, MOD_CONTROL, ID_EDIT_CUT},      {VKey::C, MOD_CONTROL, ID_EDIT_COPY},
    {VKey::V, MOD_CONTROL, ID_EDIT_PASTE},    {VKey::Back, MOD_ALT, ID_EDIT_UNDO},
    {VKey::Delete, MOD_SHIFT, ID_EDIT_CUT},   {VKey::Insert, MOD_CONTROL, ID_EDIT_COPY},
    {VKey::Insert, MOD_SHIFT, ID_EDIT_PASTE}, {VKey::F6, MOD_NONE, ID_NEXT_PANE},
    {VKey::F6, MOD_SHIFT, ID_PREV_PANE},
};
constexpr CAccelTable kAccels[] = {{IDR_MAINFRAME, kAccel}};

constexpr CDialogItemRes kAboutItems[] = {
    {DlgItemKind::Icon, 0, 10, 15, 21, 20, "", DS_NONE, IDR_MAINFRAME},
    {DlgItemKind::Static, 0, 40, 10, 119, 8, "tallisk Version 1.0", DS_LEFT | DS_NOPREFIX | DS_GROUP, 0},
    {DlgItemKind::Static, 0, 40, 60, 119, 8, "A notice", DS_LEFT | DS_GROUP, 0},
    {DlgItemKind::PushButton, IDOK, 178, 7, 50, 14, "OK", DS_DEFPUSHBUTTON | DS_TABSTOP | DS_GROUP, 0},
};
constexpr CDialogRes kDialogs[] = {{IDD_ABOUTBOX, "About tallisk", "MS Sans Serif", 8, 235, 85, kAboutItems}};

constexpr CIconRes kIcons[] = {{IDR_MAINFRAME, {}}};

// Copies the constant table, since it can't shrink itself, and drops the one entry whose id is
// ID_INDICATOR_NUM. The other 16 of the 17 keep their order, CAP and SCRL among them.
std::vector<CStringRes> WithoutIndicators()
{
    std::vector<CStringRes> strings(std::begin(kStrings), std::end(kStrings));
    std::erase_if(strings, [](const CStringRes& s) { return s.id == ID_INDICATOR_NUM; });
    return strings;
}

} // namespace

const CResourceSet& TestResources()
{
    static const CResourceSet set{kStrings, kMenus, kAccels, kDialogs, kIcons, nullptr};
    return set;
}

const CResourceSet& TestResourcesWithoutIndicatorStrings()
{
    // Declared before the set, so it is built first and destroyed last; the set can rely on these
    // strings for its whole life.
    static const std::vector<CStringRes> strings = WithoutIndicators();
    static const CResourceSet set{strings, kMenus, kAccels, kDialogs, kIcons, nullptr};
    return set;
}
