// The common property-sheet UI: one sheet that several callers fill.
//
// A caller enters through CommonPropertySheetUIW with a PFNPROPSHEETUI
// function; that function is called with PROPSHEETUI_INFO.Reason set to
// PROPSHEETUI_REASON_INIT and adds pages through pfnComPropSheet:
//  - CPSFUNC_ADD_PROPSHEETPAGEW / CPSFUNC_ADD_HPROPSHEETPAGE: ordinary pages;
//  - CPSFUNC_ADD_PCOMPROPSHEETUIW: pages built from OPTITEMs, either the
//    caller's DLGPAGEs (its own dialog templates) or the standard tree page
//    that shows every item in a tree with the control of the selected item;
//  - CPSFUNC_ADD_PFNPROPSHEETUI: another PFNPROPSHEETUI, called in turn
//    (nesting), whose pages join the same sheet.
// Each call answers a handle of the group or page it added (0 on failure).
// After the sheet closes every PFNPROPSHEETUI gets PROPSHEETUI_REASON_SET_RESULT
// (its children's results) and PROPSHEETUI_REASON_DESTROY, children first.
//
// OPTITEM callbacks (COMPROPSHEETUI.pfnCallBack) are made for items with
// OPTIF_CALLBACK when their selection changes and, for every item group, when
// its page is activated, deactivated or applied; the answer
// CPSUICB_ACTION_OPTIF_CHANGED makes the page re-read every item that has
// OPTIF_CHANGED set (the flag is cleared once the item is shown anew).
//
// Records follow the natural 64-bit layout of their fields; the 32-bit sizes
// quoted by callers (OPTITEM 52, OPTPARAM 24, OIEXT 28) are those of a 32-bit
// build of the same declarations.
#pragma once

#include "platform/base/module.h"
#include "platform/user/prsht.h"
#include "platform/user/winuser.h"

// ---------------------------------------------------------------- callbacks
struct PROPSHEETUI_INFO;
typedef PROPSHEETUI_INFO* PPROPSHEETUI_INFO;
typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

struct CPSUICBPARAM;
typedef CPSUICBPARAM* PCPSUICBPARAM;
typedef LONG(CALLBACK* _CPSUICALLBACK)(PCPSUICBPARAM pCPSUICBParam);

// ------------------------------------------------------------- option types
// TVOT_*: the kind of an OPTTYPE, which decides the control of its item.
#define TVOT_2STATES 0     // two OPTPARAMs: two radio buttons
#define TVOT_3STATES 1     // three OPTPARAMs: three radio buttons
#define TVOT_UDARROW 2     // up-down number: Sel the value, OPTPARAM[1] range (IconID low, lParam high)
#define TVOT_TRACKBAR 3    // slider: Sel the value, OPTPARAM[1] range, OPTPARAM[2].IconID the step
#define TVOT_SCROLLBAR 4   // scroll bar: as the slider
#define TVOT_LISTBOX 5     // Count OPTPARAMs in a list box
#define TVOT_COMBOBOX 6    // Count OPTPARAMs in a drop-down list
#define TVOT_EDITBOX 7     // text in pSel; OPTPARAM[1].IconID the buffer size in characters
#define TVOT_PUSHBUTTON 8  // a button: OPTPARAM[0].Style PUSHBUTTON_TYPE_*
#define TVOT_CHKBOX 9      // check box: Sel 0 or 1
#define TVOT_NSTATES_EX 10 // Count OPTPARAMs as radio buttons
#define TVOT_LAST TVOT_NSTATES_EX

// OPTTYPE.Flags
#define OPTTF_TYPE_DISABLED 0x01
#define OPTTF_NOSPACE_BEFORE_POSTFIX 0x02
#define OPTTF_MASK 0x03

// OPTTYPE.Style
#define OTS_LBCB_SORT 0x0001
#define OTS_LBCB_PROPPAGE_LBUSECB 0x0002
#define OTS_LBCB_PROPPAGE_CBUSELB 0x0004
#define OTS_LBCB_INCL_ITEM_NONE 0x0008
#define OTS_LBCB_NO_ICON16_IN_ITEM 0x0010
#define OTS_PUSH_INCL_SETUP_TITLE 0x0020
#define OTS_PUSH_NO_DOT_DOT_DOT 0x0040
#define OTS_PUSH_ENABLE_ALWAYS 0x0080
#define OTS_MASK 0x00FF

// OPTPARAM.Flags
#define OPTPF_HIDE 0x01
#define OPTPF_DISABLED 0x02
#define OPTPF_ICONID_AS_HICON 0x04
#define OPTPF_OVERLAY_WARNING_ICON 0x08
#define OPTPF_OVERLAY_STOP_ICON 0x10
#define OPTPF_OVERLAY_NO_ICON 0x20
#define OPTPF_USE_HDLGTEMPLATE 0x40
#define OPTPF_MASK 0x7F

// OPTPARAM.Style of a TVOT_PUSHBUTTON
#define PUSHBUTTON_TYPE_DLGPROC 0
#define PUSHBUTTON_TYPE_CALLBACK 1
#define PUSHBUTTON_TYPE_HTCLRADJ 2
#define PUSHBUTTON_TYPE_HTSETUP 3

struct OPTPARAM {
  WORD cbSize;
  BYTE Flags;
  BYTE Style;
  LPWSTR pData;  // the option's text (or a string id below 0x10000)
  ULONG_PTR IconID;
  LPARAM lParam;
  ULONG_PTR dwReserved[2];
};
typedef OPTPARAM* POPTPARAM;

struct OPTTYPE {
  WORD cbSize;
  BYTE Type;  // TVOT_*
  BYTE Flags;
  WORD Count;
  WORD BegCtrlID;  // first control id on a DLGPAGE of the caller
  POPTPARAM pOptParam;
  WORD Style;
  WORD wReserved[3];
  ULONG_PTR dwReserved[3];
};
typedef OPTTYPE* POPTTYPE;

// ---------------------------------------------------- extended push button
#define EPF_PUSH_TYPE_DLGPROC 0x0001
#define EPF_INCL_SETUP_TITLE 0x0002
#define EPF_NO_DOT_DOT_DOT 0x0004
#define EPF_ICONID_AS_HICON 0x0008
#define EPF_OVERLAY_WARNING_ICON 0x0010
#define EPF_OVERLAY_STOP_ICON 0x0020
#define EPF_OVERLAY_NO_ICON 0x0040
#define EPF_USE_HDLGTEMPLATE 0x0080
#define EPF_MASK 0x00FF

struct EXTPUSH {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  union {
    DLGPROC DlgProc;  // EPF_PUSH_TYPE_DLGPROC: a dialog from DlgTemplateID
    FARPROC pfnCallBack;
  };
  ULONG_PTR IconID;
  union {
    WORD DlgTemplateID;
    HANDLE hDlgTemplate;
  };
  ULONG_PTR dwReserved[3];
};
typedef EXTPUSH* PEXTPUSH;

// ---------------------------------------------------- extended check box
#define ECBF_CHECKNAME_AT_FRONT 0x0001
#define ECBF_CHECKNAME_ONLY_ENABLED 0x0002
#define ECBF_ICONID_AS_HICON 0x0004
#define ECBF_OVERLAY_WARNING_ICON 0x0008
#define ECBF_OVERLAY_ECBICON_IF_CHECKED 0x0010
#define ECBF_OVERLAY_STOP_ICON 0x0020
#define ECBF_OVERLAY_NO_ICON 0x0040
#define ECBF_CHECKNAME_ONLY 0x0080
#define ECBF_MASK 0x00FF

struct EXTCHKBOX {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  LPWSTR pSeparator;
  LPWSTR pCheckedName;
  ULONG_PTR IconID;
  WORD wReserved[4];
  ULONG_PTR dwReserved[2];
};
typedef EXTCHKBOX* PEXTCHKBOX;

// ------------------------------------------------------ item extension
#define OIEXTF_ANSI_STRING 0x0001

struct OIEXT {
  WORD cbSize;
  WORD Flags;
  HINSTANCE hInstCaller;  // module of the item's string ids
  LPWSTR pHelpFile;
  ULONG_PTR dwReserved[4];
};
typedef OIEXT* POIEXT;

// ------------------------------------------------------------------ items
// OPTITEM.Flags
#define OPTIF_COLLAPSE 0x00000001L
#define OPTIF_HIDE 0x00000002L
#define OPTIF_CALLBACK 0x00000004L
#define OPTIF_CHANGED 0x00000008L
#define OPTIF_CHANGEONCE 0x00000010L
#define OPTIF_DISABLED 0x00000020L
#define OPTIF_ECB_CHECKED 0x00000040L
#define OPTIF_EXT_HIDE 0x00000080L
#define OPTIF_EXT_DISABLED 0x00000100L
#define OPTIF_SEL_AS_HICON 0x00000200L
#define OPTIF_EXT_IS_EXTPUSH 0x00000400L
#define OPTIF_NO_GROUPBOX_NAME 0x00000800L
#define OPTIF_OVERLAY_WARNING_ICON 0x00001000L
#define OPTIF_OVERLAY_STOP_ICON 0x00002000L
#define OPTIF_OVERLAY_NO_ICON 0x00004000L
#define OPTIF_INITIAL_TVITEM 0x00008000L
#define OPTIF_HAS_POIEXT 0x00010000L
#define OPTIF_MASK 0x0001FFFFL

// OPTITEM.DMPubID: the standard items of a printer's document settings
#define DMPUB_NONE 0
#define DMPUB_FIRST 1
#define DMPUB_ORIENTATION 1
#define DMPUB_SCALE 2
#define DMPUB_COPIES_COLLATE 3
#define DMPUB_DEFSOURCE 4
#define DMPUB_PRINTQUALITY 5
#define DMPUB_COLOR 6
#define DMPUB_DUPLEX 7
#define DMPUB_TTOPTION 8
#define DMPUB_FORMNAME 9
#define DMPUB_ICMMETHOD 10
#define DMPUB_ICMINTENT 11
#define DMPUB_MEDIATYPE 12
#define DMPUB_DITHERTYPE 13
#define DMPUB_OUTPUTBIN 14
#define DMPUB_QUALITY 15
#define DMPUB_NUP 16
#define DMPUB_PAGEORDER 17
#define DMPUB_NUP_DIRECTION 18
#define DMPUB_MANUAL_DUPLEX 19
#define DMPUB_STAPLE 20
#define DMPUB_BOOKLET_EDGE 21
#define DMPUB_LAST 21
#define DMPUB_OEM_PAPER_ITEM 97
#define DMPUB_OEM_GRAPHIC_ITEM 98
#define DMPUB_OEM_ROOT_ITEM 99
#define DMPUB_USER 100

// Hide bits for CPSFUNC_SET_DMPUB_HIDEBITS: bit DMPubID - 1.
#define MAKE_DMPUB_HIDEBIT(DMPub) (((DWORD)0x01) << ((DMPub) - 1))

// OPTITEM.Level: 0 is a top item; an item belongs to the nearest earlier
// item of a lower level.
struct OPTITEM {
  WORD cbSize;
  BYTE Level;
  BYTE DlgPageIdx;  // the DLGPAGE it shows on
  DWORD Flags;      // OPTIF_*
  ULONG_PTR UserData;
  LPWSTR pName;  // a text, or a string id (at most 0xFFFF)
  union {
    LONG Sel;     // index of the selected OPTPARAM, or the value
    LPWSTR pSel;  // TVOT_EDITBOX: the text
  };
  union {
    PEXTCHKBOX pExtChkBox;
    PEXTPUSH pExtPush;  // OPTIF_EXT_IS_EXTPUSH
  };
  POPTTYPE pOptType;  // null: a header item with no control
  DWORD HelpIndex;
  BYTE DMPubID;
  BYTE UserItemID;
  WORD wReserved;
  POIEXT pOIExt;  // OPTIF_HAS_POIEXT
  ULONG_PTR dwReserved[3];
};
typedef OPTITEM* POPTITEM;

// ------------------------------------------------------------------ pages
#define DPF_ICONID_AS_HICON 0x0001
#define DPF_USE_HDLGTEMPLATE 0x0002

// DLGPAGE.DlgTemplateID of the standard pages
#define DP_STD_RESERVED_START 0xFFF0
#define DP_STD_DOCPROPPAGE1 0xFFFD
#define DP_STD_DOCPROPPAGE2 0xFFFE
#define DP_STD_TREEVIEWPAGE 0xFFFF

struct DLGPAGE {
  WORD cbSize;
  WORD Flags;
  DLGPROC DlgProc;  // called before the standard handling of the page's messages
  LPWSTR pTabName;
  ULONG_PTR IconID;
  union {
    WORD DlgTemplateID;  // in COMPROPSHEETUI.hInstCaller, or DP_STD_*
    HANDLE hDlgTemplate;
  };
};
typedef DLGPAGE* PDLGPAGE;

// Ready-made page sets for COMPROPSHEETUI.pDlgPage
#define CPSUI_PDLGPAGE_DOCPROP ((PDLGPAGE)(ULONG_PTR)1)
#define CPSUI_PDLGPAGE_ADVDOCPROP ((PDLGPAGE)(ULONG_PTR)2)
#define CPSUI_PDLGPAGE_PRINTERPROP ((PDLGPAGE)(ULONG_PTR)3)
#define CPSUI_PDLGPAGE_TREEVIEWONLY ((PDLGPAGE)(ULONG_PTR)4)
#define MAX_DLGPAGE_COUNT 64

// COMPROPSHEETUI.Flags
#define CPSUIF_UPDATE_PERMISSION 0x0001
#define CPSUIF_ICONID_AS_HICON 0x0002
#define CPSUIF_ABOUT_CALLBACK 0x0004

#define COMPROPSHEETUI_VERSION 0x0500

struct COMPROPSHEETUI {
  WORD cbSize;
  WORD Flags;
  HINSTANCE hInstCaller;
  LPWSTR pCallerName;
  ULONG_PTR UserData;
  LPWSTR pHelpFile;
  _CPSUICALLBACK pfnCallBack;
  POPTITEM pOptItem;
  PDLGPAGE pDlgPage;
  WORD cOptItem;
  WORD cDlgPage;
  ULONG_PTR IconID;
  LPWSTR pOptItemName;
  WORD CallerVersion;
  WORD OptItemVersion;
  ULONG_PTR dwReserved[4];
};
typedef COMPROPSHEETUI* PCOMPROPSHEETUI;

// -------------------------------------------------------- item callbacks
#define CPSUICB_REASON_SEL_CHANGED 0
#define CPSUICB_REASON_PUSHBUTTON 1
#define CPSUICB_REASON_ECB_CHANGED 2
#define CPSUICB_REASON_DLGPROC 3
#define CPSUICB_REASON_UNDO_CHANGES 4
#define CPSUICB_REASON_EXTPUSH 5
#define CPSUICB_REASON_APPLYNOW 6
#define CPSUICB_REASON_OPTITEM_SETFOCUS 7
#define CPSUICB_REASON_ITEMS_REVERTED 8
#define CPSUICB_REASON_ABOUT 9
#define CPSUICB_REASON_SETACTIVE 10
#define CPSUICB_REASON_KILLACTIVE 11

#define CPSUICB_ACTION_NONE 0
#define CPSUICB_ACTION_OPTIF_CHANGED 1
#define CPSUICB_ACTION_REINIT_ITEMS 2
#define CPSUICB_ACTION_NO_APPLY_EXIT 3
#define CPSUICB_ACTION_ITEMS_APPLIED 4

struct CPSUICBPARAM {
  WORD cbSize;
  WORD Reason;  // CPSUICB_REASON_*
  HWND hDlg;    // the page's dialog
  POPTITEM pOptItem;
  WORD cOptItem;
  WORD Flags;
  POPTITEM pCurItem;  // the item concerned (the first item for page reasons)
  union {
    LONG OldSel;  // SEL_CHANGED: the selection before the change
    LPWSTR pOldSel;
  };
  ULONG_PTR UserData;  // COMPROPSHEETUI.UserData
  ULONG_PTR Result;    // APPLYNOW: what CPSFUNC_SET_RESULT will report
};

// ------------------------------------------------------------ the protocol
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3
#define PROPSHEETUI_REASON_GET_ICON 4
#define PROPSHEETUI_REASON_BEFORE_INIT 5
#define MAX_PROPSHEETUI_REASON_INDEX 5

#define PROPSHEETUI_INFO_VERSION 0x0100

#define PSUIINFO_UNICODE 0x0001

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;  // PROPSHEETUI_REASON_*
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;  // the lParam of the call that added this function
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

// PROPSHEETUI_INFO_HEADER.Flags
#define PSUIHDRF_OBSOLETE 0x0001
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
#define PSUIHDRF_USEHICON 0x0008
#define PSUIHDRF_DEFTITLE 0x0010
#define PSUIHDRF_EXACT_PTITLE 0x0020

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
};
typedef PROPSHEETUI_INFO_HEADER* PPROPSHEETUI_INFO_HEADER;

struct PROPSHEETUI_GETICON_INFO {
  WORD cbSize;
  WORD Flags;
  WORD cxIcon;
  WORD cyIcon;
  HICON hIcon;
};
typedef PROPSHEETUI_GETICON_INFO* PPROPSHEETUI_GETICON_INFO;

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;  // the child whose result this is
  LRESULT Result;
};
typedef SETRESULT_INFO* PSETRESULT_INFO;

// Results of a sheet (CommonPropertySheetUIW's *pResult, CPSFUNC_SET_RESULT)
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// ------------------------------------------------- sheet functions (CPSFUNC)
#define CPSFUNC_ADD_HPROPSHEETPAGE 0
#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_ADD_PCOMPROPSHEETUIW 3
#define CPSFUNC_ADD_PFNPROPSHEETUIW 5
#define CPSFUNC_DELETE_HCOMPROPSHEET 6
#define CPSFUNC_SET_HSTARTPAGE 7
#define CPSFUNC_GET_PAGECOUNT 8
#define CPSFUNC_SET_RESULT 9
#define CPSFUNC_GET_HPSUIPAGES 10
#define CPSFUNC_LOAD_CPSUI_STRINGW 12
#define CPSFUNC_LOAD_CPSUI_ICON 13
#define CPSFUNC_GET_PFNPROPSHEETUI_ICON 14
#define CPSFUNC_INSERT_PSUIPAGEW 17
#define CPSFUNC_SET_PSUIPAGE_TITLEW 19
#define CPSFUNC_SET_PSUIPAGE_ICON 20
#define CPSFUNC_SET_DATABLOCK 21
#define CPSFUNC_QUERY_DATABLOCK 22
#define CPSFUNC_SET_DMPUB_HIDEBITS 23
#define CPSFUNC_IGNORE_CPSUI_PSN_APPLY 24
#define CPSFUNC_DO_APPLY_CPSUI 25
#define CPSFUNC_SET_FUSION_CONTEXT 26
#define MAX_CPSFUNC_INDEX 26

#define CPSFUNC_ADD_PCOMPROPSHEETUI CPSFUNC_ADD_PCOMPROPSHEETUIW
#define CPSFUNC_ADD_PFNPROPSHEETUI CPSFUNC_ADD_PFNPROPSHEETUIW
#define CPSFUNC_LOAD_CPSUI_STRING CPSFUNC_LOAD_CPSUI_STRINGW
#define CPSFUNC_INSERT_PSUIPAGE CPSFUNC_INSERT_PSUIPAGEW
#define CPSFUNC_SET_PSUIPAGE_TITLE CPSFUNC_SET_PSUIPAGE_TITLEW
#define CPSFUNC_ADD_PROPSHEETPAGE CPSFUNC_ADD_PROPSHEETPAGEW

// CPSFUNC_SET_HSTARTPAGE lParam2 when lParam1 is 0: a standard page
#define SSP_TVPAGE 10000
#define SSP_STDPAGE1 10001
#define SSP_STDPAGE2 10002

// CPSFUNC_IGNORE_CPSUI_PSN_APPLY lParam1
#define APPLYCPSUI_NO_NEWDEF 0x00000001
#define APPLYCPSUI_OK_CANCEL_BUTTON 0x00000002

// CPSFUNC_INSERT_PSUIPAGEW
#define PSUIPAGEINSERT_GROUP_PARENT 0
#define PSUIPAGEINSERT_PCOMPROPSHEETUI 1
#define PSUIPAGEINSERT_PFNPROPSHEETUI 2
#define PSUIPAGEINSERT_PROPSHEETPAGE 3
#define PSUIPAGEINSERT_HPROPSHEETPAGE 4
#define PSUIPAGEINSERT_DLL 5
#define MAX_PSUIPAGEINSERT_INDEX 5

#define INSPSUIPAGE_MODE_BEFORE 0
#define INSPSUIPAGE_MODE_AFTER 1
#define INSPSUIPAGE_MODE_FIRST_CHILD 2
#define INSPSUIPAGE_MODE_LAST_CHILD 3
#define INSPSUIPAGE_MODE_INDEX 4

struct INSERTPSUIPAGE_INFO {
  WORD cbSize;
  BYTE Type;  // PSUIPAGEINSERT_*
  BYTE Mode;  // INSPSUIPAGE_MODE_*
  ULONG_PTR dwData1;  // the page source (PCOMPROPSHEETUI, PFNPROPSHEETUI, ...)
  ULONG_PTR dwData2;  // PFNPROPSHEETUI: its lParam
  ULONG_PTR dwData3;
};
typedef INSERTPSUIPAGE_INFO* PINSERTPSUIPAGE_INFO;

// CPSFUNC_SET_DATABLOCK / CPSFUNC_QUERY_DATABLOCK: named blocks of bytes kept
// by the sheet and shared by its callers (lParam2 is the name, a DWORD).
struct CPSUIDATABLOCK {
  DWORD cbData;
  LPBYTE pbData;
};
typedef CPSUIDATABLOCK* PCPSUIDATABLOCK;

// What a page's dialog finds in lParam of WM_INITDIALOG when it was added by
// CPSFUNC_ADD_PROPSHEETPAGEW: the PROPSHEETPAGEW as the sheet copied it, and
// right after its dwSize bytes a PSPINFO (the caller's lParam stays in the
// page's lParam).
struct PSPINFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hComPropSheet;
  HANDLE hCPSUIPage;
  PFNCOMPROPSHEET pfnComPropSheet;
};
typedef PSPINFO* PPSPINFO;

// ------------------------------------------------------------------ errors
// What CommonPropertySheetUIW and the CPSFUNC_ADD_* calls answer when a
// record is refused (the thread error is set too).
#define ERR_CPSUI_GETLASTERROR -1
#define ERR_CPSUI_ALLOCMEM_FAILED -2
#define ERR_CPSUI_INVALID_PDATA -3
#define ERR_CPSUI_INVALID_LPARAM -4
#define ERR_CPSUI_NULL_HINST -5
#define ERR_CPSUI_NULL_CALLERNAME -6
#define ERR_CPSUI_NULL_OPTITEMNAME -7
#define ERR_CPSUI_NO_PROPSHEETPAGE -8
#define ERR_CPSUI_TOO_MANY_PROPSHEETPAGES -9
#define ERR_CPSUI_CREATEPROPPAGE_FAILED -10
#define ERR_CPSUI_MORE_THAN_ONE_TVPAGE -11
#define ERR_CPSUI_MORE_THAN_ONE_STDPAGE -12
#define ERR_CPSUI_INVALID_PDLGPAGE -13
#define ERR_CPSUI_INVALID_DLGPAGE_CBSIZE -14
#define ERR_CPSUI_TOO_MANY_DLGPAGES -15
#define ERR_CPSUI_INVALID_DLGPAGEIDX -16
#define ERR_CPSUI_SUBITEM_DIFF_DLGPAGEIDX -17
#define ERR_CPSUI_NULL_POPTITEM -18
#define ERR_CPSUI_INVALID_OPTITEM_CBSIZE -19
#define ERR_CPSUI_INVALID_OPTTYPE_CBSIZE -20
#define ERR_CPSUI_INVALID_OPTTYPE_COUNT -21
#define ERR_CPSUI_INVALID_OPTPARAM_CBSIZE -22
#define ERR_CPSUI_INVALID_TVOT_TYPE -23
#define ERR_CPSUI_INVALID_EDITBOX_PSEL -24
#define ERR_CPSUI_INVALID_EDITBOX_BUF_SIZE -25
#define ERR_CPSUI_INVALID_ECB_CBSIZE -26
#define ERR_CPSUI_INVALID_EXTPUSH_CBSIZE -27
#define ERR_CPSUI_INVALID_DMPUBID -29
#define ERR_CPSUI_INVALID_DMPUB_TVOT -30
#define ERR_CPSUI_CREATE_TRACKBAR_FAILED -31
#define ERR_CPSUI_CREATE_UDARROW_FAILED -32
#define ERR_CPSUI_CREATE_IMAGELIST_FAILED -33
#define ERR_CPSUI_INVALID_TVOT_FLAGS -34
#define ERR_CPSUI_INVALID_LBCB_TYPE -35
#define ERR_CPSUI_INVALID_LEVEL -39
#define ERR_CPSUI_DMCOPIES_USE_EXTPUSH -42
#define ERR_CPSUI_ZERO_OPTITEM -44
#define ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED -9999
#define ERR_CPSUI_INTERNAL_ERROR -10000

// ------------------------------------------------ standard strings and icons
// Ids below 0x10000 used as pName/pData of items name these standard texts
// when no caller module has them (CPSFUNC_LOAD_CPSUI_STRINGW loads them).
#define IDS_CPSUI_STRID_FIRST 64700
#define IDS_CPSUI_SETUP 64700
#define IDS_CPSUI_MORE 64701
#define IDS_CPSUI_CHANGE 64702
#define IDS_CPSUI_OPTION 64703
#define IDS_CPSUI_OF 64704
#define IDS_CPSUI_RANGE_FROM 64705
#define IDS_CPSUI_TO 64706
#define IDS_CPSUI_COLON_SEP 64707
#define IDS_CPSUI_PERCENT 64711
#define IDS_CPSUI_PROPERTIES 64713
#define IDS_CPSUI_DEFAULTDOCUMENT 64714
#define IDS_CPSUI_DOCUMENT 64715
#define IDS_CPSUI_ADVANCEDOCUMENT 64716
#define IDS_CPSUI_PRINTER 64717
#define IDS_CPSUI_AUTOSELECT 64718
#define IDS_CPSUI_PAPER_OUTPUT 64719
#define IDS_CPSUI_GRAPHIC 64720
#define IDS_CPSUI_OPTIONS 64721
#define IDS_CPSUI_ADVANCED 64722
#define IDS_CPSUI_STDDOCPROPTAB 64723
#define IDS_CPSUI_STDDOCPROPTVTAB 64724
#define IDS_CPSUI_DEVICEOPTIONS 64725
#define IDS_CPSUI_FALSE 64726
#define IDS_CPSUI_TRUE 64727
#define IDS_CPSUI_NO 64728
#define IDS_CPSUI_YES 64729
#define IDS_CPSUI_OFF 64730
#define IDS_CPSUI_ON 64731
#define IDS_CPSUI_DEFAULT 64732
#define IDS_CPSUI_ERROR 64733
#define IDS_CPSUI_NONE 64734
#define IDS_CPSUI_NOT 64735
#define IDS_CPSUI_EXIST 64736
#define IDS_CPSUI_NOTINSTALLED 64737
#define IDS_CPSUI_ORIENTATION 64738
#define IDS_CPSUI_SCALING 64739
#define IDS_CPSUI_NUM_OF_COPIES 64740
#define IDS_CPSUI_SOURCE 64741
#define IDS_CPSUI_PRINTQUALITY 64742
#define IDS_CPSUI_RESOLUTION 64743
#define IDS_CPSUI_COLOR_APPERANCE 64744
#define IDS_CPSUI_DUPLEX 64745
#define IDS_CPSUI_TTOPTION 64746
#define IDS_CPSUI_FORMNAME 64747
#define IDS_CPSUI_ICM 64748
#define IDS_CPSUI_ICMMETHOD 64749
#define IDS_CPSUI_ICMINTENT 64750
#define IDS_CPSUI_MEDIA 64751
#define IDS_CPSUI_DITHERING 64752
#define IDS_CPSUI_PORTRAIT 64753
#define IDS_CPSUI_LANDSCAPE 64754
#define IDS_CPSUI_ROT_LAND 64755
#define IDS_CPSUI_COLLATE 64756
#define IDS_CPSUI_COLLATED 64757
#define IDS_CPSUI_PRINTFLDSETTING 64758
#define IDS_CPSUI_DRAFT 64759
#define IDS_CPSUI_LOW 64760
#define IDS_CPSUI_MEDIUM 64761
#define IDS_CPSUI_HIGH 64762
#define IDS_CPSUI_PRESENTATION 64763
#define IDS_CPSUI_COLOR 64764
#define IDS_CPSUI_GRAYSCALE 64765
#define IDS_CPSUI_MONOCHROME 64766
#define IDS_CPSUI_SIMPLEX 64767
#define IDS_CPSUI_HORIZONTAL 64768
#define IDS_CPSUI_VERTICAL 64769
#define IDS_CPSUI_LONG_SIDE 64770
#define IDS_CPSUI_SHORT_SIDE 64771
#define IDS_CPSUI_TT_PRINTASGRAPHIC 64772
#define IDS_CPSUI_TT_DOWNLOADSOFT 64773
#define IDS_CPSUI_TT_DOWNLOADVECT 64774
#define IDS_CPSUI_TT_SUBDEV 64775
#define IDS_CPSUI_ICM_BLACKWHITE 64776
#define IDS_CPSUI_ICM_NO 64777
#define IDS_CPSUI_ICM_YES 64778
#define IDS_CPSUI_STANDARD 64783
#define IDS_CPSUI_OUTPUTBIN 64784
#define IDS_CPSUI_QUALITY_SETTINGS 64785
#define IDS_CPSUI_NUP 64786
#define IDS_CPSUI_PAGEORDER 64787
#define IDS_CPSUI_FRONTTOBACK 64788
#define IDS_CPSUI_BACKTOFRONT 64789
#define IDS_CPSUI_INSTALLED 64790
#define IDS_CPSUI_INSTALLABLE_OPTION 64791
#define IDS_CPSUI_UPPER_TRAY 64792
#define IDS_CPSUI_LOWER_TRAY 64793
#define IDS_CPSUI_MIDDLE_TRAY 64794
#define IDS_CPSUI_MANUAL_TRAY 64795
#define IDS_CPSUI_ENVELOPE_TRAY 64796
#define IDS_CPSUI_TRACTOR_TRAY 64797
#define IDS_CPSUI_SMALLFMT_TRAY 64798
#define IDS_CPSUI_LARGEFMT_TRAY 64799
#define IDS_CPSUI_LARGECAP_TRAY 64800
#define IDS_CPSUI_CASSETTE_TRAY 64801
#define IDS_CPSUI_DEFAULT_TRAY 64802
#define IDS_CPSUI_FORMSOURCE 64803
#define IDS_CPSUI_MANUALFEED 64804
#define IDS_CPSUI_PRINTERMEM_KB 64805
#define IDS_CPSUI_PRINTERMEM_MB 64806
#define IDS_CPSUI_PAGEPROTECT 64807
#define IDS_CPSUI_HALFTONE_SETUP 64808
#define IDS_CPSUI_NUP_NORMAL 64809
#define IDS_CPSUI_NUP_TWOUP 64810
#define IDS_CPSUI_NUP_FOURUP 64811
#define IDS_CPSUI_NUP_SIXUP 64812
#define IDS_CPSUI_NUP_NINEUP 64813
#define IDS_CPSUI_NUP_SIXTEENUP 64814
#define IDS_CPSUI_NUP_BOOKLET 64815
#define IDS_CPSUI_STRID_LAST 64815

#define IDI_CPSUI_ICONID_FIRST 64000
#define IDI_CPSUI_EMPTY 64000
#define IDI_CPSUI_SEL_NONE 64001
#define IDI_CPSUI_WARNING 64002
#define IDI_CPSUI_NO 64003
#define IDI_CPSUI_YES 64004
#define IDI_CPSUI_FALSE 64005
#define IDI_CPSUI_TRUE 64006
#define IDI_CPSUI_OFF 64007
#define IDI_CPSUI_ON 64008
#define IDI_CPSUI_PAPER_OUTPUT 64009
#define IDI_CPSUI_ENVELOPE 64010
#define IDI_CPSUI_MEM 64011
#define IDI_CPSUI_FONTCARTHDR 64012
#define IDI_CPSUI_FONTCART 64013
#define IDI_CPSUI_STAPLER_ON 64014
#define IDI_CPSUI_STAPLER_OFF 64015
#define IDI_CPSUI_HT_HOSTENTRY 64016
#define IDI_CPSUI_HT_DEVICE 64017
#define IDI_CPSUI_TT_PRINTASGRAPHIC 64018
#define IDI_CPSUI_TT_DOWNLOADSOFT 64019
#define IDI_CPSUI_TT_DOWNLOADVECT 64020
#define IDI_CPSUI_TT_SUBDEV 64021
#define IDI_CPSUI_PORTRAIT 64022
#define IDI_CPSUI_LANDSCAPE 64023
#define IDI_CPSUI_ROT_LAND 64024
#define IDI_CPSUI_AUTOSEL 64025
#define IDI_CPSUI_PAPER_TRAY 64026
#define IDI_CPSUI_MANUAL_FEED 64031
#define IDI_CPSUI_DUPLEX_NONE 64034
#define IDI_CPSUI_DUPLEX_HORZ 64035
#define IDI_CPSUI_DUPLEX_VERT 64036
#define IDI_CPSUI_COLOR 64040
#define IDI_CPSUI_MONO 64041
#define IDI_CPSUI_STOP 64047
#define IDI_CPSUI_OPTION 64048
#define IDI_CPSUI_PRINTER 64050
#define IDI_CPSUI_GENERIC_OPTION 64090
#define IDI_CPSUI_GENERIC_ITEM 64091
#define IDI_CPSUI_ICONID_LAST 64091

// ------------------------------------------------ the tree page's controls
// The standard tree page (DP_STD_TREEVIEWPAGE) is a dialog with these
// controls; a callback finds them on CPSUICBPARAM.hDlg. The item control
// shown for the selected item is one of the *_CTRL ids.
#define IDD_CPSUI_TREEVIEW_PAGE 64500
#define IDC_CPSUI_TREEVIEW 1500          // the tree of items
#define IDC_CPSUI_ITEM_NAME 1501         // the selected item's name
#define IDC_CPSUI_ITEM_GROUP 1502        // the frame around the item's control
#define IDC_CPSUI_UNDO_CHANGES 1503      // puts the items back as they were when the page was shown (ITEMS_REVERTED)
#define IDC_CPSUI_ABOUT 1504             // the caller's name and version (CPSUIF_ABOUT_CALLBACK: ABOUT)
#define IDC_CPSUI_COMBOBOX 1510          // TVOT_COMBOBOX
#define IDC_CPSUI_LISTBOX 1511           // TVOT_LISTBOX
#define IDC_CPSUI_EDITBOX 1512           // TVOT_EDITBOX
#define IDC_CPSUI_UDARROW_EDIT 1513      // TVOT_UDARROW: the number
#define IDC_CPSUI_UDARROW 1514           //   and its arrows
#define IDC_CPSUI_TRACKBAR 1515          // TVOT_TRACKBAR
#define IDC_CPSUI_SCROLLBAR 1516         // TVOT_SCROLLBAR
#define IDC_CPSUI_PUSHBUTTON 1517        // TVOT_PUSHBUTTON
#define IDC_CPSUI_CHKBOX 1518            // TVOT_CHKBOX
#define IDC_CPSUI_RADIO_FIRST 1520       // TVOT_2STATES/3STATES/NSTATES_EX: one radio button per option,
#define IDC_CPSUI_RADIO_LAST 1535        //   up to 16
#define IDC_CPSUI_EXTPUSH 1540           // the item's extended push button
#define IDC_CPSUI_EXTCHKBOX 1541         // the item's extended check box
#define IDC_CPSUI_POSTFIX 1542           // the text after a number (OPTPARAM[0].pData)

extern "C" {

// Builds a sheet from pfnPropSheetUI (called with lParam as its
// PROPSHEETUI_INFO.lParamInit) and shows it modally. Answers the number of
// pages shown (> 0), or an ERR_CPSUI_* code; *pResult gets the sheet's
// result (CPSUI_OK when applied, CPSUI_CANCEL otherwise, or what the caller
// set with CPSFUNC_SET_RESULT).
LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult);

}  // extern "C"
