// The common controls: trackbar, up-down, tooltips, tree view, list view
// (report view), toolbar, status bar, image lists, the extended combo and
// the tab control.
#pragma once

#include "platform/user/winuser.h"

// ------------------------------------------------------------ initialising
struct INITCOMMONCONTROLSEX {
  // Set to sizeof(INITCOMMONCONTROLSEX) by the caller before the call, so the receiver can tell
  // which layout it was handed.
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The OR of the eight bits from 0x01 to 0x80 above. Date, extended combo and rebar classes lie
// outside 0xFF and need their own bits beside it.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define UPDOWN_CLASSW u"msctls_updown32"
#define TOOLTIPS_CLASSW u"tooltips_class32"
#define WC_TREEVIEWW u"SysTreeView32"
#define WC_LISTVIEWW u"SysListView32"
#define WC_HEADERW u"SysHeader32"
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"
#define STATUSCLASSNAMEW u"msctls_statusbar32"
#define WC_COMBOBOXEXW u"ComboBoxEx32"
#define PROGRESS_CLASSW u"msctls_progress32"
#define WC_TABCONTROLW u"SysTabControl32"

// ------------------------------------------------------ common notifications
#define NM_FIRST 0U
// NM_FIRST is unsigned zero, so the subtraction wraps: NM_CLICK is 0xFFFFFFFE. Compare it with
// NMHDR::code as a UINT; widened to a signed 64-bit number, -2 would not match.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
// custom draw: the stages a control tells its parent of, and the answers
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
#define CDDS_ITEM 0x00010000
// The item bit joined to the stage gives 0x00010001. Compare dwDrawStage for equality, because
// testing the CDDS_PREPAINT bit alone matches both the whole control and a single item.
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDRF_DODEFAULT 0x00000000
// The answer after the handler has selected another font into the DC, so that the control measures
// and draws the item with it.
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
// Answered at CDDS_PREPAINT. Without it the control sends no CDDS_ITEMPREPAINT, and per-item
// colours are never asked for.
#define CDRF_NOTIFYITEMDRAW 0x00000020
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_FOCUS 0x0010
struct NMCUSTOMDRAW {
  // Must stay the first member: WM_NOTIFY carries an NMHDR pointer, which the handler casts to the
  // larger struct once it knows the code.
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
// Equals CCS_TOP | CCS_NOMOVEY (1 | 2), so mask the two low bits and compare the value; a plain
// test for CCS_TOP also succeeds on a bottom-aligned bar.
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_NODIVIDER 0x00000040L
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)

// ---------------------------------------------------------------- trackbar
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
// Zero, like TBS_BOTTOM and TBS_RIGHT, so `style & TBS_HORZ` is never true. A horizontal trackbar
// is one without TBS_VERT.
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
// Shares 0x0004 with TBS_TOP; whether the bit means top or left depends on TBS_VERT.
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400
// Numbers from WM_USER up are private to a window class and are reused here: WM_USER + 1 is
// TBM_GETRANGEMIN, TTM_ACTIVATE and TB_ENABLEBUTTON. Sent to the wrong kind of window, a message
// is taken for another one.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
// Packs minimum and maximum into the low and high words of lParam, so both must fit 16 bits.
// TBM_SETRANGEMIN and TBM_SETRANGEMAX carry one full value each.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
#define TBM_SETBUDDY (WM_USER + 32)
#define TBM_GETBUDDY (WM_USER + 33)
// These codes are not messages: they arrive in the low word of wParam with WM_HSCROLL or
// WM_VSCROLL. The toolbar's messages further down share the TB_ prefix.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ----------------------------------------------------------------- up-down
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
#define UD_MAXVAL 0x7fff
// -32767, not -32768, which keeps the 16-bit range symmetrical about zero.
#define UD_MINVAL (-UD_MAXVAL)
// Takes the upper limit in the low word of lParam and the lower limit in the high word, each as a
// signed 16-bit number. UDM_SETRANGE32 passes the lower in wParam and the upper in lParam at full
// width.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_FIRST (0U - 721)
// Wraps to 0xFFFFFD2E (0U - 722). It is sent before the position changes, and a nonzero answer
// stops the change.
#define UDN_DELTAPOS (UDN_FIRST - 1)
struct NMUPDOWN {
  NMHDR hdr;
  // The position before the change; iDelta is the proposed step, which the parent may alter in
  // place.
  int iPos;
  int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;
// One stage of acceleration: once an arrow has been held for nSec seconds, the position moves by
// nInc a step.
struct UDACCEL {
  UINT nSec;
  UINT nInc;
};

// ---------------------------------------------------------------- tooltips
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
// uId then holds a window handle instead of a number, and that whole window is the tool, so `rect`
// is not used.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// Lets the tooltip watch the tool window's mouse messages itself. Without it the owner has to pass
// them on with TTM_RELAYEVENT, or the tip does not appear.
#define TTF_SUBCLASS 0x0010
// The tip no longer follows the hover timers: TTM_TRACKACTIVATE shows and hides it and
// TTM_TRACKPOSITION places it.
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_PARSELINKS 0x1000
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
// A marker with every bit set, not an address. Compare a text pointer with it before reading
// through the pointer; it means the text is asked for by notification when needed.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)(LONG_PTR)-1)
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
// A width lets the tip break its text over several lines; -1 means no limit, and the text then
// stays on one line.
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTN_FIRST (0U - 520)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
// A second name for the same code, so a switch cannot list both as separate cases.
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  // Together with hwnd this identifies the tool, so later messages such as TTM_DELTOOLW must carry
  // the same pair that TTM_ADDTOOLW was given.
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOW* LPTOOLINFOW;
typedef TOOLINFOW TTTOOLINFOW;
struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  // Room for 79 characters and the terminator. For a longer text point lpszText at a buffer that
  // outlives the handler, since the control reads it after the handler returns.
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOW* LPNMTTDISPINFOW;
typedef NMTTDISPINFOW NMTTDISPINFO;

// --------------------------------------------------------------- tree view
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
// Buttons on top-level items also depend on this style; TVS_HASBUTTONS alone shows them just on
// the lower levels.
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_FULLROWSELECT 0x1000
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold a one-based image index, zero meaning none. With TVS_CHECKBOXES an unchecked
// item has 0x1000 and a checked one 0x2000.
#define TVIS_STATEIMAGEMASK 0xF000
// Moves an overlay number into the TVIS_OVERLAYMASK field: 3 becomes 0x0300. The field is four
// bits wide, so 16 would give 0x1000 and spill into the state image.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)
// The TVI_ values are markers, not handles to items. The negative int is sign-extended by the
// cast, giving 0xFFFF0000 in 32 bits and 0xFFFFFFFFFFFF0000 in 64. Don't pass them where a real
// item is expected.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
// The selected item: TVM_GETNEXTITEM reads it with this code and TVM_SELECTITEM sets it.
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// Equals TVE_COLLAPSE | TVE_EXPAND, so compare the action as a value; a bit test for TVE_EXPAND
// also accepts a toggle.
#define TVE_TOGGLE 0x0003
#define TVM_FIRST 0x1100
#define TVM_DELETEITEM (TVM_FIRST + 1)
#define TVM_EXPAND (TVM_FIRST + 2)
#define TVM_GETITEMRECT (TVM_FIRST + 4)
#define TVM_GETCOUNT (TVM_FIRST + 5)
#define TVM_GETINDENT (TVM_FIRST + 6)
#define TVM_SETINDENT (TVM_FIRST + 7)
#define TVM_GETIMAGELIST (TVM_FIRST + 8)
#define TVM_SETIMAGELIST (TVM_FIRST + 9)
#define TVM_GETNEXTITEM (TVM_FIRST + 10)
#define TVM_SELECTITEM (TVM_FIRST + 11)
#define TVM_GETVISIBLECOUNT (TVM_FIRST + 16)
#define TVM_ENSUREVISIBLE (TVM_FIRST + 20)
#define TVM_SETITEMHEIGHT (TVM_FIRST + 27)
#define TVM_GETITEMHEIGHT (TVM_FIRST + 28)
#define TVM_INSERTITEMW (TVM_FIRST + 50)
#define TVM_GETITEMW (TVM_FIRST + 62)
#define TVM_SETITEMW (TVM_FIRST + 63)
#define TVN_FIRST (0U - 400)
// Sent before the selection moves, and a nonzero answer keeps the old one. TVN_SELCHANGEDW comes
// after the fact and cannot refuse.
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
// The last chance to release what the item's lParam refers to; the item is described in itemOld.
#define TVN_DELETEITEMW (TVN_FIRST - 58)
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
struct TVITEMW {
  // TVIF_ bits naming the fields that count. A field without its bit is ignored on setting and not
  // filled in on reading.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Says which bits of `state` are meant. To clear TVIS_BOLD, put it here and leave it out of
  // `state`.
  UINT stateMask;
  LPWSTR pszText;
  // Capacity of pszText in characters, used when text is read back; on setting, the text ends at
  // its terminator.
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  // A value of 1 shows the expand button before children exist, so they can be added when
  // TVN_ITEMEXPANDINGW arrives.
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMW* LPTVITEMW;
// Repeats the fields of TVITEMW in the same order and adds one at the end. Keep the common part
// identical, since TVINSERTSTRUCTW lays the two over each other.
struct TVITEMEXW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
};
struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  // A sibling's handle, or TVI_FIRST, TVI_LAST or TVI_SORT for a place among the children of
  // hParent.
  HTREEITEM hInsertAfter;
  union {
    TVITEMEXW itemex;
    TVITEMW item;
  };
};
typedef TVINSERTSTRUCTW* LPTVINSERTSTRUCTW;
struct NMTREEVIEWW {
  NMHDR hdr;
  // A TVC_ cause for selection changes, a TVE_ action for expanding; the numbers overlap, so read
  // it according to hdr.code.
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWW* LPNMTREEVIEWW;
// a tree item about to be drawn: the parent may change the colours of its
// text (dwItemSpec is the item's handle)
struct NMTVCUSTOMDRAW {
  // First, so the same address serves as NMHDR, NMCUSTOMDRAW and this struct. Colours written
  // below take effect when the handler returns to the control.
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iLevel;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;

// --------------------------------------------------------------- list view
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a two-bit number, not separate flags: LVS_LIST is 3, which contains LVS_REPORT. Test
// `(style & LVS_TYPEMASK) == LVS_REPORT`.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_NOSORTHEADER 0x8000
#define LVS_NOCOLUMNHEADER 0x4000
// LVS_EX_ bits do not belong in the window style; they go through LVM_SETEXTENDEDLISTVIEWSTYLE,
// whose wParam masks the bits to change.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVM_FIRST 0x1000
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// wParam is the item to start after, -1 for the top. Feeding each result back in with
// LVNI_SELECTED visits the selected rows until -1 is returned.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
// Reads `state` and `stateMask` from the LVITEMW and no mask field; an item index of -1 in wParam
// applies the change to every item.
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
// Creates the row with its first column, so iSubItem must be 0. The other columns are filled
// afterwards with LVM_SETITEMTEXTW.
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
typedef LVCOLUMNW* LPLVCOLUMNW;
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMW* LPLVITEMW;

// ----------------------------------------------------------------- toolbar
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
// Joined with TBSTYLE_CHECK (0x0006), makes neighbouring buttons exclusive: checking one releases
// the others up to the next separator.
#define TBSTYLE_GROUP 0x0004
// From 0x0100 up the values style the toolbar window; they would not fit in TBBUTTON::fsStyle,
// which is one byte.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_AUTOSIZE 0x0010
#define BTNS_SHOWTEXT 0x0040
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
// Must be set for a usable button: an fsState left at zero gives a disabled one.
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
// Bridges two ways of naming a button: TB_ENABLEBUTTON and TB_SETSTATE take a command id,
// TB_GETBUTTON and TB_DELETEBUTTON a position. Returns -1 for an unknown id.
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
// Send it with sizeof(TBBUTTON) before adding buttons, so the toolbar knows the layout of the
// array it is given.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETBUTTONINFOW (WM_USER + 63)
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_INSERTBUTTONW (WM_USER + 67)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_ADDSTRINGW (WM_USER + 77)
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
// Makes wParam of TB_GETBUTTONINFOW and TB_SETBUTTONINFOW a position instead of a command id.
#define TBIF_BYINDEX 0x80000000
struct TBBUTTON {
  // An index into the images, but for a TBSTYLE_SEP entry the width of the gap in pixels.
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Fills the gap after the two ints and two bytes (8 + 2 + 6 = 16), so dwData falls on an 8-byte
  // boundary.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  // Either an index into the strings added with TB_ADDSTRINGW or a pointer to the text, hence the
  // pointer-sized integer.
  INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;
struct TBADDBITMAP {
  HINSTANCE hInst;
  // A bitmap resource in hInst; with a null hInst it is the bitmap handle itself.
  UINT_PTR nID;
};
// The system's standard toolbar images (TB_ADDBITMAP with HINST_COMMCTRL).
#define HINST_COMMCTRL ((HINSTANCE)(LONG_PTR)-1)
#define IDB_STD_SMALL_COLOR 0
#define IDB_STD_LARGE_COLOR 1
// Positions inside the standard bitmap. Add the index TB_ADDBITMAP returned: if that was 5, the
// copy image is 5 + 1 = 6.
#define STD_CUT 0
#define STD_COPY 1
#define STD_PASTE 2
#define STD_UNDO 3
#define STD_REDOW 4
#define STD_DELETE 5
#define STD_FILENEW 6
#define STD_FILEOPEN 7
#define STD_FILESAVE 8
#define STD_PRINTPRE 9
#define STD_PROPERTIES 10
#define STD_HELP 11
#define STD_FIND 12
#define STD_REPLACE 13
#define STD_PRINT 14
struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPWSTR pszText;
  int cchText;
};
typedef TBBUTTONINFOW* LPTBBUTTONINFOW;

// -------------------------------------------------------------- status bar
#define SBARS_SIZEGRIP 0x0100
// The low byte of wParam is the part and the SBT_ bits sit above it: part 2 without borders is
// 0x0102.
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
// wParam counts the parts and lParam points to their right edges, not their widths. An edge of -1
// reaches to the end of the bar.
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETRECT (WM_USER + 10)
#define SB_SIMPLE (WM_USER + 9)
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200

// ------------------------------------------------------------- image lists
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
// The ILC_COLOR values are bit depths (0x20 is 32) and overlap as bits: ILC_COLOR24 is 0x10 |
// 0x08. Compare the depth as a number.
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_SELECTED 0x00000004
// The top byte is nonzero, which an RGB colour never has, so neither this nor CLR_DEFAULT can be
// mistaken for a real colour.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// ---------------------------------------------------------- extended combo
#define CBEIF_TEXT 0x00000001
#define CBEIF_IMAGE 0x00000002
#define CBEIF_SELECTEDIMAGE 0x00000004
#define CBEIF_OVERLAY 0x00000008
#define CBEIF_INDENT 0x00000010
#define CBEIF_LPARAM 0x00000020
#define CBEM_SETIMAGELIST (WM_USER + 2)
#define CBEM_GETIMAGELIST (WM_USER + 3)
// The plain combo box's own message, unlike the WM_USER numbers around it.
#define CBEM_DELETEITEM CB_DELETESTRING
#define CBEM_GETCOMBOCONTROL (WM_USER + 6)
#define CBEM_GETEDITCONTROL (WM_USER + 7)
#define CBEM_INSERTITEMW (WM_USER + 11)
#define CBEM_SETITEMW (WM_USER + 12)
#define CBEM_GETITEMW (WM_USER + 13)
struct COMBOBOXEXITEMW {
  UINT mask;
  // Position of the entry; -1 on insertion appends at the end.
  INT_PTR iItem;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int iOverlay;
  int iIndent;
  LPARAM lParam;
};
typedef COMBOBOXEXITEMW* PCOMBOBOXEXITEMW;
typedef const COMBOBOXEXITEMW* PCCOMBOBOXEXITEMW;

extern "C" {
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc);
void WINAPI InitCommonControls(void);

// cx and cy are fixed for every image in the list; `initial` and `grow` concern room, not
// contents, so a new list holds no images. The caller frees it with ImageList_Destroy.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL WINAPI ImageList_Destroy(HIMAGELIST list);
// Returns the index of the first new image, or -1 on failure. A bitmap wider than cx is cut up: 64
// pixels at cx 16 adds four images.
int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
BOOL WINAPI ImageList_Remove(HIMAGELIST list, int index);
int WINAPI ImageList_GetImageCount(HIMAGELIST list);
BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL WINAPI ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
}  // extern "C"

// Index -1 tells ImageList_ReplaceIcon to append instead of replacing.
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)

// ------------------------------------------------------------- tab control
#define TCS_MULTILINE 0x0200
#define TCS_FOCUSNEVER 0x8000
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
// 0x0008 here, whereas TVIF_PARAM and LVIF_PARAM are 0x0004; the mask bits cannot be carried from
// one control to another.
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
// Changes the tab without sending TCN_SELCHANGING or TCN_SELCHANGE, so the caller must switch the
// page itself.
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
// With wParam TRUE turns a wanted page area into the window size it needs; with FALSE turns the
// window rectangle into the page area.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCN_FIRST (0U - 550)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)
#define TCHT_NOWHERE 0x0001
// Two bits joined, one for the icon and one for the label. Test with &, since a hit may set just
// one of them.
#define TCHT_ONITEM 0x0006
typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
typedef struct tagTCHITTESTINFO {
  // Filled in by the caller in client coordinates; `flags` comes back with TCHT_ bits, and the
  // message returns the tab's index or -1.
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;
