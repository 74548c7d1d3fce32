#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Resources are plain constexpr tables, found by numeric id. The program's
// tables live in res/; the backend builds the real menus, shortcuts and
// dialogs from them.

using UINT = std::uint32_t;

// One entry of the string table.
struct CStringRes
{
    UINT id;
    std::string_view text;
};

// One entry of a menu, in order. A POPUP opens a submenu that runs until its
// matching END; a SEPARATOR has no id and no text. "&" marks the mnemonic and
// "\t" separates the item's text from its shortcut text.
enum class MenuKind : std::uint8_t { Popup, Item, Separator, End };
struct CMenuRes
{
    MenuKind kind;
    UINT command; // 0 for popups, separators and ends
    std::string_view text;
};
struct CMenuTable
{
    UINT id;
    std::span<const CMenuRes> entries;
};

// Virtual keys, modifier bits and accelerator entries.
enum class VKey : std::uint16_t {
    None = 0,
    Back,
    Tab,
    Return,
    Escape,
    Delete,
    Insert,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    A = 'A',
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z
};
enum AccelMod : std::uint8_t { MOD_NONE = 0, MOD_CONTROL = 1, MOD_SHIFT = 2, MOD_ALT = 4 };
struct CAccelRes
{
    VKey key;
    std::uint8_t modifiers; // AccelMod bits
    UINT command;
};
struct CAccelTable
{
    UINT id;
    std::span<const CAccelRes> entries;
};

// A dialog template in dialog units, in tab order.
enum class DlgItemKind : std::uint8_t { Icon, Static, PushButton };
enum DlgStyle : std::uint32_t {
    DS_NONE = 0,
    DS_LEFT = 1 << 0,     // left-aligned text
    DS_NOPREFIX = 1 << 1, // "&" shown as is
    DS_GROUP = 1 << 2,    // starts a group
    DS_TABSTOP = 1 << 3,
    DS_DEFPUSHBUTTON = 1 << 4,
};
struct CDialogItemRes
{
    DlgItemKind kind;
    UINT id;               // 0 for none; 1 is OK
    int x, y, cx, cy;      // dialog units
    std::string_view text; // for an icon, empty; see iconId
    std::uint32_t style;   // DlgStyle bits
    UINT iconId;           // for DlgItemKind::Icon
};
struct CDialogRes
{
    UINT id;
    std::string_view caption;
    std::string_view fontName;
    int pointSize;
    int cx, cy; // dialog units
    std::span<const CDialogItemRes> items;
};

// An icon as images of several sizes, each stored as PNG bytes.
struct CIconImageRes
{
    int size; // pixels, square
    std::span<const unsigned char> png;
};
struct CIconRes
{
    UINT id;
    std::span<const CIconImageRes> images;
};

// The version block.
struct CVersionRes
{
    std::uint16_t fileVersion[4];
    std::uint16_t productVersion[4];
    std::string_view fileVersionText;
    std::string_view fileDescription;
    std::string_view internalName;
    std::string_view originalFileName;
    std::string_view productName;
    std::string_view companyName;
    std::string_view legalTrademarks;
};

// Everything the program supplies, handed to the framework at start-up.
struct CResourceSet
{
    std::span<const CStringRes> strings;
    std::span<const CMenuTable> menus;
    std::span<const CAccelTable> accelerators;
    std::span<const CDialogRes> dialogs;
    std::span<const CIconRes> icons;
    const CVersionRes* version;
};
