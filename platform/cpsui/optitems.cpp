// Pages of OPTITEMs: the tree page (every item in a tree, the selected
// item's control below it), the standard document pages (shown the same way
// with the items they hold) and the caller's own DLGPAGE templates, whose
// controls are found from each item's OPTTYPE.BegCtrlID:
//   radio kinds (2STATES, 3STATES, NSTATES_EX): option i is control BegCtrlID + i;
//   UDARROW: the number's edit is BegCtrlID, its up-down BegCtrlID + 1;
//   every other kind: the control BegCtrlID.
// The items are the caller's: a choice changes OPTITEM.Sel (or the text of
// pSel) at once and sets OPTIF_CHANGEONCE, and the caller's callback sees it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/resource_templates.h"
#include "platform/base/wstring.h"
#include "platform/cpsui/internal.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/winctrl.h"

namespace cvx::cpsui {

namespace {

// Names the window property that ties a page's dialog to its Node: ItemPageProc sets it on
// WM_INITDIALOG and removes it on WM_NCDESTROY, and ItemPageOf reads it too.
constexpr const char16_t* kPageProp = u"cvx.cpsui.items";

// The smallest record sizes taken: those of a 32-bit build of the same
// declarations, which callers written for one give.
constexpr WORD kOptItemMin = 52, kOptTypeMin = 32, kOptParamMin = 24, kExtPushMin = 32, kExtChkBoxMin = 36,
               kDlgPageMin = 20, kComPropSheetUIMin = 64;

// True for the standard document pages as well as the tree page, since they are built from the
// same template. Pages from the caller's own templates have standard 0.
bool TreeStyle(const OptPage* p) { return p->standard != 0; }

// Returns a reference into the caller's array, so a write through it is a write to the caller's
// item. The index is not checked here.
OPTITEM& Item(OptGroup* g, int i) { return g->cps->pOptItem[i]; }
int Count(OptGroup* g) { return g->cps->cOptItem; }

bool IsRadioKind(BYTE type) { return type == TVOT_2STATES || type == TVOT_3STATES || type == TVOT_NSTATES_EX; }
// For these kinds Sel is an index into pOptParam.
bool IsListKind(BYTE type) { return IsRadioKind(type) || type == TVOT_LISTBOX || type == TVOT_COMBOBOX; }
// For these kinds Sel is the number itself. pOptParam[0] holds the postfix, pOptParam[1] the
// bounds (IconID low, lParam high), and a scroll bar may have its page step in
// pOptParam[2].IconID.
bool IsRangeKind(BYTE type) { return type == TVOT_UDARROW || type == TVOT_TRACKBAR || type == TVOT_SCROLLBAR; }

// An item's extension may name its own module; strings and dialog templates given by resource id
// are then looked up there and not in the caller's module.
HINSTANCE ModuleOf(OptGroup* g, const OPTITEM& it) {
  if ((it.Flags & OPTIF_HAS_POIEXT) && it.pOIExt && it.pOIExt->hInstCaller) return it.pOIExt->hInstCaller;
  return g->cps->hInstCaller;
}

// A field below 0x10000 is a resource id and not a pointer, so the ANSI flag must not make it be
// read as a string. Such values go on to TextOf with the item's module.
std::u16string Text(OptGroup* g, const OPTITEM& it, LPWSTR field) {
  if ((it.Flags & OPTIF_HAS_POIEXT) && it.pOIExt && (it.pOIExt->Flags & OIEXTF_ANSI_STRING) &&
      reinterpret_cast<ULONG_PTR>(field) >= 0x10000) {
    return cvx::base::AnsiToWide(reinterpret_cast<const char*>(field));
  }
  return TextOf(field, ModuleOf(g, it));
}

// Gives the postfix ready to append to a value: "%" becomes " %" unless the type asks for no
// space, and an empty postfix adds nothing, not even the space.
std::u16string Postfix(OptGroup* g, const OPTITEM& it) {
  const OPTTYPE* t = it.pOptType;
  if (!t || !t->pOptParam) return {};
  std::u16string post = Text(g, it, t->pOptParam[0].pData);
  if (post.empty()) return {};
  return (t->Flags & OPTTF_NOSPACE_BEFORE_POSTFIX) ? post : u" " + post;
}

// The value an item shows after its name.
std::u16string ValueText(OptGroup* g, const OPTITEM& it) {
  const OPTTYPE* t = it.pOptType;
  if (!t) return {};
  if (IsListKind(t->Type)) {
    // A selection outside 0 to Count - 1 is shown as "none", which also keeps the index on the
    // next line within pOptParam.
    if (it.Sel < 0 || it.Sel >= t->Count) return StandardString(IDS_CPSUI_NONE);
    return Text(g, it, t->pOptParam[it.Sel].pData);
  }
  if (IsRangeKind(t->Type)) return cvx::base::Utf8ToWide(std::to_string(it.Sel)) + Postfix(g, it);
  if (t->Type == TVOT_EDITBOX) return (it.pSel ? std::u16string(it.pSel) : std::u16string()) + Postfix(g, it);
  if (t->Type == TVOT_CHKBOX) return StandardString(it.Sel ? IDS_CPSUI_ON : IDS_CPSUI_OFF);
  return {};
}

bool Hidden(OptGroup* g, int i) {
  const OPTITEM& it = Item(g, i);
  if (it.Flags & OPTIF_HIDE) return true;
  // The hide mask has one bit for each public id up to 32, so ids outside that range are tested by
  // their own flag alone.
  return it.DMPubID >= DMPUB_FIRST && it.DMPubID <= 32 && (g->hideBits & MAKE_DMPUB_HIDEBIT(it.DMPubID));
}

// Tells whether the item or its type is marked disabled, whatever rights the user has; the
// overload taking the group adds that test.
bool Disabled(const OPTITEM& it) {
  return (it.Flags & OPTIF_DISABLED) || (it.pOptType && (it.pOptType->Flags & OPTTF_TYPE_DISABLED));
}

// Items change only when the caller gives the user the right to.
bool Disabled(OptGroup* g, const OPTITEM& it) {
  return Disabled(it) || !(g->cps->Flags & CPSUIF_UPDATE_PERMISSION);
}

// Which items a page holds.
bool OnPage(OptPage* p, int i) {
  // An item can be on several pages at once: the tree page holds them all, the document pages pick
  // by public id, and a caller's page takes the items whose DlgPageIdx is its position in
  // pDlgPage.
  const OPTITEM& it = Item(p->group, i);
  switch (p->standard) {
    case DP_STD_TREEVIEWPAGE: return true;
    case DP_STD_DOCPROPPAGE1:
      return it.DMPubID == DMPUB_ORIENTATION || it.DMPubID == DMPUB_DUPLEX || it.DMPubID == DMPUB_PAGEORDER ||
             it.DMPubID == DMPUB_NUP || it.DMPubID == DMPUB_NUP_DIRECTION || it.DMPubID == DMPUB_BOOKLET_EDGE;
    case DP_STD_DOCPROPPAGE2:
      return it.DMPubID == DMPUB_FORMNAME || it.DMPubID == DMPUB_DEFSOURCE || it.DMPubID == DMPUB_MEDIATYPE ||
             it.DMPubID == DMPUB_COLOR || it.DMPubID == DMPUB_PRINTQUALITY || it.DMPubID == DMPUB_QUALITY ||
             it.DMPubID == DMPUB_COPIES_COLLATE;
    default: return it.DlgPageIdx == p->index;
  }
}

// Copies what a user can change, for Restore to compare with and put back. An edit box's text is
// copied because its buffer is overwritten in place, and its Sel is recorded as 0 because Sel and
// pSel share storage.
std::vector<ItemState> Snapshot(OptGroup* g) {
  std::vector<ItemState> out(Count(g));
  for (int i = 0; i < Count(g); ++i) {
    const OPTITEM& it = Item(g, i);
    bool edit = it.pOptType && it.pOptType->Type == TVOT_EDITBOX;
    out[i].sel = edit ? 0 : it.Sel;
    if (edit && it.pSel) out[i].text = it.pSel;
    // Of the flags, only the extended check box's state is a user's choice, so the other bits are
    // left out of the snapshot.
    out[i].flags = it.Flags & OPTIF_ECB_CHECKED;
  }
  return out;
}

// The second parameter's IconID carries the size of the pSel buffer in characters, counting the
// terminating null. Returns 0 when there is no second parameter.
size_t EditCapacity(const OPTITEM& it) {
  const OPTTYPE* t = it.pOptType;
  return t && t->Count >= 2 ? (size_t)t->pOptParam[1].IconID : 0;
}

// Writes into the caller's buffer and cuts what doesn't fit: with a capacity of 5, "letter" is
// stored as "lett" and the null goes in the fifth place. A missing buffer or zero capacity leaves
// everything as it was.
void WriteEdit(OPTITEM& it, const std::u16string& text) {
  size_t cap = EditCapacity(it);
  if (!it.pSel || cap == 0) return;
  size_t n = std::min(text.size(), cap - 1);
  std::memcpy(it.pSel, text.data(), n * sizeof(WCHAR));
  it.pSel[n] = 0;
}

// Puts items back to a snapshot; true when one changed.
bool Restore(OptGroup* g, const std::vector<ItemState>& to) {
  // Each value is compared before it is written, so true means that an item really differed;
  // callers use that to decide whether to tell the caller of a revert. The loop stops at the
  // shorter of the item list and the snapshot.
  bool any = false;
  for (int i = 0; i < Count(g) && i < (int)to.size(); ++i) {
    OPTITEM& it = Item(g, i);
    if (it.pOptType && it.pOptType->Type == TVOT_EDITBOX) {
      if (it.pSel && to[i].text != it.pSel) {
        WriteEdit(it, to[i].text);
        any = true;
      }
    } else if (it.Sel != to[i].sel) {
      it.Sel = to[i].sel;
      any = true;
    }
    if ((it.Flags & OPTIF_ECB_CHECKED) != to[i].flags) {
      // Replaces just the check box bit, so flags set since the snapshot was taken, such as
      // OPTIF_CHANGEONCE, survive.
      it.Flags = (it.Flags & ~OPTIF_ECB_CHECKED) | to[i].flags;
      any = true;
    }
  }
  return any;
}

// The tree template lays the controls of all kinds over the same area, so they must all be hidden
// before one item's controls are shown.
void HideItemControls(HWND dlg) {
  static const int ids[] = {IDC_CPSUI_COMBOBOX, IDC_CPSUI_LISTBOX,  IDC_CPSUI_EDITBOX,  IDC_CPSUI_UDARROW_EDIT,
                            IDC_CPSUI_UDARROW,  IDC_CPSUI_TRACKBAR, IDC_CPSUI_SCROLLBAR, IDC_CPSUI_PUSHBUTTON,
                            IDC_CPSUI_CHKBOX,   IDC_CPSUI_EXTPUSH,  IDC_CPSUI_EXTCHKBOX, IDC_CPSUI_POSTFIX};
  for (int id : ids)
    if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
  for (int id = IDC_CPSUI_RADIO_FIRST; id <= IDC_CPSUI_RADIO_LAST; ++id)
    if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
}

// A control missing from the dialog is skipped, so a caller's template may leave some out.
void Show(HWND dlg, int id, bool show, bool enable) {
  if (HWND c = GetDlgItem(dlg, id)) {
    EnableWindow(c, enable);
    ShowWindow(c, show ? SW_SHOW : SW_HIDE);
  }
}

// The controls of one item: where they are on the page.
struct Controls {
  int main = 0;   // the control (the first radio button of a radio kind)
  // In this and the other fields 0 means that the item has no such control on the page.
  int updown = 0;
  int postfix = 0;
  int extPush = 0;
  int extChk = 0;
};

// On a page built from the tree template all items share one set of controls, so the ids depend on
// the kind alone. On a caller's page the ids come from the item's type.
Controls ControlsOf(OptPage* p, const OPTITEM& it) {
  Controls c;
  const OPTTYPE* t = it.pOptType;
  if (TreeStyle(p)) {
    c.extPush = IDC_CPSUI_EXTPUSH;
    c.extChk = IDC_CPSUI_EXTCHKBOX;
    c.postfix = IDC_CPSUI_POSTFIX;
    // An item without a type can still have an extended push button or check box, so those ids are
    // set before this return.
    if (!t) return c;
    switch (t->Type) {
      case TVOT_2STATES:
      case TVOT_3STATES:
      case TVOT_NSTATES_EX: c.main = IDC_CPSUI_RADIO_FIRST; break;
      case TVOT_LISTBOX: c.main = IDC_CPSUI_LISTBOX; break;
      case TVOT_COMBOBOX: c.main = IDC_CPSUI_COMBOBOX; break;
      case TVOT_EDITBOX: c.main = IDC_CPSUI_EDITBOX; break;
      case TVOT_UDARROW: c.main = IDC_CPSUI_UDARROW_EDIT; c.updown = IDC_CPSUI_UDARROW; break;
      case TVOT_TRACKBAR: c.main = IDC_CPSUI_TRACKBAR; break;
      case TVOT_SCROLLBAR: c.main = IDC_CPSUI_SCROLLBAR; break;
      case TVOT_PUSHBUTTON: c.main = IDC_CPSUI_PUSHBUTTON; break;
      case TVOT_CHKBOX: c.main = IDC_CPSUI_CHKBOX; break;
    }
    return c;
  }
  // The postfix and extended ids stay 0 from here on, so Fill doesn't touch such controls on a
  // caller's page and ItemOfControl doesn't report them.
  if (!t) return c;
  c.main = t->BegCtrlID;
  if (t->Type == TVOT_UDARROW) c.updown = t->BegCtrlID + 1;
  return c;
}

void SetNumber(HWND dlg, int id, LONG v) {
  SetDlgItemTextW(dlg, id, cvx::base::Utf8ToWide(std::to_string(v)).c_str());
}

// Shows item `i`'s state in its controls.
void Fill(OptPage* p, int i) {
  OptGroup* g = p->group;
  HWND dlg = p->dlg;
  OPTITEM& it = Item(g, i);
  const OPTTYPE* t = it.pOptType;
  Controls c = ControlsOf(p, it);
  bool tree = TreeStyle(p);
  bool enable = !Disabled(g, it);
  bool visible = !Hidden(g, i);
  // Setting a control's text or position can raise the same notifications as a user's change,
  // EN_CHANGE for one. OnCommand and OnScroll ignore them while this is set, so filling a page is
  // not taken for a choice.
  p->filling = true;
  if (tree) {
    SetDlgItemTextW(dlg, IDC_CPSUI_ITEM_NAME, Text(g, it, it.pName).c_str());
    SetDlgItemTextW(dlg, IDC_CPSUI_ITEM_GROUP, Text(g, it, it.pName).c_str());
  }
  if (t && c.main) {
    if (IsRadioKind(t->Type)) {
      // The tree template has a fixed row of radio buttons, so options past the last one have no
      // button there. A caller's page is expected to have one for each option.
      int last = tree ? IDC_CPSUI_RADIO_LAST - IDC_CPSUI_RADIO_FIRST : t->Count - 1;
      for (int k = 0; k < t->Count && k <= last; ++k) {
        const OPTPARAM& op = t->pOptParam[k];
        int id = c.main + k;
        SetDlgItemTextW(dlg, id, Text(g, it, op.pData).c_str());
        // CheckDlgButton doesn't clear the other buttons of a group, so each one is set or cleared
        // explicitly. A Sel outside the options leaves them all clear.
        CheckDlgButton(dlg, id, it.Sel == k ? BST_CHECKED : BST_UNCHECKED);
        Show(dlg, id, visible && !(op.Flags & OPTPF_HIDE), enable && !(op.Flags & OPTPF_DISABLED));
      }
    } else if (t->Type == TVOT_LISTBOX || t->Type == TVOT_COMBOBOX) {
      bool combo = t->Type == TVOT_COMBOBOX;
      HWND ctl = GetDlgItem(dlg, c.main);
      // On a tree page the same list serves one item after another, so the rows of the item shown
      // before must go first.
      SendMessageW(ctl, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
      int selRow = -1;
      for (int k = 0; k < t->Count; ++k) {
        const OPTPARAM& op = t->pOptParam[k];
        if (op.Flags & OPTPF_HIDE) continue;
        std::u16string text = Text(g, it, op.pData);
        LRESULT row = SendMessageW(ctl, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)text.c_str());
        if (row < 0) continue;
        // Hidden options get no row, so row and option numbers can differ. With options 0, 1 and 2
        // and option 1 hidden, row 1 carries 2 as its data, and OnCommand reads that back as the
        // choice.
        SendMessageW(ctl, combo ? CB_SETITEMDATA : LB_SETITEMDATA, (WPARAM)row, k);
        if (k == it.Sel) selRow = (int)row;
      }
      // When no row matches Sel, selRow is still -1, which clears the selection.
      SendMessageW(ctl, combo ? CB_SETCURSEL : LB_SETCURSEL, (WPARAM)selRow, 0);
      Show(dlg, c.main, visible, enable);
    } else if (t->Type == TVOT_EDITBOX) {
      // The limit leaves one character of the caller's buffer for the terminating null, matching
      // what WriteEdit can store.
      SendDlgItemMessageW(dlg, c.main, EM_LIMITTEXT, EditCapacity(it) ? EditCapacity(it) - 1 : 0, 0);
      SetDlgItemTextW(dlg, c.main, it.pSel ? it.pSel : u"");
      Show(dlg, c.main, visible, enable);
    } else if (IsRangeKind(t->Type)) {
      // The bounds are cast to LONG so that negative ones keep their sign. With fewer than two
      // parameters both are 0.
      LONG lo = t->Count >= 2 ? (LONG)t->pOptParam[1].IconID : 0;
      LONG hi = t->Count >= 2 ? (LONG)t->pOptParam[1].lParam : 0;
      if (t->Type == TVOT_UDARROW) {
        SetNumber(dlg, c.main, it.Sel);
        if (HWND ud = GetDlgItem(dlg, c.updown)) {
          // The buddy comes first because an up-down with UDS_SETBUDDYINT writes its position into
          // it. The range must precede the position, which the control forces into the range it
          // has at that moment.
          SendMessageW(ud, UDM_SETBUDDY, (WPARAM)GetDlgItem(dlg, c.main), 0);
          SendMessageW(ud, UDM_SETRANGE32, (WPARAM)lo, hi);
          SendMessageW(ud, UDM_SETPOS32, 0, it.Sel);
          Show(dlg, c.updown, visible, enable);
        }
      } else if (t->Type == TVOT_TRACKBAR) {
        // The range is set without a redraw because the position message that follows redraws the
        // bar.
        SendDlgItemMessageW(dlg, c.main, TBM_SETRANGE, FALSE, MAKELPARAM(lo, hi));
        SendDlgItemMessageW(dlg, c.main, TBM_SETPOS, TRUE, it.Sel);
      } else {
        SendDlgItemMessageW(dlg, c.main, SBM_SETRANGE, (WPARAM)lo, hi);
        SendDlgItemMessageW(dlg, c.main, SBM_SETPOS, (WPARAM)it.Sel, TRUE);
      }
      Show(dlg, c.main, visible, enable);
    } else if (t->Type == TVOT_PUSHBUTTON) {
      std::u16string title = Text(g, it, it.pName);
      // An item named "Fonts" gets a button reading "Fonts..." unless its style turns the dots
      // off.
      if (!(t->Style & OTS_PUSH_NO_DOT_DOT_DOT)) title += u"...";
      SetDlgItemTextW(dlg, c.main, title.c_str());
      // OTS_PUSH_ENABLE_ALWAYS keeps the button usable even when the item is disabled or the user
      // may not change items.
      Show(dlg, c.main, visible, enable || (t->Style & OTS_PUSH_ENABLE_ALWAYS));
    } else if (t->Type == TVOT_CHKBOX) {
      std::u16string title = t->pOptParam ? Text(g, it, t->pOptParam[0].pData) : std::u16string();
      // A check box without a text of its own is labelled with the item's name.
      SetDlgItemTextW(dlg, c.main, (title.empty() ? Text(g, it, it.pName) : title).c_str());
      CheckDlgButton(dlg, c.main, it.Sel ? BST_CHECKED : BST_UNCHECKED);
      Show(dlg, c.main, visible, enable);
    }
    // Here the postfix stands in a label of its own, so it gets no leading space as it does in
    // Postfix(). Only pages on the tree template have that label.
    if (c.postfix && (IsRangeKind(t->Type) || t->Type == TVOT_EDITBOX)) {
      std::u16string post = t->pOptParam ? Text(g, it, t->pOptParam[0].pData) : std::u16string();
      SetDlgItemTextW(dlg, c.postfix, post.c_str());
      Show(dlg, c.postfix, visible && !post.empty(), enable);
    }
  }
  // The flag tells which of the two extension pointers the item carries, so it has to be tested
  // before either is used.
  if (c.extPush && (it.Flags & OPTIF_EXT_IS_EXTPUSH) && it.pExtPush) {
    std::u16string title = Text(g, it, it.pExtPush->pTitle);
    if (title.empty()) title = StandardString(IDS_CPSUI_MORE);
    if (!(it.pExtPush->Flags & EPF_NO_DOT_DOT_DOT)) title += u"...";
    SetDlgItemTextW(dlg, c.extPush, title.c_str());
    Show(dlg, c.extPush, visible && !(it.Flags & OPTIF_EXT_HIDE), !(it.Flags & OPTIF_EXT_DISABLED) && enable);
  } else if (c.extChk && !(it.Flags & OPTIF_EXT_IS_EXTPUSH) && it.pExtChkBox) {
    SetDlgItemTextW(dlg, c.extChk, Text(g, it, it.pExtChkBox->pTitle).c_str());
    CheckDlgButton(dlg, c.extChk, (it.Flags & OPTIF_ECB_CHECKED) ? BST_CHECKED : BST_UNCHECKED);
    Show(dlg, c.extChk, visible && !(it.Flags & OPTIF_EXT_HIDE), !(it.Flags & OPTIF_EXT_DISABLED) && enable);
  }
  p->filling = false;
}

// A stop icon wins over a warning, and a warning over the "no" icon. The flags of the selected
// option count as much as the item's own, so the icon can change with the choice. Returns 0 for no
// overlay.
UINT OverlayOf(const OPTITEM& it) {
  BYTE pf = 0;
  const OPTTYPE* t = it.pOptType;
  if (t && IsListKind(t->Type) && it.Sel >= 0 && it.Sel < t->Count) pf = t->pOptParam[it.Sel].Flags;
  if ((it.Flags & OPTIF_OVERLAY_STOP_ICON) || (pf & OPTPF_OVERLAY_STOP_ICON)) return INDEXTOOVERLAYMASK(2);
  if ((it.Flags & OPTIF_OVERLAY_WARNING_ICON) || (pf & OPTPF_OVERLAY_WARNING_ICON)) return INDEXTOOVERLAYMASK(1);
  if ((it.Flags & OPTIF_OVERLAY_NO_ICON) || (pf & OPTPF_OVERLAY_NO_ICON)) return INDEXTOOVERLAYMASK(3);
  return 0;
}

// Gives a name and value such as "Copies: 2". A push button has no value, and an item without a
// type is a plain heading, so both show the name alone.
std::u16string TreeText(OptGroup* g, const OPTITEM& it) {
  std::u16string text = Text(g, it, it.pName);
  if (it.pOptType && it.pOptType->Type != TVOT_PUSHBUTTON) text += u": " + ValueText(g, it);
  return text;
}

// With no current item the page is left with all of its item controls hidden.
void ShowCurrent(OptPage* p) {
  HideItemControls(p->dlg);
  if (p->current >= 0) Fill(p, p->current);
}

// Builds the page's tree anew from the items (hidden items and what lies
// under them are left out) and shows the selected item's control.
void BuildTree(OptPage* p) {
  // Walks the items in order, keeping the chain of open ancestors on a stack. The items form a
  // tree only through their Level values, so each one's parent is the nearest earlier item of a
  // lower level.
  OptGroup* g = p->group;
  HWND tv = GetDlgItem(p->dlg, IDC_CPSUI_TREEVIEW);
  // Clearing the tree and selecting in it send TVN_SELCHANGED; OnNotify ignores it while this is
  // set, so a rebuild neither moves p->current nor calls the caller.
  p->filling = true;
  SendMessageW(tv, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
  // The handles recorded here died with the items just deleted, so the list is cleared along with
  // them.
  p->tree.clear();
  std::vector<std::pair<int, HTREEITEM>> stack;  // level, tree item
  // Level of the hidden item whose descendants are being skipped, or -1. With levels 0, 1
  // (hidden), 2, 1 the third item is skipped because 2 > 1, and the fourth ends the skipping and
  // is then judged by itself.
  int skipBelow = -1;
  int keep = p->current, first = -1, initial = -1;
  for (int i = 0; i < Count(g); ++i) {
    const OPTITEM& it = Item(g, i);
    if (skipBelow >= 0) {
      if (it.Level > skipBelow) continue;
      skipBelow = -1;
    }
    // Tested before hiding, so a hidden item that this page doesn't hold starts no skipping here.
    if (!OnPage(p, i)) continue;
    if (Hidden(g, i)) {
      skipBelow = it.Level;
      continue;
    }
    while (!stack.empty() && stack.back().first >= it.Level) stack.pop_back();
    std::u16string text = TreeText(g, it);
    TVINSERTSTRUCTW ins{};
    // The document pages pick scattered items whose parents may not be on the page, so they are
    // listed flat at the root.
    ins.hParent = stack.empty() || p->standard != DP_STD_TREEVIEWPAGE ? TVI_ROOT : stack.back().second;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    // The tree keeps its own copy of the text, so this local string need not outlive the
    // insertion.
    ins.item.pszText = text.data();
    // The item's index travels with the tree entry; the selection and custom draw notifications
    // use it to find the OPTITEM again.
    ins.item.lParam = i;
    ins.item.state = OverlayOf(it);
    ins.item.stateMask = TVIS_OVERLAYMASK;
    auto h = (HTREEITEM)SendMessageW(tv, TVM_INSERTITEMW, 0, (LPARAM)&ins);
    if (!h) continue;
    p->tree.emplace_back(i, h);
    stack.emplace_back(it.Level, h);
    if (first < 0) first = i;
    if ((it.Flags & OPTIF_INITIAL_TVITEM) && initial < 0) initial = i;
  }
  // Expanding waits until everything is inserted, because an entry without children can't be
  // expanded.
  for (auto& [i, h] : p->tree)
    if (!(Item(g, i).Flags & OPTIF_COLLAPSE)) SendMessageW(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)h);
  auto shown = [&](int i) {
    return std::any_of(p->tree.begin(), p->tree.end(), [i](auto& e) { return e.first == i; });
  };
  // The earlier selection is kept if it is still shown; otherwise the item marked
  // OPTIF_INITIAL_TVITEM is taken, then the first one. With an empty tree this ends as -1.
  p->current = keep >= 0 && shown(keep) ? keep : initial >= 0 ? initial : first;
  for (auto& [i, h] : p->tree)
    if (i == p->current) SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h);
  // Cleared before ShowCurrent, since Fill sets and clears the flag for itself.
  p->filling = false;
  ShowCurrent(p);
}

void Refresh(OptPage* p) {
  // Pages whose dialog doesn't exist yet are passed over; they are filled from the items when
  // WM_INITDIALOG reaches them.
  if (!p->dlg || !IsWindow(p->dlg)) return;
  if (TreeStyle(p)) {
    BuildTree(p);
    return;
  }
  for (int i = 0; i < Count(p->group); ++i)
    if (OnPage(p, i) && Item(p->group, i).pOptType) Fill(p, i);
}

// The pages show the same items, so a change made outside a single control has to reach every page
// of the group.
void RefreshGroup(OptGroup* g) {
  for (Node* n : g->pages)
    if (n->optPage) Refresh(n->optPage.get());
}

// Tells the caller; its answer may ask for the items to be shown anew.
LONG Callback(OptPage* p, WORD reason, int item, LONG oldSel = 0, LPWSTR oldText = nullptr,
              ULONG_PTR* result = nullptr) {
  OptGroup* g = p->group;
  // Without a callback the answer is "no action", so the calling code carries on as usual.
  if (!g->cps->pfnCallBack) return CPSUICB_ACTION_NONE;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof cb;
  cb.Reason = reason;
  cb.hDlg = p->dlg;
  cb.pOptItem = g->cps->pOptItem;
  cb.cOptItem = g->cps->cOptItem;
  // Without a particular item (a negative index) the first item is passed, or null when the group
  // has none.
  cb.pCurItem = item >= 0 ? &Item(g, item) : (Count(g) ? &Item(g, 0) : nullptr);
  // The old text and the old number share storage in the parameter block, so only one of them may
  // be set.
  if (oldText)
    cb.pOldSel = oldText;
  else
    cb.OldSel = oldSel;
  cb.UserData = g->cps->UserData;
  // Result goes both ways: the block starts with the value passed in, and what the caller leaves
  // there is handed back.
  cb.Result = result ? *result : CPSUI_OK;
  LONG action = g->cps->pfnCallBack(&cb);
  if (result) *result = cb.Result;
  // Both answers mean that the caller has altered its items. The change marks are cleared on all
  // items and each made page is filled again, without any choice being reported back.
  if (action == CPSUICB_ACTION_OPTIF_CHANGED || action == CPSUICB_ACTION_REINIT_ITEMS) {
    for (int i = 0; i < Count(g); ++i) Item(g, i).Flags &= ~OPTIF_CHANGED;
    RefreshGroup(g);
  }
  return action;
}

// Tells the property sheet that the page has unsaved changes, which enables its Apply button.
void MarkChanged(OptPage* p) {
  if (HWND sheet = GetParent(p->dlg)) SendMessageW(sheet, PSM_CHANGED, (WPARAM)p->dlg, 0);
}

// An item can stand in the trees of several pages, so each made one is updated. Only the text and
// overlay are set, which leaves the selection and the expanded branches alone, unlike a rebuild.
void UpdateTreeText(OptGroup* g, int i) {
  for (Node* n : g->pages) {
    OptPage* p = n->optPage.get();
    if (!p || !p->dlg || !TreeStyle(p)) continue;
    for (auto& [k, h] : p->tree)
      if (k == i) {
        std::u16string text = TreeText(g, Item(g, i));
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        tv.hItem = h;
        tv.pszText = text.data();
        tv.state = OverlayOf(Item(g, i));
        tv.stateMask = TVIS_OVERLAYMASK;
        SendDlgItemMessageW(p->dlg, IDC_CPSUI_TREEVIEW, TVM_SETITEMW, 0, (LPARAM)&tv);
      }
  }
}

// A person's choice for item `i`.
void Choose(OptPage* p, int i, LONG sel) {
  // The control has already changed on screen when this runs. A refused choice is therefore undone
  // by filling the controls again from the unchanged item.
  OptGroup* g = p->group;
  OPTITEM& it = Item(g, i);
  const OPTTYPE* t = it.pOptType;
  if (!t || Disabled(g, it)) return Fill(p, i);
  if (IsListKind(t->Type)) {
    if (sel < 0 || sel >= t->Count || (t->pOptParam[sel].Flags & (OPTPF_DISABLED | OPTPF_HIDE))) return Fill(p, i);
  } else if (IsRangeKind(t->Type) && t->Count >= 2) {
    // With bounds 1 and 99 a choice of 120 becomes 99. The clamp needs a low bound no greater than
    // the high one, which CheckItem enforces.
    sel = std::clamp<LONG>(sel, (LONG)t->pOptParam[1].IconID, (LONG)t->pOptParam[1].lParam);
  }
  LONG old = it.Sel;
  // One action can arrive twice, as when an up-down changes its edit and also sends a scroll
  // message. The second finds the value already stored and ends here without another callback.
  if (old == sel) return;
  it.Sel = sel;
  it.Flags |= OPTIF_CHANGEONCE;
  MarkChanged(p);
  UpdateTreeText(g, i);
  // The callback comes last, so it sees the new Sel in the item and gets the previous one
  // separately. Its answer may refill all the pages.
  if (it.Flags & OPTIF_CALLBACK) Callback(p, CPSUICB_REASON_SEL_CHANGED, i, old);
}

void ChooseText(OptPage* p, int i, const std::u16string& text) {
  OptGroup* g = p->group;
  OPTITEM& it = Item(g, i);
  if (!it.pSel || Disabled(g, it) || text == it.pSel) return;
  // Copied before WriteEdit overwrites the buffer. The copy lives only until this function
  // returns, so the old text passed to the callback is good just for that call.
  std::u16string old = it.pSel;
  WriteEdit(it, text);
  it.Flags |= OPTIF_CHANGEONCE;
  MarkChanged(p);
  UpdateTreeText(g, i);
  if (it.Flags & OPTIF_CALLBACK) Callback(p, CPSUICB_REASON_SEL_CHANGED, i, 0, old.data());
}

// The item whose control `id` is, and which part of it.
int ItemOfControl(OptPage* p, int id, int* part) {
  // Sets part to the option number for a radio button, 0 for an item's other main controls, -2 for
  // the extended push button and -3 for the extended check box. Returns -1 when no item has the
  // control.
  OptGroup* g = p->group;
  auto match = [&](int i) {
    const OPTITEM& it = Item(g, i);
    Controls c = ControlsOf(p, it);
    const OPTTYPE* t = it.pOptType;
    if (c.extPush && id == c.extPush) return *part = -2, true;
    if (c.extChk && id == c.extChk) return *part = -3, true;
    if (!t || !c.main) return false;
    if (IsRadioKind(t->Type)) {
      if (id >= c.main && id < c.main + t->Count) return *part = id - c.main, true;
      return false;
    }
    if (id == c.main || (c.updown && id == c.updown)) return *part = 0, true;
    return false;
  };
  // The controls of a tree page belong to whichever item is selected, so the current item is the
  // only candidate.
  if (TreeStyle(p)) return p->current >= 0 && match(p->current) ? p->current : -1;
  for (int i = 0; i < Count(g); ++i)
    if (OnPage(p, i) && match(i)) return i;
  return -1;
}

// The first made page of the group, which answers for it on apply and reset.
bool Answers(OptPage* p) {
  // The sheet sends apply and reset to each page it has made. Letting only the first live one act
  // makes the caller hear of them once and not once per page.
  for (Node* n : p->group->pages)
    if (n->optPage && n->optPage->dlg && IsWindow(n->optPage->dlg)) return n->optPage.get() == p;
  return false;
}

LONG_PTR Apply(OptGroup* g, OptPage* p) {
  // Returns 0 when the caller refuses to apply and 1 otherwise. A missing callback counts as
  // agreement.
  ULONG_PTR result = CPSUI_OK;
  LONG action = CPSUICB_ACTION_NONE;
  if (p) action = Callback(p, CPSUICB_REASON_APPLYNOW, p->current, 0, nullptr, &result);
  else if (g->cps->pfnCallBack) {
    // No page has a dialog yet, so a temporary one supplies the group that Callback needs.
    OptPage none;
    none.group = g;
    action = Callback(&none, CPSUICB_REASON_APPLYNOW, -1, 0, nullptr, &result);
  }
  if (action == CPSUICB_ACTION_NO_APPLY_EXIT) return 0;
  // After a successful apply the applied values become what a later reset goes back to. A refusal
  // returns above, so the earlier snapshot stays in force.
  g->opening = Snapshot(g);
  PropagateResult(g->node, (LRESULT)result);
  return 1;
}

// A dialog procedure can't return a notification's result directly: it is stored in
// DWLP_MSGRESULT, and TRUE says that it is there.
INT_PTR Answer(HWND dlg, LRESULT value) {
  SetWindowLongPtrW(dlg, DWLP_MSGRESULT, value);
  return TRUE;
}

// Takes the part number from ItemOfControl. Either kind of push button opens the caller's dialog,
// if it gave a dialog procedure, or else reports through the callback.
void OnPushed(OptPage* p, int i, int part) {
  OptGroup* g = p->group;
  OPTITEM& it = Item(g, i);
  if (part == -2) {  // the extended push button
    EXTPUSH* ep = it.pExtPush;
    if ((ep->Flags & EPF_PUSH_TYPE_DLGPROC) && ep->DlgProc) {
      HINSTANCE module = ModuleOf(g, it);
      // The dialog's template is either a handle given by the caller or a resource id in the
      // item's module. In both cases the dialog gets the OPTITEM as its init parameter.
      if (ep->Flags & EPF_USE_HDLGTEMPLATE)
        DialogBoxIndirectParamW(module, ep->hDlgTemplate, p->dlg, ep->DlgProc, (LPARAM)&it);
      else
        DialogBoxParamW(module, MAKEINTRESOURCEW(ep->DlgTemplateID), p->dlg, ep->DlgProc, (LPARAM)&it);
      // The dialog may have changed the item, so its line in the trees is written again.
      UpdateTreeText(g, i);
    } else {
      Callback(p, CPSUICB_REASON_EXTPUSH, i);
    }
    return;
  }
  if (part == -3) {  // the extended check box
    if (Disabled(g, it)) return;
    // The control is an automatic check box and has already flipped itself, so toggling the flag
    // brings the item in line with it.
    it.Flags ^= OPTIF_ECB_CHECKED;
    it.Flags |= OPTIF_CHANGEONCE;
    MarkChanged(p);
    if (it.Flags & OPTIF_CALLBACK) Callback(p, CPSUICB_REASON_ECB_CHANGED, i);
    return;
  }
  const OPTTYPE* t = it.pOptType;
  if (t && t->Type == TVOT_PUSHBUTTON) {
    const OPTPARAM& op = t->pOptParam[0];
    // For this style pData is the dialog procedure and the low word of lParam the id of its
    // template; otherwise the caller is told of the push.
    if (op.Style == PUSHBUTTON_TYPE_DLGPROC && op.pData)
      DialogBoxParamW(ModuleOf(g, it), MAKEINTRESOURCEW((WORD)op.lParam), p->dlg,
                      reinterpret_cast<DLGPROC>(op.pData), (LPARAM)&it);
    else
      Callback(p, CPSUICB_REASON_PUSHBUTTON, i);
  }
}

void OnCommand(OptPage* p, int id, int code, HWND ctl) {
  if (p->filling) return;
  OptGroup* g = p->group;
  if (id == IDC_CPSUI_UNDO_CHANGES && code == BN_CLICKED) {
    // Goes back to the values at the page's last activation, not to those at opening. The snapshot
    // covers the whole group, so other pages may change too and all are refreshed.
    if (Restore(g, p->activation)) {
      if (HWND sheet = GetParent(p->dlg)) SendMessageW(sheet, PSM_UNCHANGED, (WPARAM)p->dlg, 0);
      RefreshGroup(g);
      Callback(p, CPSUICB_REASON_ITEMS_REVERTED, p->current);
    }
    return;
  }
  if (id == IDC_CPSUI_ABOUT && code == BN_CLICKED) {
    if (g->cps->Flags & CPSUIF_ABOUT_CALLBACK) {
      Callback(p, CPSUICB_REASON_ABOUT, p->current);
    } else {
      std::u16string text = TextOf(g->cps->pCallerName, g->cps->hInstCaller);
      char version[32];
      // The high byte is the major number and the low byte the minor: 0x0103 is shown as " 1.3".
      snprintf(version, sizeof version, " %u.%u", g->cps->CallerVersion >> 8, g->cps->CallerVersion & 0xFF);
      text += cvx::base::Utf8ToWide(version);
      MessageBoxW(p->dlg, text.c_str(), StandardString(IDS_CPSUI_PROPERTIES).c_str(), MB_OK | MB_ICONINFORMATION);
    }
    return;
  }
  int part = 0;
  int i = ItemOfControl(p, id, &part);
  if (i < 0) return;
  OPTITEM& it = Item(g, i);
  const OPTTYPE* t = it.pOptType;
  // Handled before the type test, because an item without a type can have an extended button or
  // check box.
  if (part < 0) {
    if (code == BN_CLICKED) OnPushed(p, i, part);
    return;
  }
  if (!t) return;
  switch (t->Type) {
    case TVOT_2STATES:
    case TVOT_3STATES:
    case TVOT_NSTATES_EX:
      if (code == BN_CLICKED) Choose(p, i, part);
      break;
    case TVOT_COMBOBOX:
    case TVOT_LISTBOX: {
      bool combo = t->Type == TVOT_COMBOBOX;
      if (code != (combo ? CBN_SELCHANGE : LBN_SELCHANGE)) break;
      LRESULT row = SendMessageW(ctl, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
      if (row < 0) break;
      // The row's data holds the option number, which differs from the row number when hidden
      // options were left out.
      Choose(p, i, (LONG)SendMessageW(ctl, combo ? CB_GETITEMDATA : LB_GETITEMDATA, (WPARAM)row, 0));
      break;
    }
    case TVOT_EDITBOX:
      if (code == EN_CHANGE) {
        WCHAR buf[1024] = {};
        GetWindowTextW(ctl, buf, 1024);
        ChooseText(p, i, buf);
      }
      break;
    case TVOT_UDARROW:
      if (code == EN_CHANGE) {
        BOOL ok = FALSE;
        UINT v = GetDlgItemInt(p->dlg, id, &ok, TRUE);
        // An edit without a readable number, such as an empty one while the user types, leaves Sel
        // as it is. The casts turn the unsigned result back into a signed value, so "-5" arrives
        // as -5.
        if (ok) Choose(p, i, (LONG)(INT)v);
      }
      break;
    case TVOT_CHKBOX:
      if (code == BN_CLICKED) Choose(p, i, IsDlgButtonChecked(p->dlg, id) == BST_CHECKED ? 1 : 0);
      break;
    case TVOT_PUSHBUTTON:
      if (code == BN_CLICKED) OnPushed(p, i, 0);
      break;
  }
}

void OnScroll(OptPage* p, HWND ctl, WPARAM wParam) {
  // A null control means that the message comes from a window's own scroll bar and not from an
  // item's control.
  if (p->filling || !ctl) return;
  int part = 0;
  int i = ItemOfControl(p, GetDlgCtrlID(ctl), &part);
  if (i < 0) return;
  OPTITEM& it = Item(p->group, i);
  const OPTTYPE* t = it.pOptType;
  if (!t) return;
  if (t->Type == TVOT_TRACKBAR) {
    Choose(p, i, (LONG)SendMessageW(ctl, TBM_GETPOS, 0, 0));
  } else if (t->Type == TVOT_SCROLLBAR) {
    LONG v = it.Sel;
    // The page step comes from the optional third parameter and is 1 when absent or zero. With Sel
    // 10 and a step of 5, a page to the right asks for 15, and Choose then applies the bounds.
    LONG step = t->Count >= 3 && t->pOptParam[2].IconID ? (LONG)t->pOptParam[2].IconID : 1;
    switch (LOWORD(wParam)) {
      case SB_LINELEFT: v -= 1; break;
      case SB_LINERIGHT: v += 1; break;
      case SB_PAGELEFT: v -= step; break;
      case SB_PAGERIGHT: v += step; break;
      case SB_THUMBPOSITION:
      // The position arrives as 16 bits, and the signed cast keeps negative ones: 0xFFF6 becomes
      // -10.
      case SB_THUMBTRACK: v = (SHORT)HIWORD(wParam); break;
      default: return;
    }
    Choose(p, i, v);
    // A scroll bar control doesn't move its thumb by itself. Sel is read after Choose, so a
    // clamped or refused step puts the thumb where the item really stands.
    SendMessageW(ctl, SBM_SETPOS, (WPARAM)it.Sel, TRUE);
  } else if (t->Type == TVOT_UDARROW) {
    Choose(p, i, (LONG)SendMessageW(ctl, UDM_GETPOS32, 0, 0));
  }
}

INT_PTR OnNotify(OptPage* p, NMHDR* n) {
  OptGroup* g = p->group;
  HWND dlg = p->dlg;
  switch (n->code) {
    case TVN_SELCHANGEDW: {
      if (p->filling || n->idFrom != IDC_CPSUI_TREEVIEW) return FALSE;
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(n);
      int i = (int)tv->itemNew.lParam;
      if (i < 0 || i >= Count(g)) return FALSE;
      // Must be set before ShowCurrent, which shows the controls of p->current, and before the
      // callback, whose answer may rebuild the tree around it.
      p->current = i;
      ShowCurrent(p);
      if (Item(g, i).Flags & OPTIF_CALLBACK) Callback(p, CPSUICB_REASON_OPTITEM_SETFOCUS, i);
      return FALSE;
    }
    case NM_CUSTOMDRAW: {
      if (n->idFrom != IDC_CPSUI_TREEVIEW) return FALSE;
      // a greyed item shows its name and value in grey text, except as the
      // highlighted item, whose text stands on the highlight
      auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(n);
      // Without this answer the tree sends no notifications for single items, and the colouring
      // below would not run.
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return Answer(dlg, CDRF_NOTIFYITEMDRAW);
      if (cd->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return Answer(dlg, CDRF_DODEFAULT);
      const int i = (int)cd->nmcd.lItemlParam;
      if (i >= 0 && i < Count(g) && Disabled(g, Item(g, i)) && !(cd->nmcd.uItemState & CDIS_FOCUS))
        cd->clrText = GetSysColor(COLOR_GRAYTEXT);
      return Answer(dlg, CDRF_DODEFAULT);
    }
    case PSN_SETACTIVE:
      // Taken before the callback runs, so Undo also takes back what the caller changes in the
      // items during activation.
      p->activation = Snapshot(g);
      Refresh(p);
      Callback(p, CPSUICB_REASON_SETACTIVE, p->current);
      return Answer(dlg, 0);
    case PSN_KILLACTIVE:
      Callback(p, CPSUICB_REASON_KILLACTIVE, p->current);
      return Answer(dlg, FALSE);
    case PSN_APPLY:
      // Pages that don't answer for the group report success, so they don't hold up the sheet. The
      // same goes for the whole group while IgnoreApply is in force.
      if (!Answers(p) || g->ignoreApply) return Answer(dlg, PSNRET_NOERROR);
      // When the caller refuses, this result keeps the sheet open on the current page.
      return Answer(dlg, Apply(g, p) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
    case PSN_RESET:
      // Goes back to the last applied values, or to those at opening if nothing was applied. The
      // caller is told only when an item actually changed.
      if (Answers(p) && Restore(g, g->opening)) Callback(p, CPSUICB_REASON_ITEMS_REVERTED, p->current);
      return Answer(dlg, 0);
  }
  return FALSE;
}

// Serves as the dialog procedure of all item pages. WM_INITDIALOG ties the window to its node, and
// later messages find the node through the window property; messages arriving before that find
// none and get default handling.
INT_PTR CALLBACK ItemPageProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  OptPage* p = nullptr;
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    Node* node = NodeOf(reinterpret_cast<HANDLE>(psp->lParam));
    if (!node || !node->optPage) return FALSE;
    p = node->optPage.get();
    p->dlg = dlg;
    node->dlg = dlg;
    SetPropW(dlg, kPageProp, node);
    if (TreeStyle(p)) {
      // OK and Cancel are in the template for use as a dialog of its own; as a page of a sheet
      // they stay hidden.
      Show(dlg, IDOK, false, true);
      Show(dlg, IDCANCEL, false, true);
      Show(dlg, IDC_CPSUI_ABOUT, p->group->cps->pCallerName != nullptr, true);
    }
    p->activation = Snapshot(p->group);
    Refresh(p);
    // The caller's procedure runs after the controls are filled, so it can adjust them. For this
    // message its lParam points to the page's PSPINFO and not to the PROPSHEETPAGE.
    if (p->userProc) return p->userProc(dlg, msg, wParam, reinterpret_cast<LPARAM>(&p->pspinfo));
    return TRUE;
  }
  Node* node = static_cast<Node*>(GetPropW(dlg, kPageProp));
  // The property holds a bare pointer, so the node must be confirmed as still alive before it is
  // used.
  if (!node || !IsLiveNode(node) || !node->optPage) return FALSE;
  p = node->optPage.get();
  if (msg == WM_NCDESTROY) {
    RemovePropW(dlg, kPageProp);
    // With the handles cleared, Refresh, Answers and DoApply treat the page as not made.
    p->dlg = nullptr;
    node->dlg = nullptr;
    return FALSE;
  }
  // The caller's procedure sees each message first, and a nonzero return from it skips the
  // handling below, notifications included.
  if (p->userProc && p->userProc(dlg, msg, wParam, lParam)) return TRUE;
  switch (msg) {
    case WM_COMMAND: OnCommand(p, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: OnScroll(p, reinterpret_cast<HWND>(lParam), wParam); return TRUE;
    case WM_NOTIFY: return OnNotify(p, reinterpret_cast<NMHDR*>(lParam));
  }
  return FALSE;
}

cvx::base::DialogItem Ctl(DWORD id, const char16_t* cls, const char16_t* text, DWORD style, SHORT x, SHORT y, SHORT cx,
                          SHORT cy) {
  cvx::base::DialogItem i;
  i.id = id;
  i.className = cls;
  i.title = text;
  i.style = WS_CHILD | style;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

// The tree page: the tree, the selected item's controls (all made hidden;
// the item's kind decides which show), Undo, About, and OK/Cancel for when
// the page stands alone as a dialog.
std::vector<BYTE> TreePageTemplate() {
  // Positions are in dialog units. The kinds' controls share the spot at x 98 and lack WS_VISIBLE,
  // so nothing shows there until Fill picks one.
  cvx::base::DialogTemplate t;
  t.style = DS_SETFONT | DS_CONTROL | WS_CHILD;
  t.cx = 252;
  t.cy = 218;
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  const DWORD v = WS_VISIBLE, tab = WS_TABSTOP;
  t.items = {
      Ctl(IDC_CPSUI_TREEVIEW, u"SysTreeView32", u"",
          v | tab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 7, 7, 238, 112),
      Ctl(IDC_CPSUI_ITEM_GROUP, u"Button", u"", v | BS_GROUPBOX, 7, 122, 238, 72),
      Ctl(IDC_CPSUI_ITEM_NAME, u"Static", u"", v, 14, 133, 80, 10),
      Ctl(IDC_CPSUI_COMBOBOX, u"ComboBox", u"", tab | CBS_DROPDOWNLIST | WS_VSCROLL, 98, 131, 140, 100),
      Ctl(IDC_CPSUI_LISTBOX, u"ListBox", u"", tab | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 98, 131, 140, 58),
      Ctl(IDC_CPSUI_EDITBOX, u"Edit", u"", tab | ES_AUTOHSCROLL | WS_BORDER, 98, 131, 110, 12),
      Ctl(IDC_CPSUI_UDARROW_EDIT, u"Edit", u"", tab | ES_AUTOHSCROLL | WS_BORDER, 98, 131, 50, 12),
      Ctl(IDC_CPSUI_UDARROW, u"msctls_updown32", u"", UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 148, 131,
          10, 12),
      Ctl(IDC_CPSUI_TRACKBAR, u"msctls_trackbar32", u"", tab | TBS_AUTOTICKS, 98, 131, 110, 16),
      Ctl(IDC_CPSUI_SCROLLBAR, u"ScrollBar", u"", tab, 98, 133, 110, 10),
      Ctl(IDC_CPSUI_PUSHBUTTON, u"Button", u"", tab | BS_PUSHBUTTON, 98, 131, 90, 14),
      Ctl(IDC_CPSUI_CHKBOX, u"Button", u"", tab | BS_AUTOCHECKBOX, 98, 131, 140, 10),
      Ctl(IDC_CPSUI_POSTFIX, u"Static", u"", 0, 212, 133, 30, 10),
      Ctl(IDC_CPSUI_EXTPUSH, u"Button", u"", tab | BS_PUSHBUTTON, 14, 174, 90, 14),
      Ctl(IDC_CPSUI_EXTCHKBOX, u"Button", u"", tab | BS_AUTOCHECKBOX, 110, 176, 128, 10),
      Ctl(IDC_CPSUI_UNDO_CHANGES, u"Button", u"&Undo", v | tab | BS_PUSHBUTTON, 7, 198, 60, 14),
      Ctl(IDC_CPSUI_ABOUT, u"Button", u"A&bout...", tab | BS_PUSHBUTTON, 71, 198, 60, 14),
      Ctl(IDOK, u"Button", u"OK", tab | BS_DEFPUSHBUTTON, 131, 198, 55, 14),
      Ctl(IDCANCEL, u"Button", u"Cancel", tab | BS_PUSHBUTTON, 190, 198, 55, 14),
  };
  // The radio buttons run down in columns of four: button 5 is in the second column and second
  // row, at x 98 + 36 = 134 and y 131 + 10 = 141.
  for (int k = 0; k <= IDC_CPSUI_RADIO_LAST - IDC_CPSUI_RADIO_FIRST; ++k)
    t.items.push_back(Ctl(IDC_CPSUI_RADIO_FIRST + k, u"Button", u"", tab | BS_AUTORADIOBUTTON,
                          (SHORT)(98 + (k / 4) * 36), (SHORT)(131 + (k % 4) * 10), 34, 10));
  std::vector<BYTE> bytes;
  std::string error;
  cvx::base::BuildDialogTemplate(t, &bytes, &error);
  return bytes;
}

// Returns 0 for an item the other functions can use, or else the error code. The size of each
// structure is tested before the fields that depend on it, and a page count of 0 skips the page
// index test.
LONG CheckItem(const COMPROPSHEETUI* cps, int i, int previousLevel, int pages) {
  const OPTITEM& it = cps->pOptItem[i];
  if (it.cbSize < kOptItemMin) return ERR_CPSUI_INVALID_OPTITEM_CBSIZE;
  // After an item at level 1 the next may be at level 2 but not 3, so every item has a parent to
  // hang from.
  if (it.Level > previousLevel + 1) return ERR_CPSUI_INVALID_LEVEL;
  if (pages > 0 && it.DlgPageIdx >= pages) return ERR_CPSUI_INVALID_DLGPAGEIDX;
  if ((it.Flags & OPTIF_EXT_IS_EXTPUSH) ? (it.pExtPush && it.pExtPush->cbSize < kExtPushMin)
                                        : (it.pExtChkBox && it.pExtChkBox->cbSize < kExtChkBoxMin))
    return (it.Flags & OPTIF_EXT_IS_EXTPUSH) ? ERR_CPSUI_INVALID_EXTPUSH_CBSIZE : ERR_CPSUI_INVALID_ECB_CBSIZE;
  const OPTTYPE* t = it.pOptType;
  if (!t) return 0;
  if (t->cbSize < kOptTypeMin) return ERR_CPSUI_INVALID_OPTTYPE_CBSIZE;
  if (t->Type > TVOT_LAST) return ERR_CPSUI_INVALID_TVOT_TYPE;
  // The fewest parameters the kind needs. Edit boxes and range kinds need two, because the second
  // holds the buffer size or the bounds.
  WORD need = 1;
  switch (t->Type) {
    case TVOT_2STATES: need = 2; break;
    case TVOT_3STATES: need = 3; break;
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR:
    case TVOT_EDITBOX: need = 2; break;
  }
  // Two- and three-state items must have exactly that many options; for the other kinds the number
  // is a minimum.
  bool exact = t->Type == TVOT_2STATES || t->Type == TVOT_3STATES;
  if (exact ? t->Count != need : t->Count < need) return ERR_CPSUI_INVALID_OPTTYPE_COUNT;
  // The tree page has no more radio buttons than this, so further options could not be shown.
  if (IsRadioKind(t->Type) && t->Count > IDC_CPSUI_RADIO_LAST - IDC_CPSUI_RADIO_FIRST + 1)
    return ERR_CPSUI_INVALID_OPTTYPE_COUNT;
  if (!t->pOptParam) return ERR_CPSUI_INVALID_PDATA;
  for (int k = 0; k < t->Count; ++k)
    if (t->pOptParam[k].cbSize < kOptParamMin) return ERR_CPSUI_INVALID_OPTPARAM_CBSIZE;
  if (t->Type == TVOT_EDITBOX) {
    if (!it.pSel) return ERR_CPSUI_INVALID_EDITBOX_PSEL;
    // A buffer below two characters couldn't hold one character and its terminating null.
    if (t->pOptParam[1].IconID < 2) return ERR_CPSUI_INVALID_EDITBOX_BUF_SIZE;
  }
  // Fill and Choose rely on the low bound not exceeding the high one.
  if (IsRangeKind(t->Type) && (LONG)t->pOptParam[1].IconID > (LONG)t->pOptParam[1].lParam)
    return ERR_CPSUI_INVALID_PDATA;
  return 0;
}

}  // namespace

// AddItemPages uses the items and page records without testing them, so it needs a structure that
// has passed here.
LONG CheckComPropSheetUI(const COMPROPSHEETUI* cps) {
  if (!cps || cps->cbSize < kComPropSheetUIMin) return ERR_CPSUI_INVALID_PDATA;
  if (!cps->hInstCaller) return ERR_CPSUI_NULL_HINST;
  if (cps->cOptItem && !cps->pOptItem) return ERR_CPSUI_NULL_POPTITEM;
  // pDlgPage is either a pointer to page records or one of the small numbers 1 to 4 that stand for
  // predefined sets. It is compared as a number first, because those values must not be
  // dereferenced.
  auto set = reinterpret_cast<ULONG_PTR>(cps->pDlgPage);
  int pages = 0;
  if (set > 4) {
    if (cps->cDlgPage == 0) return ERR_CPSUI_INVALID_PDLGPAGE;
    if (cps->cDlgPage > MAX_DLGPAGE_COUNT) return ERR_CPSUI_TOO_MANY_DLGPAGES;
    int trees = 0;
    for (int k = 0; k < cps->cDlgPage; ++k) {
      const DLGPAGE& d = cps->pDlgPage[k];
      if (d.cbSize < kDlgPageMin) return ERR_CPSUI_INVALID_DLGPAGE_CBSIZE;
      if (d.DlgTemplateID == DP_STD_TREEVIEWPAGE && ++trees > 1) return ERR_CPSUI_MORE_THAN_ONE_TVPAGE;
    }
    pages = cps->cDlgPage;
  } else if (set == 0) {
    return ERR_CPSUI_INVALID_PDLGPAGE;
  }
  if (cps->cOptItem == 0 && set != 0 && set <= 4) return ERR_CPSUI_ZERO_OPTITEM;
  // the first item sets the tree's top level (a caller may start its tree
  // at level 1); no item goes more than one level below the one before it
  int level = cps->cOptItem > 0 ? cps->pOptItem[0].Level - 1 : -1;
  for (int i = 0; i < cps->cOptItem; ++i) {
    if (LONG rc = CheckItem(cps, i, level, pages)) return rc;
    level = cps->pOptItem[i].Level;
  }
  return 0;
}

// Returns the number of pages added, or an error code if one can't be created. The caller's
// structure is referred to and not copied, so it has to outlive the group.
LONG AddItemPages(Node* groupNode, COMPROPSHEETUI* cps, DWORD hideBits) {
  auto g = std::make_shared<OptGroup>();
  g->node = groupNode;
  g->cps = cps;
  g->hideBits = hideBits;
  g->opening = Snapshot(g.get());
  // The group node shares ownership of the OptGroup, and the pages keep bare pointers to it, so
  // they depend on the node holding on to it.
  groupNode->items = g;
  struct PageSpec {
    WORD standard;
    int index;
    const DLGPAGE* dlgPage;
    UINT titleId;
  };
  std::vector<PageSpec> specs;
  auto set = reinterpret_cast<ULONG_PTR>(cps->pDlgPage);
  switch (set) {
    case 1:  // CPSUI_PDLGPAGE_DOCPROP
      specs = {{DP_STD_DOCPROPPAGE1, 0, nullptr, IDS_CPSUI_STDDOCPROPTAB},
               {DP_STD_DOCPROPPAGE2, 1, nullptr, IDS_CPSUI_PAPER_OUTPUT},
               {DP_STD_TREEVIEWPAGE, 2, nullptr, IDS_CPSUI_ADVANCED}};
      break;
    case 2: specs = {{DP_STD_TREEVIEWPAGE, 0, nullptr, IDS_CPSUI_ADVANCED}}; break;
    case 3: specs = {{DP_STD_TREEVIEWPAGE, 0, nullptr, IDS_CPSUI_DEVICEOPTIONS}}; break;
    // A title id of 0 leaves the naming to pOptItemName further down.
    case 4: specs = {{DP_STD_TREEVIEWPAGE, 0, nullptr, 0}}; break;
    default:
      for (int k = 0; k < cps->cDlgPage; ++k) {
        WORD id = cps->pDlgPage[k].DlgTemplateID;
        // Ids from DP_STD_DOCPROPPAGE1 up are reserved for the standard pages; a lower one is the
        // id of a dialog template in the caller's module.
        WORD standard = id >= DP_STD_DOCPROPPAGE1 ? id : 0;
        UINT titleId = standard == DP_STD_TREEVIEWPAGE   ? IDS_CPSUI_ADVANCED
                       : standard == DP_STD_DOCPROPPAGE1 ? IDS_CPSUI_STDDOCPROPTAB
                       : standard == DP_STD_DOCPROPPAGE2 ? IDS_CPSUI_PAPER_OUTPUT
                                                         : 0;
        specs.push_back({standard, k, &cps->pDlgPage[k], titleId});
      }
  }
  LONG added = 0;
  for (const PageSpec& wanted : specs) {
    Node* node = NewNode(groupNode->sheet, groupNode, NodeKind::Page);
    auto page = std::make_unique<OptPage>();
    page->group = g.get();
    page->standard = wanted.standard;
    page->index = wanted.index;
    page->userProc = wanted.dlgPage ? wanted.dlgPage->DlgProc : nullptr;
    page->pspinfo.cbSize = sizeof(PSPINFO);
    page->pspinfo.hComPropSheet = groupNode;
    page->pspinfo.hCPSUIPage = node;
    page->pspinfo.pfnComPropSheet = ComPropSheet;
    std::u16string title;
    if (wanted.dlgPage) title = TextOf(wanted.dlgPage->pTabName, cps->hInstCaller);
    // The title is the first of these that isn't empty: the caller's tab name, the standard page's
    // title, pOptItemName, and lastly the "Advanced" string.
    if (title.empty() && wanted.titleId) title = StandardString(wanted.titleId);
    if (title.empty()) title = cps->pOptItemName ? TextOf(cps->pOptItemName, cps->hInstCaller) : u"";
    if (title.empty()) title = StandardString(IDS_CPSUI_ADVANCED);
    node->title = title;
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USETITLE;
    psp.hInstance = cps->hInstCaller;
    if (wanted.standard) {
      // The template is kept in the page because the sheet page refers to these bytes and doesn't
      // copy them.
      page->templ = TreePageTemplate();
      psp.dwFlags |= PSP_DLGINDIRECT;
      psp.pResource = page->templ.data();
    } else if (wanted.dlgPage->Flags & DPF_USE_HDLGTEMPLATE) {
      psp.dwFlags |= PSP_DLGINDIRECT;
      psp.pResource = wanted.dlgPage->hDlgTemplate;
    } else {
      // Only entries made from the caller's page records have standard 0, so dlgPage is not null
      // in this branch.
      psp.pszTemplate = MAKEINTRESOURCEW(wanted.dlgPage->DlgTemplateID);
    }
    psp.pszTitle = node->title.c_str();
    psp.pfnDlgProc = ItemPageProc;
    // This is how ItemPageProc finds its node when WM_INITDIALOG arrives.
    psp.lParam = reinterpret_cast<LPARAM>(node);
    // Moving the owner doesn't move the OptPage itself, so the template address already stored in
    // psp stays good.
    node->optPage = std::move(page);
    node->hpage = CreatePropertySheetPageW(&psp);
    if (!node->hpage) return ERR_CPSUI_CREATEPROPPAGE_FAILED;
    g->pages.push_back(node);
    ++added;
  }
  return added;
}

// Affects only the sheet's own PSN_APPLY, which then succeeds without asking the caller; DoApply
// goes ahead regardless. Returns 0 for a node without items.
LONG_PTR IgnoreApply(Node* group, bool ignore) {
  if (!group->items) return 0;
  group->items->ignoreApply = ignore;
  return 1;
}

// Applies the group on request and not by the sheet's notification, through the first page that
// has a dialog. If none has been made, Apply gets null and calls the caller without a page.
LONG_PTR DoApply(Node* group) {
  OptGroup* g = group->items.get();
  if (!g) return 0;
  OptPage* page = nullptr;
  for (Node* n : g->pages)
    if (n->optPage && n->optPage->dlg) {
      page = n->optPage.get();
      break;
    }
  return Apply(g, page);
}

// Gives 0 both for a page on the caller's own template and for a node that is not an item page.
WORD StandardPageOf(Node* page) { return page->optPage ? page->optPage->standard : 0; }

}  // namespace cvx::cpsui

// ------------------------------------------------------------ test control
namespace cvx::testing {

namespace {

using cvx::cpsui::OptGroup;
using cvx::cpsui::OptPage;

// Returns null unless the window carries the page property, its node is alive and the page still
// names this window as its dialog.
OptPage* ItemPageOf(HWND page) {
  auto* node = static_cast<cvx::cpsui::Node*>(GetPropW(page, cvx::cpsui::kPageProp));
  if (!node || !cvx::cpsui::IsLiveNode(node) || !node->optPage || node->optPage->dlg != page) return nullptr;
  return node->optPage.get();
}

// The items a page shows, in order (hidden ones and what lies under them left out).
std::vector<int> ShownItems(OptPage* p) {
  // Follows the same skipping rules as BuildTree, so the two must be changed together. It works
  // from the items and not from the tree, which lets it serve pages without one.
  std::vector<int> out;
  OptGroup* g = p->group;
  int skipBelow = -1;
  for (int i = 0; i < cvx::cpsui::Count(g); ++i) {
    const OPTITEM& it = cvx::cpsui::Item(g, i);
    if (skipBelow >= 0) {
      if (it.Level > skipBelow) continue;
      skipBelow = -1;
    }
    if (!cvx::cpsui::OnPage(p, i)) continue;
    if (cvx::cpsui::Hidden(g, i)) {
      skipBelow = it.Level;
      continue;
    }
    out.push_back(i);
  }
  return out;
}

// Compares names without regard to case and takes the first match among the shown items, or gives
// -1.
int FindItem(OptPage* p, const std::u16string& name) {
  for (int i : ShownItems(p)) {
    const OPTITEM& it = cvx::cpsui::Item(p->group, i);
    if (lstrcmpiW(cvx::cpsui::Text(p->group, it, it.pName).c_str(), name.c_str()) == 0) return i;
  }
  return -1;
}

// Makes item `i` the one whose control shows (tree pages), as a click in the tree.
bool Focus(OptPage* p, int i) {
  if (!cvx::cpsui::TreeStyle(p)) return true;
  for (auto& [k, h] : p->tree)
    if (k == i) {
      // The selection message makes the tree notify the page before it returns, so p->current
      // already tells whether the item was taken.
      SendDlgItemMessageW(p->dlg, IDC_CPSUI_TREEVIEW, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h);
      return p->current == i;
    }
  return false;
}

}  // namespace

std::vector<OptItemRow> OptItemRows(HWND page) {
  std::vector<OptItemRow> rows;
  OptPage* p = ItemPageOf(page);
  if (!p) return rows;
  OptGroup* g = p->group;
  for (int i : ShownItems(p)) {
    const OPTITEM& it = cvx::cpsui::Item(g, i);
    OptItemRow row;
    row.index = i;
    row.name = cvx::cpsui::Text(g, it, it.pName);
    row.value = cvx::cpsui::ValueText(g, it);
    row.level = it.Level;
    UINT overlay = cvx::cpsui::OverlayOf(it);
    row.warning = overlay == INDEXTOOVERLAYMASK(1);
    row.stop = overlay == INDEXTOOVERLAYMASK(2);
    row.disabled = cvx::cpsui::Disabled(g, it);
    // Hidden options are left out, so a position in this list need not equal the option number in
    // Sel.
    if (it.pOptType && cvx::cpsui::IsListKind(it.pOptType->Type))
      for (int k = 0; k < it.pOptType->Count; ++k)
        if (!(it.pOptType->pOptParam[k].Flags & OPTPF_HIDE))
          row.options.push_back(cvx::cpsui::Text(g, it, it.pOptType->pOptParam[k].pData));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ChooseOptItem(HWND page, const std::u16string& item, const std::u16string& value) {
  // Works through the page's controls and not by writing the item, so the choice passes the same
  // checks and callback as a user's. The result comes from reading the item back afterwards.
  OptPage* p = ItemPageOf(page);
  if (!p) return false;
  int i = FindItem(p, item);
  if (i < 0 || !Focus(p, i)) return false;
  OptGroup* g = p->group;
  const OPTITEM& it = cvx::cpsui::Item(g, i);
  const OPTTYPE* t = it.pOptType;
  if (!t) return false;
  cvx::cpsui::Controls c = cvx::cpsui::ControlsOf(p, it);
  if (cvx::cpsui::IsListKind(t->Type)) {
    int k = 0;
    for (; k < t->Count; ++k)
      if (!(t->pOptParam[k].Flags & OPTPF_HIDE) &&
          lstrcmpiW(cvx::cpsui::Text(g, it, t->pOptParam[k].pData).c_str(), value.c_str()) == 0)
        break;
    // No visible option has this text.
    if (k == t->Count) return false;
    if (cvx::cpsui::IsRadioKind(t->Type))
      SetDialogControl(page, c.main + k, u"");
    else
      SetDialogControl(page, c.main, cvx::cpsui::Text(g, it, t->pOptParam[k].pData));
    return it.Sel == k;
  }
  switch (t->Type) {
    case TVOT_EDITBOX: SetDialogControl(page, c.main, value); return it.pSel && value == it.pSel;
    case TVOT_UDARROW:
    case TVOT_TRACKBAR:
    case TVOT_SCROLLBAR: {
      SetDialogControl(page, c.main, value);
      // Compared as text, so a clamped number counts as a failure: "120" with a high bound of 99
      // leaves Sel at 99 and gives false.
      return cvx::base::Utf8ToWide(std::to_string(it.Sel)) == value;
    }
    case TVOT_CHKBOX: {
      bool on = value == u"1" || lstrcmpiW(value.c_str(), cvx::cpsui::StandardString(IDS_CPSUI_ON).c_str()) == 0;
      SetDialogControl(page, c.main, on ? u"1" : u"0");
      return (it.Sel != 0) == on;
    }
  }
  return false;
}

bool PushOptItemButton(HWND page, const std::u16string& item) {
  OptPage* p = ItemPageOf(page);
  if (!p) return false;
  int i = FindItem(p, item);
  if (i < 0 || !Focus(p, i)) return false;
  const OPTITEM& it = cvx::cpsui::Item(p->group, i);
  cvx::cpsui::Controls c = cvx::cpsui::ControlsOf(p, it);
  // A push button item uses its main button even if it also has an extended one. On a caller's
  // page the extended id is 0, so such a request fails.
  int id = it.pOptType && it.pOptType->Type == TVOT_PUSHBUTTON ? c.main
           : (it.Flags & OPTIF_EXT_IS_EXTPUSH)                 ? c.extPush
                                                               : 0;
  HWND b = id ? GetDlgItem(page, id) : nullptr;
  if (!b || !IsWindowVisible(b) || !IsWindowEnabled(b)) return false;
  // The click is handled before this returns, including any modal dialog that the button opens.
  SendMessageW(b, BM_CLICK, 0, 0);
  return true;
}

}  // namespace cvx::testing
