// CVWARNINGDATA: the warning pop-up record. The UI plug-in fills it from a
// pop-up macro of the helper XML document and hands it by value to the
// document-event dialog DLL's IShowWarningDialog. It crosses modules, so its
// layout is fixed at 2612 bytes on every build and holds no pointers.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

inline constexpr DWORD CV_WARNING_BODY_CCH = 1024;
inline constexpr DWORD CV_WARNING_PATH_CCH = 256;

// Kinds of pop-up (+12).
inline constexpr INT CV_POPUP_MSG_BOX = 0;
inline constexpr INT CV_POPUP_MODAL_DLG = 1;
inline constexpr INT CV_POPUP_MODELESS_DLG = 2;

struct CVWARNINGDATA {
  /*    0 */ INT iActive;    // 1 once a pop-up macro has started; shown only when non-zero
  /*    4 */ INT iTitleId;   // string id of the title
  /*    8 */ INT iIcon;      // MB_ICONWARNING (48), MB_ICONINFORMATION (64) or 0
  /*   12 */ INT iKind;      // CV_POPUP_*
  /*   16 */ INT iButtons;   // MB_OK (0), MB_OKCANCEL (1), MB_YESNO (4)
  /*   20 */ WCHAR szBody[CV_WARNING_BODY_CCH];
  /* 2068 */ INT iHelpId;
  /* 2072 */ INT iCheckBox;  // 1: the dialog shows its check box
  /* 2076 */ INT iDialogId;  // template of the event-dialog DLL
  /* 2080 */ BYTE abReserved[12];
  /* 2092 */ INT iButton1Id;  // string id of the first button
  /* 2096 */ INT iButton2Id;  // string id of the second button
  /* 2100 */ WCHAR szStringModule[CV_WARNING_PATH_CCH];  // full path of the string-resource DLL
};
static_assert(sizeof(CVWARNINGDATA) == 2612);
static_assert(offsetof(CVWARNINGDATA, iTitleId) == 4);
static_assert(offsetof(CVWARNINGDATA, iIcon) == 8);
static_assert(offsetof(CVWARNINGDATA, iKind) == 12);
static_assert(offsetof(CVWARNINGDATA, iButtons) == 16);
static_assert(offsetof(CVWARNINGDATA, szBody) == 20);
static_assert(offsetof(CVWARNINGDATA, iHelpId) == 2068);
static_assert(offsetof(CVWARNINGDATA, iCheckBox) == 2072);
static_assert(offsetof(CVWARNINGDATA, iDialogId) == 2076);
static_assert(offsetof(CVWARNINGDATA, abReserved) == 2080);
static_assert(offsetof(CVWARNINGDATA, iButton1Id) == 2092);
static_assert(offsetof(CVWARNINGDATA, iButton2Id) == 2096);
static_assert(offsetof(CVWARNINGDATA, szStringModule) == 2100);

// cvxevents' export: the printer, the record by value and a module that the
// asynchronous request unloads late (the UI plug-in passes null). It acts on
// MODAL_DLG only and answers 0 for the other kinds.
typedef int(WINAPI* PFN_ISHOWWARNINGDIALOG)(HANDLE hPrinter, CVWARNINGDATA data, HMODULE hFreeLater);
inline constexpr char CV_ISHOWWARNINGDIALOG_EXPORT[] = "IShowWarningDialog";
