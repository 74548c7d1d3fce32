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
enum class EMenuKind : std::uint8_t { kPopup, kItem, kSeparator, kEnd };
struct CMenuRes
{
    EMenuKind kind;
    UINT command; // 0 for popups, separators and ends
    std::string_view text;
};
struct CMenuTable
{
    UINT id;
    std::span<const CMenuRes> entries;
};

// Virtual keys, modifier bits and accelerator entries.
enum class EVKey : std::uint16_t {
    kNone = 0,
    kBack,
    kTab,
    kReturn,
    kEscape,
    kDelete,
    kInsert,
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kF11,
    kF12,
    kA = 'A',
    kB,
    kC,
    kD,
    kE,
    kF,
    kG,
    kH,
    kI,
    kJ,
    kK,
    kL,
    kM,
    kN,
    kO,
    kP,
    kQ,
    kR,
    kS,
    kT,
    kU,
    kV,
    kW,
    kX,
    kY,
    kZ
};
enum EAccelMod : std::uint8_t { MOD_NONE = 0, MOD_CONTROL = 1, MOD_SHIFT = 2, MOD_ALT = 4 };
struct CAccelRes
{
    EVKey key;
    std::uint8_t modifiers; // EAccelMod bits
    UINT command;
};
struct CAccelTable
{
    UINT id;
    std::span<const CAccelRes> entries;
};

// A dialog template in dialog units, in tab order.
enum class EDlgItemKind : std::uint8_t { kIcon, kStatic, kPushButton };
enum EDlgStyle : std::uint32_t {
    DS_NONE = 0,
    DS_LEFT = 1 << 0,     // left-aligned text
    DS_NOPREFIX = 1 << 1, // "&" shown as is
    DS_GROUP = 1 << 2,    // starts a group
    DS_TABSTOP = 1 << 3,
    DS_DEFPUSHBUTTON = 1 << 4,
};
struct CDialogItemRes
{
    EDlgItemKind kind;
    UINT id;               // 0 for none; 1 is OK
    int x, y, cx, cy;      // dialog units
    std::string_view text; // for an icon, empty; see iconId
    std::uint32_t style;   // EDlgStyle bits
    UINT iconId;           // for EDlgItemKind::kIcon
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
