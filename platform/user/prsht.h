// Property sheets: a frame window holding pages (child dialogs built from
// templates), one of them shown at a time, with OK, Cancel, Apply and Help.
//
// A page's dialog is created the first time the page is shown. The sheet
// tells pages what happens through WM_NOTIFY with a PSHNOTIFY:
//   PSN_SETACTIVE   each time a page becomes the current one; answering -1
//                   (DWLP_MSGRESULT) refuses the activation;
//   PSN_KILLACTIVE  to the current page before another one is shown and
//                   before OK/Apply; answering TRUE keeps the page;
//   PSN_APPLY       on OK (lParam TRUE) and Apply (lParam FALSE), to every
//                   page whose dialog exists, in page order; an answer of
//                   PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open (and
//                   PSNRET_INVALID also makes that page the current one);
//   PSN_RESET       on Cancel, to every page whose dialog exists.
// After Apply the current page, which was told it lost the activation, gets
// PSN_SETACTIVE again. The sheet has no tab row: pages are chosen with
// PSM_SETCURSEL (PSM_GETTABCONTROL answers NULL).
// PSM_CHANGED/PSM_UNCHANGED are kept per page; the Apply button is enabled
// while any page is marked changed.
//
// PropertySheetW is modal: it returns when the sheet is closed, with 1 when
// a page was applied (OK or Apply), 0 otherwise (-1 on failure). A modal
// script (cvx::testing::PushModalScript) receives the sheet window and
// drives it with the PSM_* messages (PSM_SETCURSEL selects a page,
// PSM_GETCURRENTPAGEHWND gives its dialog, PSM_PRESSBUTTON presses OK,
// Cancel or Apply).
#pragma once

#include <cstddef>

#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"

// HPROPSHEETPAGE is one of the base handle types.
struct PROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, PROPSHEETPAGEW* ppsp);
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam);

// PROPSHEETPAGEW.dwFlags
#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400
#define PSP_HIDEHEADER 0x00000800
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000
#define PSP_USEFUSIONCONTEXT 0x00004000

// page callback messages
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    const void* pResource;  // PSP_DLGINDIRECT: a template in memory
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
};
typedef PROPSHEETPAGEW* LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

// The sizes of the earlier layouts, which CreatePropertySheetPageW accepts.
#define PROPSHEETPAGEW_V1_SIZE offsetof(PROPSHEETPAGEW, pszHeaderTitle)
#define PROPSHEETPAGEW_V2_SIZE offsetof(PROPSHEETPAGEW, hActCtx)
#define PROPSHEETPAGEW_V3_SIZE offsetof(PROPSHEETPAGEW, hbmHeader)

// PROPSHEETHEADERW.dwFlags
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800
#define PSH_NOCONTEXTHELP 0x02000000

// sheet callback messages
#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;  // PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
};
typedef PROPSHEETHEADERW* LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#define MAXPROPPAGES 100

// ---------------------------------------------------------- notifications
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
typedef PSHNOTIFY* LPPSHNOTIFY;

#define PSN_FIRST (0U - 200U)
#define PSN_LAST (0U - 299U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

// ---------------------------------------------------------------- messages
#define PSM_SETCURSEL (WM_USER + 101)      // wParam index, lParam HPROPSHEETPAGE (wins when given)
#define PSM_REMOVEPAGE (WM_USER + 102)     // wParam index, lParam HPROPSHEETPAGE
#define PSM_ADDPAGE (WM_USER + 103)        // lParam HPROPSHEETPAGE
#define PSM_CHANGED (WM_USER + 104)        // wParam the page's dialog
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)      // wParam the page's dialog
#define PSM_APPLY (WM_USER + 110)
#define PSM_PRESSBUTTON (WM_USER + 113)    // wParam PSBTN_*
#define PSM_SETCURSELID (WM_USER + 114)    // lParam the page's template id
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)     // wParam index or HPROPSHEETPAGE to insert after, lParam the page
#define PSM_SETTITLEW (WM_USER + 120)      // wParam PSH_PROPTITLE or 0, lParam the text
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

#define ID_PSRESTARTWINDOWS 0x2
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// the sheet's own controls
#define ID_APPLY_NOW 0x3021
#define IDC_PS_TABCONTROL 0x3020

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page);
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header);

}  // extern "C"
