/*
 * Fixes the numbers by which commands, status indicators and strings are found in message maps and
 * resource tables. Commands and strings share one number space, because a command's id is also the
 * id of its prompt in CFrameWnd::GetMessageString. A new id must therefore not collide with either
 * kind.
 */
#pragma once
#include "framework/core/Resources.h"

// The framework's standard command and string ids.
inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_CLOSE = 57602;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_MRU_FIRST = 57616;
// Both ends belong to the range, which gives 16 ids. ID_EDIT_CLEAR follows at once, so the range
// cannot grow upwards.
inline constexpr UINT ID_FILE_MRU_LAST = 57631;
inline constexpr UINT ID_EDIT_CLEAR = 57632;
inline constexpr UINT ID_EDIT_CLEAR_ALL = 57633;
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_EDIT_CUT = 57635;
inline constexpr UINT ID_EDIT_FIND = 57636;
inline constexpr UINT ID_EDIT_PASTE = 57637;
inline constexpr UINT ID_EDIT_REPEAT = 57640;
inline constexpr UINT ID_EDIT_REPLACE = 57641;
inline constexpr UINT ID_EDIT_SELECT_ALL = 57642;
inline constexpr UINT ID_EDIT_UNDO = 57643;
inline constexpr UINT ID_EDIT_REDO = 57644;
inline constexpr UINT ID_WINDOW_SPLIT = 57653;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_NEXT_PANE = 57680;
inline constexpr UINT ID_PREV_PANE = 57681;
// CFrameWnd::OnPeerMenuSelect treats 0 as no command and shows an empty prompt.
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_INDICATOR_EXT = 59136;
inline constexpr UINT ID_INDICATOR_CAPS = 59137;
inline constexpr UINT ID_INDICATOR_NUM = 59138;
inline constexpr UINT ID_INDICATOR_SCRL = 59139;
inline constexpr UINT ID_INDICATOR_OVR = 59140;
inline constexpr UINT ID_INDICATOR_REC = 59141;
// Both a command and a control id: CFrameWnd::OnBarCheck looks for the bar by the command's own
// id, so the status bar must carry this number for the menu item to work.
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT AFX_IDS_APP_TITLE = 57344;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;
// GetMessageString adds (id - 0xF000) / 16 to this base, so the 20 strings cover the codes 0xF000
// to 0xF13F.
inline constexpr UINT AFX_IDS_SCFIRST = 61184; // window-manager menu prompts, 61184 to 61203
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// The framework's own strings (ids 61440 and up); the program's string table
// may override any of them.
inline constexpr UINT AFX_IDS_UNTITLED = 61443;
inline constexpr UINT AFX_IDS_OPENFILE = 61444;
inline constexpr UINT AFX_IDS_SAVEFILE = 61445;
inline constexpr UINT AFX_IDS_ALLFILTER = 61446;
// These ids lie above 0xF000 (61440), where GetMessageString would turn them into window-manager
// prompts; fetch them with LoadString or FindFrameworkString instead.
inline constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
inline constexpr UINT AFX_IDP_FILE_TOO_LARGE = 61701;
inline constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 61702;
inline constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 61703;
inline constexpr UINT AFX_IDP_ASK_TO_SAVE = 61704;
inline constexpr UINT AFX_IDP_FAILED_INVALID_FORMAT = 61705;
inline constexpr UINT AFX_IDP_FILE_NONE = 61710; // generic: names the cause as %2
// From here on, each id matches one specific cause in CFileException::GetErrorMessage.
inline constexpr UINT AFX_IDP_FILE_NOT_FOUND = 61711;
inline constexpr UINT AFX_IDP_FILE_BAD_PATH = 61712;
inline constexpr UINT AFX_IDP_FILE_ACCESS_DENIED = 61713;
inline constexpr UINT AFX_IDP_FILE_SHARING = 61714;
inline constexpr UINT AFX_IDP_FILE_DISKFULL = 61715;
inline constexpr UINT AFX_IDP_FILE_EOF = 61716;
