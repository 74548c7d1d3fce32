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
    UINT m_id;
    std::string_view m_text;
};

// One entry of a menu, in order. A POPUP opens a submenu that runs until its
// matching END; a SEPARATOR has no id and no text. "&" marks the mnemonic and
// "\t" separates the item's text from its shortcut text.
enum class EMenuKind : std::uint8_t { kPopup, kItem, kSeparator, kEnd };
struct CMenuRes
{
    EMenuKind m_kind;
    UINT m_command; // 0 for popups, separators and ends
    std::string_view m_text;
};
struct CMenuTable
{
    UINT m_id;
    std::span<const CMenuRes> m_entries;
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
    EVKey m_key;
    std::uint8_t m_modifiers; // EAccelMod bits
    UINT m_command;
};
struct CAccelTable
{
    UINT m_id;
    std::span<const CAccelRes> m_entries;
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
    EDlgItemKind m_kind;
    UINT m_id;                // 0 for none; 1 is OK
    int m_x, m_y, m_cx, m_cy; // dialog units
    std::string_view m_text;  // for an icon, empty; see m_iconId
    std::uint32_t m_style;    // EDlgStyle bits
    UINT m_iconId;            // for EDlgItemKind::kIcon
};
struct CDialogRes
{
    UINT m_id;
    std::string_view m_caption;
    std::string_view m_fontName;
    int m_pointSize;
    int m_cx, m_cy; // dialog units
    std::span<const CDialogItemRes> m_items;
};

// An icon as images of several sizes, each stored as PNG bytes.
struct CIconImageRes
{
    int m_size; // pixels, square
    std::span<const unsigned char> m_png;
};
struct CIconRes
{
    UINT m_id;
    std::span<const CIconImageRes> m_images;
};

// The version block.
struct CVersionRes
{
    std::uint16_t m_fileVersion[4];
    std::uint16_t m_productVersion[4];
    std::string_view m_fileVersionText;
    std::string_view m_fileDescription;
    std::string_view m_internalName;
    std::string_view m_originalFileName;
    std::string_view m_productName;
    std::string_view m_companyName;
    std::string_view m_legalTrademarks;
};

// Everything the program supplies, handed to the framework at start-up.
struct CResourceSet
{
    std::span<const CStringRes> m_strings;
    std::span<const CMenuTable> m_menus;
    std::span<const CAccelTable> m_accelerators;
    std::span<const CDialogRes> m_dialogs;
    std::span<const CIconRes> m_icons;
    const CVersionRes* m_version;
};
