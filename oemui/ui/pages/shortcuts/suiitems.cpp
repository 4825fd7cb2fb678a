// The summary of the Printing Shortcuts pages: the items of the shortcut
// shown, each made into its control (a label with a drop-down list, a check
// box, a push button, the number edits of Scaling and Copies, the quality
// slider) in the place of the template's item holders; the drop-downs
// filled with the options the printer offers; the controls kept showing the
// current settings while other pages change them; the look-ups between
// items, texts and options the change handlers (suihandlers.cpp) use; and
// the page's help table.
#include <string>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace cvxsummary {
namespace {

// A holder's rectangle in its dialog's client coordinates.
RECT DialogRect(HWND hDlg, HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  // A null source window makes the mapping start from screen coordinates. The rectangle is passed
  // as its two corner points, hence the count of 2. GetWindowRect also works for a hidden window,
  // so a holder that has already been hidden still gives its place.
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// The text of a drop-down's entry (empty outside the list or too long).
std::u16string EntryText(HWND hCombo, LRESULT i) {
  std::u16string text = ComboEntryText(hCombo, i);
  // 255 characters plus the terminator fill the 256-character buffers used on this page. A longer
  // entry comes back empty instead of cut, so it can't be taken for a different, shorter name.
  return text.size() > 255 ? std::u16string() : text;
}

// Selects the drop-down's entry of that text (without regard to case);
// false when it has none.
bool SelectEntry(HWND hCombo, LPCWSTR pszText) {
  // An empty text is refused before the search, so callers can pass a name that could not be
  // looked up and treat false as "nothing was selected".
  if (hCombo == nullptr || pszText == nullptr || pszText[0] == 0) return false;
  // A start index of -1 searches the list from its top for a whole-text match, so of two entries
  // with the same text the first is taken. The index found is the list's own, which differs from
  // the option's index once options have been left out.
  const LRESULT i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pszText);
  if (i == CB_ERR) return false;
  // CB_SETCURSEL does not send the parent a selection-change notification, so showing a setting
  // this way does not by itself run a change handler.
  SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)i, 0);
  return true;
}

// The display name of an option of a feature; empty when it has none.
std::u16string DisplayName(CCVUIBase& ui, OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption) {
  LPWSTR psz = nullptr;
  std::u16string name;
  // The text comes back in a LocalAlloc'd buffer. It is released below on the pointer alone, not
  // on the return code, so a call that reports failure but has set the pointer does not leak.
  if (p != nullptr && pszOption != nullptr && pszOption[0] != 0 &&
      ui.IGetOptionDisplayNameEx(p, pszFeature, pszOption, &psz) == CV_OPT_OK && psz != nullptr)
    name = psz;
  if (psz != nullptr) LocalFree(psz);
  return name;
}

// The display name of a system item's current selection; empty when none.
std::u16string SelectionName(OEMCUIPPARAM* p, BYTE bDMPubID) {
  LPWSTR psz = nullptr;
  std::u16string name;
  if (p != nullptr && CCVCommon::IGetItemSelectionNameByDMPubID(p, bDMPubID, &psz) == CV_OPT_OK && psz != nullptr)
    name = psz;
  if (psz != nullptr) LocalFree(psz);
  return name;
}

// A LocalAlloc'd copy of a text in 256 characters (the form the out
// parameters of the page's text routines take).
LPWSTR NewText256(const std::u16string& text) {
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  // LPTR zeroes the buffer and lstrcpynW copies at most 255 characters and ends the text, so a
  // longer text is cut. The result is null when memory runs out, and the caller releases it with
  // LocalFree.
  if (p != nullptr) lstrcpynW(p, text.c_str(), 256);
  return p;
}

bool HasOption(const CCVDocFeatureItem& item, LPCWSTR pszKeyword) {
  for (int j = 0; j < item.cOptions; ++j)
    if (item.ppszOptions != nullptr && item.ppszOptions[j] != nullptr && lstrcmpiW(item.ppszOptions[j], pszKeyword) == 0)
      return true;
  return false;
}

// An item is offered when the printer names one of its options; a "Duplex"
// item as soon as any option has its flag.
bool IsOffered(const CCVDocFeatureItem& item) {
  if (item.ppdwFlags == nullptr) return false;
  const bool fDuplex = lstrcmpiW(item.szKeyword, u"Duplex") == 0;
  for (int j = 0; j < item.cOptions; ++j) {
    // A null flag pointer means there is nothing to show for that option, and a value of 0 marks
    // it as offered, the same test VAddOfferedEntries makes. Duplex skips the value test because
    // VFillDuplexSummary ignores the flags and decides from the duplex unit and manual duplexing
    // instead.
    const DWORD* pdw = item.ppdwFlags[j];
    if (pdw != nullptr && (fDuplex || *pdw == 0)) return true;
  }
  return false;
}

// A summary control in the place of a rectangle: the window already at the
// next id is taken over when the page keeps its controls and the class is
// the one wanted, else replaced. Null (the id not used) when the window
// cannot be made.
HWND MakeControl(CCVShortcutsPageBase& page, LPCWSTR pszClass, DWORD dwStyle, int x, int y, int cx, int cy,
                 LPCWSTR pszText, HINSTANCE hModule, HFONT hFont, bool fCaption) {
  // Ids are handed out in sequence, starting from IDC_FIRST_SUMMARY_CONTROL each time
  // VShowShortcut runs. The window found under this id is therefore one left from an earlier run,
  // possibly of another class.
  const int id = page.m_iNextControlId;
  HWND hwnd = GetDlgItem(page.m_hDlg, id);
  if (hwnd != nullptr) {
    WCHAR szClass[64] = {};
    GetClassNameW(hwnd, szClass, 64);
    // The class is compared without regard to case because GetClassNameW gives the registered
    // spelling: the page asks for "Combobox" while the system class is named "ComboBox".
    if (page.m_fSimplified && lstrcmpiW(szClass, pszClass) == 0) {
      SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
      // For a drop-down fCaption is false, because the text passed for it is just a window name
      // and not something to show. Labels and buttons need the new caption, since a window taken
      // over still carries that of the item before.
      if (fCaption) SetWindowTextW(hwnd, pszText);
    } else {
      DestroyWindow(hwnd);
      hwnd = nullptr;
    }
  }
  if (hwnd == nullptr)
    hwnd = CreateWindowExW(0, pszClass, pszText, dwStyle, x, y, cx, cy, page.m_hDlg, (HMENU)(INT_PTR)id, hModule,
                           nullptr);
  // Returning before the id is advanced leaves it free, so the next control made takes it and the
  // ids in use stay without gaps.
  if (hwnd == nullptr) return nullptr;
  SendMessageW(hwnd, WM_SETFONT, (WPARAM)hFont, FALSE);
  // Position and size are left alone here. The call puts the window after the last one placed,
  // because z-order is the tab order of a dialog, and shows it, because a window taken over may
  // have been hidden by an earlier VShowShortcut.
  SetWindowPos(hwnd, page.m_hwndInsertAfter, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A window taken over may have been disabled by a lock or by its former item. Each control
  // therefore starts enabled here, and code that wants it disabled has to do so after this call.
  EnableWindow(hwnd, TRUE);
  ++page.m_iNextControlId;
  // m_iLastControlId is one past the highest id used and is not lowered here. After a shortcut
  // with three drop-downs (six ids, two each) comes one with two (four ids), and VShowShortcut
  // hides the two ids between m_iNextControlId and this mark.
  if (page.m_iLastControlId < page.m_iNextControlId) page.m_iLastControlId = page.m_iNextControlId;
  return hwnd;
}

std::u16string LabelText(CCVUIBase& ui, int iStringId) {
  if (iStringId <= 0) return {};
  return cvxui::LoadText(ui, (UINT)iStringId, nullptr).substr(0, 255);
}

}  // namespace
}  // namespace cvxsummary

using namespace cvxsummary;

// ---- creating the controls

void CCVShortcutsPageBase::VCreateComboControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId,
                                               int* piMainId, int* piLabelId) {
  // The ids are cleared first, so each early return reports 0. VShowShortcut takes a main id of 0
  // to mean that the item has no control.
  if (piMainId != nullptr) *piMainId = 0;
  if (piLabelId != nullptr) *piLabelId = 0;
  HWND hHolder = m_hDlg != nullptr && iHolderId != 0 ? GetDlgItem(m_hDlg, iHolderId) : nullptr;
  if (hHolder == nullptr) return;
  const RECT rc = DialogRect(m_hDlg, hHolder);
  const std::u16string label = LabelText(*this, iLabelStringId);
  // The label is 14 high and the list starts one below it. With the holder's top at 100 the label
  // covers 100 to 114 and the list is placed at 115.
  HWND hLabel = MakeControl(*this, u"Static", WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.right - rc.left, 14,
                            label.c_str(), hModule, hFont, true);
  // The list's position is measured from the label's window, so without a label no list is made
  // either.
  if (hLabel == nullptr) return;
  if (piLabelId != nullptr) *piLabelId = GetDlgCtrlID(hLabel);
  // The list is to come directly after its label in z-order: a static control's mnemonic moves the
  // focus to the next control that can take it.
  m_hwndInsertAfter = hLabel;
  RECT rcLabel = DialogRect(m_hDlg, hLabel);
  // For a drop-down the height given at creation includes the dropped list, so 200 is the room for
  // the open list and not the height of the closed field.
  HWND hList = MakeControl(*this, u"Combobox", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                           rc.left, rcLabel.bottom + 1, rc.right - rc.left, 200, u"Combo Box", hModule, hFont, false);
  ShowWindow(hHolder, SW_HIDE);
  if (hList == nullptr) return;
  if (piMainId != nullptr) *piMainId = GetDlgCtrlID(hList);
  m_hwndInsertAfter = hList;
}

namespace {

// A button of the style in place of its holder, which is hidden: the
// holder's left and width, dy below its top, cy high (0: the holder's
// height).
void SuiMakeHolderButton(CCVShortcutsPageBase& page, HINSTANCE hModule, HFONT hFont, int iLabelStringId,
                         int iHolderId, int* piMainId, DWORD dwStyle, int dy, int cy) {
  // The id is cleared before the holder is looked up, so a missing holder or a window that cannot
  // be made both give 0. The control is measured from the holder before the holder is hidden, and
  // it becomes the point after which the next control is inserted, which keeps the tab order in
  // step with the items.
  if (piMainId != nullptr) *piMainId = 0;
  HWND hHolder = page.m_hDlg != nullptr && iHolderId != 0 ? GetDlgItem(page.m_hDlg, iHolderId) : nullptr;
  if (hHolder == nullptr) return;
  const RECT rc = DialogRect(page.m_hDlg, hHolder);
  const std::u16string label = LabelText(page, iLabelStringId);
  HWND h = MakeControl(page, u"Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | dwStyle, rc.left, rc.top + dy,
                       rc.right - rc.left, cy != 0 ? cy : rc.bottom - rc.top, label.c_str(), hModule, hFont, true);
  ShowWindow(hHolder, SW_HIDE);
  if (h == nullptr) return;
  if (piMainId != nullptr) *piMainId = GetDlgCtrlID(h);
  page.m_hwndInsertAfter = h;
}

}  // namespace

void CCVShortcutsPageBase::VCreateCheckBoxControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId,
                                                  int* piMainId) {
  // Both zeros mean "as the holder": the check box starts at the holder's top and takes its full
  // height.
  SuiMakeHolderButton(*this, hModule, hFont, iLabelStringId, iHolderId, piMainId, BS_AUTOCHECKBOX, 0, 0);
}

void CCVShortcutsPageBase::VCreateButtonControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId,
                                                int* piMainId) {
  // The button has a fixed height of 25 and starts 5 below the holder's top, so a holder at 100
  // gives a button from 105 to 130 whatever the holder's own height.
  SuiMakeHolderButton(*this, hModule, hFont, iLabelStringId, iHolderId, piMainId, BS_PUSHBUTTON, 5, 25);
}

// ---- filling the controls

void CCVShortcutsPageBase::VSetEnabledItem(CVPAGEPARAMS*, CCVDocFeatureItem*, LPWSTR* ppszOptions, int iSelected,
                                           int n, int iControlId) {
  HWND h = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  if (h == nullptr || ppszOptions == nullptr) return;
  bool fHasEnabled = false;
  for (int j = 0; j < n; ++j)
    if (ppszOptions[j] != nullptr && lstrcmpiW(ppszOptions[j], u"Enabled") == 0) fHasEnabled = true;
  // An item without an "Enabled" option cannot be shown as on or off, so its check mark is left as
  // it was.
  if (!fHasEnabled) return;
  // The selection is compared by keyword, because "Enabled" may stand at either index. An index
  // out of range counts as off.
  const bool fOn = iSelected >= 0 && iSelected < n && ppszOptions[iSelected] != nullptr &&
                   lstrcmpiW(ppszOptions[iSelected], u"Enabled") == 0;
  SendMessageW(h, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CCVShortcutsPageBase::VPlaceEditControl(CVPAGEPARAMS*, int iLabelId, int iEditId, int iSpinId, int iHolderId,
                                             int iItem) {
  if (m_hDlg == nullptr) return;
  // The controls placed here already exist in the dialog and are moved, unlike the drop-downs and
  // buttons above. iHolderId names the picture that belongs to the edit, and the item's own
  // picture and control slots give the targets.
  HWND hPicture = GetDlgItem(m_hDlg, iHolderId), hLabel = GetDlgItem(m_hDlg, iLabelId);
  HWND hEdit = GetDlgItem(m_hDlg, iEditId), hSpin = GetDlgItem(m_hDlg, iSpinId);
  // The picture is moved independently of the edit: it goes to its slot even when the check
  // further down finds no room for the edit and returns.
  if (HWND hPictureSlot = GetDlgItem(m_hDlg, IPictureHolderId(iItem)); hPicture != nullptr && hPictureSlot != nullptr) {
    const RECT rc = DialogRect(m_hDlg, hPictureSlot);
    SetWindowPos(hPicture, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hPicture, SW_SHOW);
  }
  HWND hSlot = GetDlgItem(m_hDlg, IControlHolderId(iItem));
  if (hSlot == nullptr || hLabel == nullptr || hEdit == nullptr) return;
  const RECT rc = DialogRect(m_hDlg, hSlot);
  // The label takes the slot's width, while the edit and the spin button keep the size the
  // template gave them. Each is inserted after the one before, so the tab order runs label, edit,
  // spin button, and then whatever is placed next.
  SetWindowPos(hLabel, m_hwndInsertAfter, rc.left, rc.top, rc.right - rc.left, 14, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // The label's rectangle is read again after the move, because the edit is placed from where the
  // label now is. For the same reason the edit is measured after its own move, before the spin
  // button is placed.
  const RECT rcLabel = DialogRect(m_hDlg, hLabel);
  SetWindowPos(hEdit, hLabel, rcLabel.left, rcLabel.bottom + 1, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  m_hwndInsertAfter = hEdit;
  if (hSpin != nullptr) {
    const RECT rcEdit = DialogRect(m_hDlg, hEdit);
    // beside the edit, not over its border
    SetWindowPos(hSpin, hEdit, rcEdit.right, rcEdit.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    m_hwndInsertAfter = hSpin;
  }
  ShowWindow(hSlot, SW_HIDE);
}

void CCVShortcutsPageBase::VFillDuplexSummary(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions,
                                              LPWSTR* ppszDisplay, DWORD**, int iSelected, int n, int iControlId) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  if (pContext == nullptr || hCombo == nullptr || lstrcmpiW(pszFeature, u"Duplex") != 0) return;
  // Two separate abilities are asked for: a duplex unit, and printing both sides by turning the
  // stack by hand. The entries left out and the replacement for a missing selection both depend on
  // this pair.
  const bool fUnit = pContext->BIsDuplexUnitAvailable(FALSE) != FALSE;
  const bool fManual = pContext->BIsManualDuplexAvailable() != FALSE;
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  // On the simplified page a printer without a duplex unit gets the single entry "None", even if
  // manual duplexing would be possible. The option list is not looked at in this case.
  if (m_fSimplified && !fUnit) {
    const std::u16string none = cvxui::LoadText(*this, 3160, u"None");
    SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)none.c_str());
    SendMessageW(hCombo, CB_SETCURSEL, 0, 0);
    return;
  }
  // An option goes when the printer cannot carry it out: "Automatically" needs the unit,
  // "Manually" needs manual duplexing, and the two edge bindings need either one. With manual
  // duplexing but no unit, "Manually" and the bindings stay and "Automatically" goes.
  auto leftOut = [&](LPCWSTR k) {
    if (k == nullptr) return true;
    if (lstrcmpiW(k, u"Automatically") == 0) return !fUnit;
    if (lstrcmpiW(k, u"Manually") == 0) return !fManual;
    if (lstrcmpiW(k, u"LeftEdgeBinding") == 0 || lstrcmpiW(k, u"RightEdgeBinding") == 0) return !fUnit && !fManual;
    return false;
  };
  for (int j = 0; j < n; ++j)
    if (!leftOut(ppszOptions[j]) && ppszDisplay != nullptr && ppszDisplay[j] != nullptr)
      SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)ppszDisplay[j]);
  int iShow = iSelected;
  // A selected option that was left out is replaced by the nearest one that works. With None,
  // Automatically, Manually and no unit but manual duplexing, a selection of 1 is left out,
  // "Manually" is looked for, and iShow becomes 2. If neither way fits, "None" is looked for, and
  // failing that the first option is used.
  if (iSelected >= 0 && iSelected < n && leftOut(ppszOptions[iSelected])) {
    LPCWSTR k = ppszOptions[iSelected];
    LPCWSTR pszInstead = u"None";
    if (k != nullptr && lstrcmpiW(k, u"Automatically") == 0 && fManual) pszInstead = u"Manually";
    else if (k != nullptr && lstrcmpiW(k, u"Manually") == 0 && fUnit) pszInstead = u"Automatically";
    iShow = 0;
    for (int j = 0; j < n; ++j)
      if (ppszOptions[j] != nullptr && lstrcmpiW(ppszOptions[j], pszInstead) == 0) {
        iShow = j;
        break;
      }
  }
  // The entry is chosen by text, since the list is shorter than the option array once options are
  // left out: option 2 of the example above is entry 1 of the list. When there is no match the
  // first entry is shown.
  if (iShow < 0 || iShow >= n || ppszDisplay == nullptr || !SelectEntry(hCombo, ppszDisplay[iShow]))
    SendMessageW(hCombo, CB_SETCURSEL, 0, 0);
}

void CCVShortcutsPageBase::VAddOfferedEntries(HWND hCombo, LPWSTR* ppszDisplay, DWORD** ppdwFlags, int iSelected,
                                              int n, BOOL fWiden) {
  // The list is added to, not cleared, so a caller that wants a fresh list has to empty it first,
  // as VFillComboControl does.
  if (hCombo == nullptr) return;
  // the dropped list as wide as its widest entry
  HDC hdc = fWiden ? GetDC(hCombo) : nullptr;
  // A fresh window DC holds the default font, so the list's own font is selected before measuring.
  // Without it the widths would belong to another font.
  HGDIOBJ hOld = hdc != nullptr ? SelectObject(hdc, (HGDIOBJ)SendMessageW(hCombo, WM_GETFONT, 0, 0)) : nullptr;
  for (int j = 0; j < n; ++j) {
    if (ppdwFlags == nullptr || ppdwFlags[j] == nullptr || *ppdwFlags[j] != 0 || ppszDisplay == nullptr ||
        ppszDisplay[j] == nullptr)
      continue;
    if (hdc != nullptr) {
      SIZE size{};
      // The current dropped width is read again for each entry and serves as the running maximum.
      // From 100, entries 120, 180 and 150 wide set it to 120, then 180, and then leave it. It is
      // never narrowed here, so a list that is reused keeps its earlier width.
      if (GetTextExtentPoint32W(hdc, ppszDisplay[j], lstrlenW(ppszDisplay[j]), &size) &&
          size.cx > (LONG)SendMessageW(hCombo, CB_GETDROPPEDWIDTH, 0, 0))
        SendMessageW(hCombo, CB_SETDROPPEDWIDTH, (WPARAM)size.cx, 0);
    }
    SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)ppszDisplay[j]);
  }
  if (hdc != nullptr) {
    // The former font goes back before the DC is released, so the DC does not keep hold of a font
    // that belongs to the control.
    if (hOld != nullptr) SelectObject(hdc, hOld);
    ReleaseDC(hCombo, hdc);
  }
  // The checks repeat those of the loop for the selected option, because ppszDisplay may only be
  // indexed when iSelected is in range, and because an option that was not offered has no entry of
  // its own. In those cases the first entry is selected.
  const bool fListed = iSelected >= 0 && iSelected < n && ppdwFlags != nullptr && ppdwFlags[iSelected] != nullptr &&
                       *ppdwFlags[iSelected] == 0 && ppszDisplay != nullptr;
  if (!fListed || !cvxsummary::SelectEntry(hCombo, ppszDisplay[iSelected])) SendMessageW(hCombo, CB_SETCURSEL, 0, 0);
}

void CCVShortcutsPageBase::VFillSourceCombo(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR*,
                                                 LPWSTR* ppszDisplay, DWORD**, int iSelected, int n, int iControlId) {
  HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  if (hCombo == nullptr || lstrcmpW(pszFeature, m_szSourceKey) != 0 || ppszDisplay == nullptr) return;
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  bool fSelectedListed = false;
  for (int j = 0; j < n; ++j) {
    // The filter works on display names, not on the flags passed in. A source marked with the
    // warning icon is left out here, and if it was the selected one the first remaining source is
    // shown.
    if (ppszDisplay[j] == nullptr || !BIsSourceAvailable(pParams, ppszDisplay[j])) continue;
    SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)ppszDisplay[j]);
    // Setting the flag inside the loop also proves that iSelected is a valid index with a name, so
    // the lookup after the loop needs no range check of its own.
    if (j == iSelected) fSelectedListed = true;
  }
  if (!fSelectedListed || !SelectEntry(hCombo, ppszDisplay[iSelected])) SendMessageW(hCombo, CB_SETCURSEL, 0, 0);
}

void CCVPrintingShortcutsSUITab::VFillComboControl(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions,
                                                  LPWSTR* ppszDisplay, DWORD** ppdwFlags, int iSelected, int n,
                                                  int iControlId) {
  HWND hCombo = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (hCombo == nullptr || pContext == nullptr || pszFeature == nullptr) return;
  // The item is found by its control id, so the caller must store the new id in the item before it
  // calls this. Otherwise iFirstCustomEntry is not updated and the later replacement of extra
  // entries counts from an old value.
  int iItem = -1;
  for (int i = 0; i < m_cItems; ++i)
    if (m_ppItems[i] != nullptr && m_ppItems[i]->iControlId == iControlId) iItem = i;
  auto noteListed = [&] {
    // The entry count after filling is also the index the next added entry will get. With five
    // entries it is 5, and VShowCurrentSettings and VSyncPaperSizeEntry use it to tell the
    // shortcut's own entries from one added later.
    if (iItem >= 0) m_ppItems[iItem]->iFirstCustomEntry = (INT)SendMessageW(hCombo, CB_GETCOUNT, 0, 0);
  };
  // The same window can serve another item after a change of shortcut. The remembered stapling
  // list is forgotten first, so that it does not point to a list that now shows something else.
  if (m_hwndStapling == hCombo) m_hwndStapling = nullptr;
  if (lstrcmpW(pszFeature, m_szSourceKey) == 0) {
    VCheckSourceLock(pParams);
    VFillSourceCombo(pParams, pszFeature, ppszOptions, ppszDisplay, ppdwFlags, iSelected, n, iControlId);
    // A new or reused control has just been enabled by MakeControl, so the lock has to be put on
    // it again at each fill.
    if (m_fSourceLock) EnableWindow(hCombo, FALSE);
    noteListed();
    return;
  }
  if (lstrcmpiW(pszFeature, u"Duplex") == 0) {
    VCheckDuplexLock(pParams);
    VFillDuplexSummary(pParams, pszFeature, ppszOptions, ppszDisplay, ppdwFlags, iSelected, n, iControlId);
    if (m_fDuplexLock) EnableWindow(hCombo, FALSE);
    noteListed();
    return;
  }
  if (lstrcmpiW(pszFeature, m_szStaplingKey) == 0) {
    // The stapling entries come from a macro instead of the option arrays. The handle is stored
    // and the list emptied before the macro runs, and the entries are counted once it has
    // returned.
    m_hwndStapling = hCombo;
    SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
    VRunStaplingMacro(hCombo, pParams);
    noteListed();
    return;
  }
  SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
  VCheckMediaTypeLock(pParams);
  if (lstrcmpW(pszFeature, u"MediaType") == 0 && m_fMediaTypeLock) EnableWindow(hCombo, FALSE);
  VCheckColorLock(pParams);
  if (lstrcmpW(pszFeature, m_szGrayscaleKey) == 0 && m_fColorLock) EnableWindow(hCombo, FALSE);
  VAddOfferedEntries(hCombo, ppszDisplay, ppdwFlags, iSelected, n, TRUE);
  // The count is taken before a paper's name is added below. That name therefore counts as an
  // extra entry, which can be replaced when the paper changes, and not as one of the shortcut's
  // own.
  noteListed();
  // a borderless twin or a per-user custom size is shown by its name
  if (lstrcmpiW(pszFeature, u"PaperSize") == 0) {
    const SHORT sId = pContext->m_UIState.sFitPaperSize;
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    CVFORMENTRY form{};
    // The name is added only when the id belongs to a borderless or user form, the form can be
    // read, and the list has no such entry. When the entry exists, the SelectEntry in this
    // condition has already selected it, so nothing is left to do.
    if (pStore != nullptr && sId > 0 &&
        (pStore->BIsBorderlessForm(sId, m_hPrinter) || pStore->BIsUserCustomForm(sId, m_hPrinter)) &&
        pStore->BGetForm(sId, m_hPrinter, &form) && form.szName[0] != 0 && !SelectEntry(hCombo, form.szName)) {
      const LRESULT i = SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)form.szName);
      if (i >= 0) SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)i, 0);
    }
  }
}

void CCVShortcutsPageBase::VSetNumericItems(CVPAGEPARAMS* pParams, CCVDocFeatureItem* pItem, LPWSTR* ppszDisplay,
                                           int iItem, BOOL fApply) {
  if (pItem == nullptr) return;
  // Each item kind handled here is bound to one fixed set of dialog controls, so a page can show
  // one Scaling and one Copies item at a time. Other keywords are left untouched.
  const bool fScaling = lstrcmpiW(pItem->szKeyword, u"Scaling") == 0;
  const bool fCopies = lstrcmpiW(pItem->szKeyword, u"Copies") == 0;
  if (!fScaling && !fCopies) return;
  // the item's controls are the page's scaling or copies edit
  pItem->iControlId = fScaling ? IDC_TXT_FC_SCALING : IDC_TXT_FC_COPIES;
  pItem->iLabelId = fScaling ? IDC_STA_FC_SCALING : IDC_STA_FC_COPIES;
  pItem->iHolderId = fScaling ? IDC_FC_SCALING_HOLDER : IDC_FC_COPIES_HOLDER;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr || m_hDlg == nullptr) return;
  (fScaling ? m_fScalingShown : m_fCopiesShown) = TRUE;
  HWND hLabel = fScaling ? m_hwndScalingLabel : m_hwndCopiesLabel;
  HWND hEdit = fScaling ? m_hwndScaling : m_hwndCopies;
  HWND hSpin = fScaling ? m_hwndScalingSpin : m_hwndCopiesSpin;
  if (fScaling) VSetWindowTextFromId(4264, hLabel, u"P&ercent Of Normal Size");
  else if (!m_fSimplified) VSetWindowTextFromId(4271, hLabel, u"&Copies");
  else if (hLabel != nullptr) SetWindowTextW(hLabel, pItem->szKeyword);
  // The limits follow the ranges on the next line: three digits are enough for 400 and four for
  // 9999. Typed text can still be below the range, for instance 5 for the scaling.
  SendMessageW(hEdit, EM_LIMITTEXT, fScaling ? 3 : 4, 0);
  SendMessageW(hSpin, UDM_SETRANGE32, fScaling ? 25 : 1, fScaling ? 400 : 9999);
  int v = 0;
  if (fApply) {
    // When the shortcut is being applied, its value is read from the leading digits of the first
    // display text, so "75 %" gives 7, then 75, and stops at the space. The loop also ends once
    // the value reaches 100000, which keeps it far from an overflow. No digits leave 0.
    const WCHAR* psz = ppszDisplay != nullptr && pItem->cOptions > 0 ? ppszDisplay[0] : nullptr;
    for (; psz != nullptr && *psz >= u'0' && *psz <= u'9' && v < 100000; ++psz) v = v * 10 + (*psz - u'0');
    // a custom shortcut's copies: the count chosen for it on the page, when
    // one was (an unset slot is no count of 100)
    int iOverride = CCVPrintingShortcutsSUITab::kOverrideNotSet;
    // The cast relies on a rule: a page with m_fSimplified set is a CCVPrintingShortcutsSUITab. On
    // another page the pointer is null and the count from the shortcut stands.
    auto* pSimplified = m_fSimplified ? static_cast<CCVPrintingShortcutsSUITab*>(this) : nullptr;
    if (fCopies && pSimplified != nullptr && pSimplified->m_fCustom)
      pSimplified->VGetOverrideValue(pParams, u"Copies", &iOverride);
    if (iOverride != CCVPrintingShortcutsSUITab::kOverrideNotSet) v = iOverride;
  } else {
    // Without fApply the shortcut is merely being shown, so the number comes from the UI state,
    // which holds what was last set on the page, and the shortcut's own text is not read.
    v = fScaling ? pContext->m_UIState.sShortcutWord5848 : pContext->m_UIState.sShortcutWord5850;
  }
  // a value the edit cannot hold comes in as the item's bound
  const int lo = fScaling ? 25 : 1, hi = fScaling ? 400 : 9999;
  // The replacement is 100 for scaling and 1 for copies, whichever side was exceeded: a scaling of
  // 20 or of 500 becomes 100, not 25 or 400. The 0 left by a text without digits is caught here
  // too.
  if (v < lo || v > hi) v = fScaling ? 100 : 1;
  SetDlgItemInt(m_hDlg, GetDlgCtrlID(hEdit), (UINT)v, FALSE);
  VPlaceEditControl(pParams, fScaling ? IDC_STA_FC_SCALING : IDC_STA_FC_COPIES,
                    fScaling ? IDC_TXT_FC_SCALING : IDC_TXT_FC_COPIES, fScaling ? IDC_SPIN_FC_SCALING : IDC_SPIN_FC_COPIES,
                    fScaling ? IDC_FC_SCALING_HOLDER : IDC_FC_COPIES_HOLDER, iItem);
}

// ---- looking up items, texts and options

std::u16string CCVShortcutsPageBase::SChosenText(const CCVDocFeatureItem& item) const {
  // The list is asked only once the dialog is ready and the item has a visible kind of control.
  // From then on the list decides: an empty or missing selection gives an empty text and does not
  // fall back on the stored index.
  HWND hCombo = m_fDialogReady && m_hDlg != nullptr && item.iControlId != 0 && item.iKind != CV_ITEM_HIDDEN
                    ? GetDlgItem(m_hDlg, item.iControlId)
                    : nullptr;
  if (hCombo != nullptr) return EntryText(hCombo, SendMessageW(hCombo, CB_GETCURSEL, 0, 0));
  // Without a control the item's stored index decides, and it is checked against the option count
  // because it may be out of range.
  if (item.iSelected >= 0 && item.iSelected < item.cOptions && item.ppszDisplay != nullptr &&
      item.ppszDisplay[item.iSelected] != nullptr)
    return item.ppszDisplay[item.iSelected];
  return {};
}

BOOL CCVShortcutsPageBase::BSelectItemOptionByText(LPCWSTR pszFeature, LPCWSTR pszText, CVPAGEPARAMS*) {
  int i = 0;
  // Only the item's stored selection is changed. The control on the page keeps what it shows until
  // it is filled or selected anew. A text that no option has leaves the former selection in place.
  if (pszText == nullptr || !BFindItemIndex(pszFeature, &i) || m_ppItems[i] == nullptr) return FALSE;
  CCVDocFeatureItem& item = *m_ppItems[i];
  for (int j = 0; j < item.cOptions; ++j)
    if (item.ppszDisplay != nullptr && item.ppszDisplay[j] != nullptr && lstrcmpiW(item.ppszDisplay[j], pszText) == 0) {
      item.iSelected = j;
      return TRUE;
    }
  return FALSE;
}

int CCVShortcutsPageBase::IGetOptionIndexByText(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, BYTE bDMPubID,
                                                LPCWSTR pszText) {
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr) return -1;
  OPTITEM* pItem = nullptr;
  // A public id other than 0 takes precedence, and the feature name is used only when the id is 0.
  // With neither, the lookup fails and -1 is returned.
  const int rc = bDMPubID != 0 ? CCVCommon::IFindOptItemByDMPubID(p, bDMPubID, -1, &pItem)
                               : (pszFeature != nullptr ? CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem)
                                                        : CV_OPT_BAD_ARGUMENT);
  if (rc != CV_OPT_OK || pItem == nullptr || pItem->pOptType == nullptr) return -1;
  const bool fSource = bDMPubID == DMPUB_DEFSOURCE || (pszFeature != nullptr && lstrcmpW(pszFeature, u"InputBin") == 0);
  const CVSHEETINFO* pInfo = PPapers(pParams);
  const int n = (int)pItem->pOptType->Count;
  for (int i = 0; i < n && pszText != nullptr; ++i) {
    const OPTPARAM& op = pItem->pOptType->pOptParam[i];
    // The first paper source goes by the first bin name of the sheet information, because that is
    // what the list may show for it. If that name exists and differs, the option's own name is not
    // tried. Without a bin name the comparison falls through to the option's own text.
    if (i == 0 && fSource) {
      WCHAR szFirst[25] = {};
      if (pInfo != nullptr && pInfo->cBins > 0 && pInfo->pBinNames != nullptr) lstrcpynW(szFirst, pInfo->pBinNames, 25);
      if (lstrcmpW(szFirst, pszText) == 0) return 0;
      if (szFirst[0] != 0) continue;
    }
    if (BIsNameText(op.pData) && lstrcmpW(reinterpret_cast<LPCWSTR>(op.pData), pszText) == 0) return i;
  }
  // If no option has the text, the first option that is neither hidden nor marked with the warning
  // icon is returned. A result of 0 or more is therefore a usable option, but no proof that the
  // text was found. A null text comes straight here.
  for (int i = 0; i < n; ++i) {
    const OPTPARAM& op = pItem->pOptType->pOptParam[i];
    if (BIsNameText(op.pData) && (op.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON)) == 0) return i;
  }
  return -1;
}

BOOL CCVShortcutsPageBase::BIsSourceAvailable(CVPAGEPARAMS* pParams, LPCWSTR pszText) {
  OEMCUIPPARAM* p = PParam(pParams);
  OPTITEM* pItem = nullptr;
  // When the source item cannot be found, the source counts as available, so a failed lookup does
  // not empty the list.
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, DMPUB_DEFSOURCE, -1, &pItem) != CV_OPT_OK ||
      pItem == nullptr || pItem->pOptType == nullptr)
    return TRUE;
  for (int i = 0; i < (int)pItem->pOptType->Count; ++i) {
    const OPTPARAM& op = pItem->pOptType->pOptParam[i];
    if (!BIsNameText(op.pData) || (op.Flags & OPTPF_HIDE) != 0 || pszText == nullptr) continue;
    // Just one case gives FALSE: a visible option of that name that carries the warning icon. A
    // name that matches no option stays available, as does a hidden one.
    if (lstrcmpiW(reinterpret_cast<LPCWSTR>(op.pData), pszText) == 0 && (op.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0)
      return FALSE;
  }
  return TRUE;
}

int CCVShortcutsPageBase::IGetOptionKeywordByDisplayName(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszText,
                                                         LPWSTR* ppszKeyword) {
  if (ppszKeyword == nullptr) return CV_OPT_BAD_ARGUMENT;
  *ppszKeyword = nullptr;
  LPWSTR* ppszKeys = nullptr;
  LPWSTR* ppszNames = nullptr;
  DWORD cKeys = 0, cNames = 0;
  int rc = CV_OPT_BAD_ARGUMENT;
  // The keywords and names come from two separate calls and are paired by index, so the lists must
  // be equally long. If they are not, the result stays CV_OPT_BAD_ARGUMENT and no pair is
  // compared.
  if (p != nullptr && pszText != nullptr && IGetOptionKeywordsCached(p, pszFeature, &ppszKeys, &cKeys, 1) == CV_OPT_OK &&
      CCVCommon::IGetOptionDisplayNames(p, pszFeature, &ppszNames, &cNames) == CV_OPT_OK && cKeys == cNames) {
    // From here on the lists are usable, so the remaining failure, until a match is found, is that
    // no option has the text.
    rc = CV_OPT_NO_SUCH_OPTION;
    for (DWORD i = 0; i < cNames; ++i) {
      if (ppszNames[i] == nullptr || ppszKeys[i] == nullptr) continue;
      // a name as the lists show it: without its mnemonic
      LPWSTR pszBare = nullptr;
      // The full name is compared first, and the copy without mnemonics is made only when that
      // fails. A list entry "Black" thus still finds an option whose name is "B&lack". The copy is
      // released in each round.
      const bool fSame = lstrcmpiW(ppszNames[i], pszText) == 0 ||
                         (CCVPrintingShortcutsSUITab::BCopyWithoutMnemonics(ppszNames[i], &pszBare) &&
                          lstrcmpiW(pszBare, pszText) == 0);
      if (pszBare != nullptr) LocalFree(pszBare);
      if (!fSame) continue;
      // The keyword is copied because the array it stands in is released below. The length
      // includes the terminator, and the caller releases the copy with LocalFree.
      const int cch = lstrlenW(ppszKeys[i]) + 1;
      *ppszKeyword = static_cast<LPWSTR>(LocalAlloc(LPTR, (size_t)cch * sizeof(WCHAR)));
      rc = *ppszKeyword != nullptr ? CV_OPT_OK : CV_OPT_NO_MEMORY;
      if (*ppszKeyword != nullptr) lstrcpynW(*ppszKeyword, ppszKeys[i], cch);
      break;
    }
  }
  CCVCommon::VFreeStringArray(ppszKeys, cKeys);
  CCVCommon::VFreeStringArray(ppszNames, cNames);
  return rc;
}

// ---- showing a shortcut

void CCVPrintingShortcutsSUITab::VShowShortcut(HINSTANCE hModule, CVPAGEPARAMS* pParams, BOOL fApply) {
  // Both flags are cleared before anything can fail, and VSetNumericItems sets them again for an
  // item the new shortcut has. They would otherwise still tell of the shortcut shown before.
  m_fScalingShown = m_fCopiesShown = FALSE;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pContext == nullptr || p == nullptr || pPlugin == nullptr) return;
  CCVUIContext& ctx = *pContext;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
  // 1. the list's counts
  m_cPredefinedAndPrinter = ICountPredefined(pParams) + (int)VPrinterShortcutNames().size();
  // 2. the shortcut's items
  IXMLDOMNode* pNode = nullptr;
  // The node may be set even when loading the items fails, so it is released both on the early
  // return and at the end of the method.
  const BOOL fItems = BGetSelectedShortcut(pParams, &pNode) && BLoadShortcutItems(pNode, pParams);
  // 3. the holders give way to the controls made below
  for (int i = 0; i < CV_SHORTCUT_MAX_ITEMS; ++i)
    if (HWND h = m_hDlg != nullptr ? GetDlgItem(m_hDlg, IControlHolderId(i)) : nullptr) ShowWindow(h, SW_HIDE);
  // Numbering starts over, so the new controls meet the windows of the previous shortcut under the
  // same ids and MakeControl can take them over or replace them.
  m_iNextControlId = IDC_FIRST_SUMMARY_CONTROL;
  if (!fItems) {
    // a shortcut the page cannot show leaves no controls of the one before
    for (int id = m_iNextControlId; id < m_iLastControlId && m_hDlg != nullptr; ++id)
      if (HWND h = GetDlgItem(m_hDlg, id)) ShowWindow(h, SW_HIDE);
    if (pNode != nullptr) pNode->Release();
    return;
  }
  const HFONT hFont = m_hDlg != nullptr ? (HFONT)SendMessageW(m_hDlg, WM_GETFONT, 0, 0) : nullptr;
  // The first control is inserted after a different template control on wide-format printers,
  // which sets where the shortcut's items start in the tab order.
  VSetInsertAfterControl(fWidebed ? IDC_CHK_SHOW_PREVIEW_FIN : IDC_LB_DOCTYPE_SETTING);
  // This part only runs when the shortcut is shown without being applied, as the settings may then
  // differ from it. The kept choices are indices by item position, so they are used only if the
  // stored shortcut name is still this one, and an index at or past the option count is ignored.
  if (!fApply) {
    // the choices made on the page for this shortcut before (kept in the UI
    // state when the page was left) are the ones shown again
    if (!m_fCustom && lstrcmpiW(ui.szShortcutName, m_szBaseName) == 0)
      for (int i = 0; i < m_cItems; ++i)
        if (CCVDocFeatureItem* pItem = m_ppItems[i]; pItem != nullptr && pItem->iKind != CV_ITEM_HIDDEN &&
                                                      (int)ui.adwShortcutWords[i] < pItem->cOptions)
          pItem->iSelected = (int)ui.adwShortcutWords[i];
    // 4. settings that no longer follow the shortcut's paper or orientation
    for (int i = 0; i < m_cItems && ui.dwShortcutModified == 0; ++i) {
      // One difference is enough: the loop stops as soon as dwShortcutModified is set, and it does
      // not run at all if it was set before.
      const CCVDocFeatureItem* pItem = m_ppItems[i];
      if (pItem == nullptr || pItem->iSelected < 0 || pItem->iSelected >= pItem->cOptions ||
          pItem->ppszOptions == nullptr || pItem->ppszOptions[pItem->iSelected] == nullptr)
        continue;
      LPCWSTR pszOption = pItem->ppszOptions[pItem->iSelected];
      if (lstrcmpiW(pItem->szKeyword, m_szPaperSizeKey) == 0) {
        // The paper is compared by display name, since the shortcut holds an option keyword and
        // the system item gives a name. If either name is missing, the paper is not counted as
        // changed.
        const std::u16string mine = DisplayName(*this, p, pItem->szKeyword, pszOption);
        const std::u16string now = SelectionName(p, DMPUB_FORMNAME);
        if (!mine.empty() && !now.empty() && lstrcmpiW(mine.c_str(), now.c_str()) != 0) ui.dwShortcutModified = 1;
      } else if (lstrcmpiW(pItem->szKeyword, u"Orientation") == 0) {
        // PostScript printers may name portrait by a keyword of their own. Any other option counts
        // as landscape, so a portrait shortcut with landscape in the UI state, or the reverse, is
        // marked as modified.
        const bool fPortrait = lstrcmpiW(pszOption, u"PORTRAIT") == 0 ||
                               (ui.dwPDLType == CV_PDL_PS && lstrcmpiW(pszOption, u"CVOrientationPortrait") == 0);
        if ((fPortrait && ui.sOrientation == DMORIENT_LANDSCAPE) || (!fPortrait && ui.sOrientation == DMORIENT_PORTRAIT))
          ui.dwShortcutModified = 1;
      }
    }
    // 5. the colour output shown as it is
    int iColor = 0;
    if (PSketch(pParams) != nullptr && BFindItemIndex(u"CVColorOptions", &iColor) && m_ppItems[iColor] != nullptr) {
      CCVDocFeatureItem& item = *m_ppItems[iColor];
      // The item's stored index is moved to the colour option now in force, so the list filled in
      // step 6 starts from it. An option the shortcut does not have leaves the index alone. The
      // colour page is told whether the option is pure black.
      const std::u16string now = ctx.SCurrentOption(u"CVColorOptions");
      for (int j = 0; j < item.cOptions; ++j)
        if (item.ppszOptions[j] != nullptr && lstrcmpiW(item.ppszOptions[j], now.c_str()) == 0) item.iSelected = j;
      if (pPlugin->m_pColorTab != nullptr) pPlugin->m_pColorTab->m_fPureBlack = cvxui::SameText(now, u"PureBlack");
    }
  }
  // 6. a control per item
  const int iListSel = m_hwndList != nullptr ? (int)SendMessageW(m_hwndList, LB_GETCURSEL, 0, 0) : -1;
  for (int i = 0; i < m_cItems; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr) continue;
    CCVDocFeatureItem& item = *pItem;
    // The ids still refer to the previous display. An item that gets no control must end with 0,
    // because the later steps, VShowCurrentSettings and the help table all use 0 to skip it.
    item.iControlId = item.iLabelId = item.iHolderId = 0;
    // From the seventh item on, the controls follow the landscape preview button in the tab order
    // instead of the sixth item.
    if (i == 6) VSetInsertAfterControl(IDC_BTN_PREVIEW_LAND);
    // An item that is not offered gets no control, and the jump also passes over the change
    // handler below, so none of its settings are applied.
    if (!IsOffered(item)) continue;
    switch (item.iKind) {
      case CV_ITEM_COMBO:
      case CV_ITEM_SLIDER: {
        int iMain = 0, iLabel = 0;
        VCreateComboControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain, &iLabel);
        if (iMain == 0) break;
        // The id must be in the item before VFillComboControl runs, because that method finds the
        // item by it and then stores the entry count there.
        item.iControlId = iMain;
        item.iLabelId = iLabel;
        item.iHolderId = IPictureHolderId(i);
        if (!fWidebed && m_fCustom) {
          // A custom shortcut on a printer that is not wide-format may have an option chosen for
          // it on the page. It replaces the stored index before the list is filled, so the fill
          // selects it. An index outside the options is ignored.
          int v = kOverrideNotSet;
          VGetOverrideValue(pParams, item.szKeyword, &v);
          if (v != kOverrideNotSet && v >= 0 && v < item.cOptions) {
            item.iSelected = v;
            lstrcpynW(m_szShownName, SListText(iListSel).c_str(), 256);
          }
        }
        VFillComboControl(pParams, item.szKeyword, item.ppszOptions, item.ppszDisplay, item.ppdwFlags, item.iSelected,
                          item.cOptions, iMain);
        // This comes after the fill for an item the shortcut itself marks as disabled. Custom
        // shortcuts skip it, so their drop-downs are not disabled by this mark.
        if (!m_fCustom && lstrcmpiW(item.szDisabled, u"True") == 0) EnableWindow(GetDlgItem(m_hDlg, iMain), FALSE);
        if (item.iKind == CV_ITEM_SLIDER) {
          // The slider is built on the drop-down, which has already been made and filled. When
          // that works, the item's ids are changed to the trackbar and its label, so later updates
          // address the slider. When it does not, the item keeps the drop-down's ids.
          int iTrackbar = 0, iSliderLabel = 0;
          if (VCreateQualitySlider(pParams, hModule, hFont, item.iLabelStringId, iMain, &iTrackbar, &iSliderLabel)) {
            // the slider's own label names the item: the drop-down's goes with it
            ShowWindow(GetDlgItem(m_hDlg, iLabel), SW_HIDE);
            item.iControlId = iTrackbar;
            item.iLabelId = iSliderLabel;
            LPCWSTR pszOption = item.iSelected >= 0 && item.iSelected < item.cOptions ? item.ppszOptions[item.iSelected]
                                                                                    : nullptr;
            VUpdateQualitySlider(pParams, GetDlgItem(m_hDlg, iTrackbar), GetDlgItem(m_hDlg, iSliderLabel), pszOption);
          }
        }
        break;
      }
      case CV_ITEM_CHECKBOX: {
        int iMain = 0;
        VCreateCheckBoxControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain);
        // A failure leaves 0 here, and the picture holder is then not recorded either.
        item.iControlId = iMain;
        if (iMain != 0) {
          item.iHolderId = IPictureHolderId(i);
          VSetEnabledItem(pParams, pItem, item.ppszOptions, item.iSelected, item.cOptions, iMain);
        }
        break;
      }
      case CV_ITEM_BUTTON: {
        int iMain = 0;
        VCreateButtonControl(hModule, hFont, item.iLabelStringId, IControlHolderId(i), &iMain);
        item.iControlId = iMain;
        if (iMain != 0) {
          item.iHolderId = IPictureHolderId(i);
          if (lstrcmpiW(item.szKeyword, u"DigitalPhotography") == 0) {
            // The button is disabled for two of the print quality groups, PQGroup_3 and PQGroup_4.
            // It is decided once, when the control is made, from the option in force at that
            // moment.
            const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
            EnableWindow(GetDlgItem(m_hDlg, iMain),
                         cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4") ? FALSE : TRUE);
          }
        }
        break;
      }
      case CV_ITEM_NUMBER:
        // No window is created here: the method fills in the item's ids itself and moves the
        // dialog's own edit into slot i.
        VSetNumericItems(pParams, pItem, item.ppszDisplay, i, fApply);
        break;
      default:  // no control
        break;
    }
    // Applying means running the change handler for each offered item, in item order and after its
    // control shows the shortcut's value. Custom shortcuts are left out, since the values in their
    // controls are not final until step 9.
    if (fApply && !m_fCustom) VOnControlChanged(pParams, i);
  }
  // 7. controls of the shortcut before that no item took over
  for (int id = m_iNextControlId; id < m_iLastControlId && m_hDlg != nullptr; ++id)
    if (HWND h = GetDlgItem(m_hDlg, id)) ShowWindow(h, SW_HIDE);
  // 8. which items can be used
  VShowSummaryItems(m_fCustom);
  // 9. a custom shortcut shows the choices it was saved with
  if (m_fCustom && m_hDlg != nullptr) {
    // The name selects the record to read. The record then owns its item arrays, and it is cleared
    // after use whether or not the read succeeded.
    CCVCustomShortcut record{};
    lstrcpynW(record.szName, m_szCurrentName, 256);
    if (BReadCustomShortcuts(pParams, &record)) {
      for (int i = 0; i < record.cItems && i < m_cItems; ++i) {
        const CCVShortcutItem* pSaved = record.ppItems != nullptr ? record.ppItems[i] : nullptr;
        const CCVDocFeatureItem* pItem = m_ppItems[i];
        // Saved items are matched by position and then checked by keyword, so a saved value cannot
        // land in the list of another item if the two item lists differ.
        if (pSaved == nullptr || pItem == nullptr || pItem->iKind != CV_ITEM_COMBO || pItem->iControlId == 0 ||
            lstrcmpiW(pSaved->szKeyword, pItem->szKeyword) != 0)
          continue;
        HWND hCombo = GetDlgItem(m_hDlg, pItem->iControlId);
        for (int j = 0; j < pSaved->cPairs; ++j) {
          LPCWSTR pszValue = pSaved->ppszOptions != nullptr ? pSaved->ppszOptions[j] : nullptr;
          if (pszValue == nullptr || pszValue[0] == 0) continue;
          std::u16string text;
          // A stored paper size is saved under its own name and is added as it stands. Other
          // values are option keywords and need the printer's display name. One without a name is
          // not added.
          if (lstrcmpiW(pItem->szKeyword, m_szPaperSizeKey) == 0 && BIsStoredSize(pszValue, pParams)) text = pszValue;
          else text = DisplayName(*this, p, pItem->szKeyword, pszValue);
          if (!text.empty() && SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str()) == CB_ERR)
            SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)text.c_str());
        }
      }
    }
    VClearCustomShortcut(&record);
    const CCVQuickSet* pSet = pPlugin->m_QuickSets.PFindQuickSet(m_szCurrentName);
    // This is remembered across the items because the booklet texts further down apply only if the
    // shortcut's Duplex item has an edge binding.
    bool fBindingOffered = false;
    for (int i = 0; i < m_cItems; ++i)
      if (m_ppItems[i] != nullptr && lstrcmpiW(m_ppItems[i]->szKeyword, u"Duplex") == 0 &&
          (HasOption(*m_ppItems[i], u"LeftEdgeBinding") || HasOption(*m_ppItems[i], u"RightEdgeBinding")))
        fBindingOffered = true;
    for (int i = 0; pSet != nullptr && i < m_cItems; ++i) {
      CCVDocFeatureItem* pItem = m_ppItems[i];
      if (pItem == nullptr || pItem->iControlId == 0) continue;
      LPCWSTR k = pItem->szKeyword;
      WCHAR szValue[256] = {};
      // szValue starts out empty for each item and stays so if the set has no pair for the
      // keyword. The general step below then leaves that control as it is.
      CCVQuickSetManager::PFindPair(pSet->pPairs, k, szValue);
      const SHORT sPaper = (SHORT)pSet->Settings.lFitPaperSize;
      bool fStoredForm = false;
      // Paper ids from 5000 up are looked up in the form store and not among the printer's
      // options, except for PostScript. The form's name then replaces the saved keyword, and
      // fStoredForm records that szValue is already a display text.
      if (sPaper >= 5000 && ui.dwPDLType != CV_PDL_PS && lstrcmpiW(k, u"PaperSize") == 0)
        if (CCVFormStore* pStore = CCVFormStore::PGetInstance()) {
          CVFORMENTRY form{};
          if (pStore->BGetForm(sPaper, m_hPrinter, &form) && form.szName[0] != 0) {
            lstrcpynW(szValue, form.szName, 256);
            fStoredForm = true;
          }
        }
      HWND hControl = GetDlgItem(m_hDlg, pItem->iControlId);
      if (pItem->iKind == CV_ITEM_SLIDER) {
        // The slider takes the option keyword itself, so it needs none of the text lookups that
        // follow for the drop-downs.
        VUpdateQualitySlider(pParams, hControl, GetDlgItem(m_hDlg, pItem->iLabelId), szValue);
        continue;
      }
      if (pItem->iKind != CV_ITEM_COMBO) continue;
      // The special cases come first and set fDone when they have dealt with the item. The general
      // lookup by keyword is then skipped, since it would overwrite the entry they chose.
      bool fDone = false;
      if (lstrcmpiW(k, u"PagesPerSheet") == 0) {
        LPWSTR psz = nullptr;
        PAllocItemText((int)pSet->Settings.dwPagesPerSheet, &psz);
        if (psz != nullptr) SelectEntry(hControl, psz), LocalFree(psz), fDone = true;
      }
      const bool fPcl3Office = ui.dwPDLType == CV_PDL_PCL3 && !fWidebed;
      if (lstrcmpiW(k, u"Duplex") == 0 && fPcl3Office) {
        LPWSTR psz = nullptr;
        VGetDuplexText(pParams, pSet, &psz);
        if (psz != nullptr) SelectEntry(hControl, psz), LocalFree(psz), fDone = true;
      }
      if (lstrcmpiW(k, u"CVScaleToPaper") == 0 && fPcl3Office) {
        // This list offers "Off" or a paper size. The saved setting is therefore turned into one
        // of these texts: 0 in dwFitToOtherSize selects "Off", and another value selects the name
        // of the set's paper.
        if (pSet->Settings.dwFitToOtherSize == 0) {
          SelectEntry(hControl, cvxui::LoadText(*this, 1117, u"Off").c_str());
        } else {
          LPWSTR psz = nullptr;
          VGetPaperSizeName(pParams, sPaper, &psz);
          if (psz != nullptr) SelectEntry(hControl, psz), LocalFree(psz);
        }
        fDone = true;
      }
      if (fStoredForm && lstrcmpiW(k, m_szPaperSizeKey) == 0) fDone = SelectEntry(hControl, szValue) || fDone;
      // This check comes after the PCL3 duplex case so that a booklet overrides the plain
      // "Automatically" or "Manually" selected there.
      if (lstrcmpiW(k, u"Duplex") == 0 && (ctx.m_iBookletSelection == 1 || ctx.m_iBookletSelection == 2) &&
          fBindingOffered) {
        const std::u16string booklet = ctx.m_iBookletSelection == 1
                                           ? cvxui::LoadText(*this, 4268, u"Left Edge Booklet")
                                           : cvxui::LoadText(*this, 4269, u"Right Edge Booklet");
        SelectEntry(hControl, booklet.c_str());
        fDone = true;
      }
      if (fDone || szValue[0] == 0) continue;
      std::u16string name = DisplayName(*this, p, k, szValue);
      // A saved paper without a display name falls back on the name of the shortcut's first paper
      // option, so the list does not stay on an unrelated entry.
      if (name.empty() && lstrcmpiW(k, m_szPaperSizeKey) == 0 && pItem->cOptions > 0)
        name = DisplayName(*this, p, k, pItem->ppszOptions[0]);
      // a value the shortcut it was saved from does not list is added, so
      // that the control shows (and a change applies) the saved setting
      if (!name.empty() && !SelectEntry(hControl, name.c_str())) {
        // The new entry's index is taken from the return value. Errors are negative, so the
        // selection is changed only if the entry was really added.
        const LRESULT iNew = SendMessageW(hControl, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        if (iNew >= 0) SendMessageW(hControl, CB_SETCURSEL, (WPARAM)iNew, 0);
      }
    }
  }
  if (pNode != nullptr) pNode->Release();
}

// ---- the current settings in the controls

void CCVPrintingShortcutsSUITab::VShowCurrentSettings(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  if (pContext == nullptr || p == nullptr || pPlugin == nullptr || m_hDlg == nullptr) return;
  CCVUIContext& ctx = *pContext;
  PRIVATEDEVMODE& ui = ctx.m_UIState;
  const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
  CCVCustomShortcut record{};
  if (m_fCustom) {
    lstrcpynW(record.szName, m_szCustomName, 256);
    // After a failed read the record is cleared, and the tests of cItems and ppItems further down
    // then decide whether saved entries are counted.
    if (!BReadCustomShortcuts(pParams, &record)) VClearCustomShortcut(&record);
  }
  int iBindingItem = -1;
  for (int i = 0; i < m_cItems; ++i)
    if (m_ppItems[i] != nullptr && lstrcmpiW(m_ppItems[i]->szKeyword, u"Duplex") == 0 &&
        (HasOption(*m_ppItems[i], u"LeftEdgeBinding") || HasOption(*m_ppItems[i], u"RightEdgeBinding")))
      iBindingItem = i;
  const std::u16string manually = cvxui::LoadText(*this, 4267, u"Manually");
  const std::u16string automatically = cvxui::LoadText(*this, 4266, u"Automatically");
  const std::u16string bookletPrinting = cvxui::LoadText(*this, 4405, u"Booklet Printing");
  const std::u16string none = cvxui::LoadText(*this, 3160, u"None");
  const std::u16string leftBooklet = cvxui::LoadText(*this, 4268, u"Left Edge Booklet");
  const std::u16string rightBooklet = cvxui::LoadText(*this, 4269, u"Right Edge Booklet");
  for (int i = 0; i < m_cItems; ++i) {
    CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr || pItem->iControlId == 0 ||
        (pItem->iKind != CV_ITEM_COMBO && pItem->iKind != CV_ITEM_SLIDER))
      continue;
    LPCWSTR k = pItem->szKeyword;
    HWND hControl = GetDlgItem(m_hDlg, pItem->iControlId);
    // Two texts are kept apart: value is the option's keyword where one is known and goes to the
    // slider, while display is what a drop-down shows. fDisplayGiven tells that display is already
    // right and must not be looked up from value.
    std::u16string value, display;
    bool fDisplayGiven = false;
    auto option = [&](LPCWSTR pszFeature) { value = ctx.SCurrentOption(pszFeature); };
    // System items such as paper, source and orientation give the name of their selection
    // directly, so both texts are the same and no keyword lookup follows.
    auto shown = [&](BYTE bDMPubID) {
      value = display = SelectionName(p, bDMPubID);
      fDisplayGiven = true;
    };
    if (lstrcmpiW(k, m_szStaplingKey) == 0) option(k);
    else if (lstrcmpiW(k, u"MediaType") == 0) shown(DMPUB_MEDIATYPE);
    else if (lstrcmpiW(k, m_szOrientationKey) == 0) shown(DMPUB_ORIENTATION);
    else if (lstrcmpiW(k, m_szSourceKey) == 0) {
      shown(DMPUB_DEFSOURCE);
      const CVSHEETINFO* pInfo = PPapers(pParams);
      // If the source has no selected name, the first bin name stands in for it. The buffer holds
      // 24 characters and the terminator, the same size IGetOptionIndexByText uses for that name.
      if (value.empty() && pInfo != nullptr && pInfo->cBins > 0 && pInfo->pBinNames != nullptr) {
        WCHAR sz[25] = {};
        lstrcpynW(sz, pInfo->pBinNames, 25);
        value = display = sz;
      }
    } else if (lstrcmpiW(k, u"CVInputColorSpace") == 0) option(k);
    else if (lstrcmpiW(k, m_szPaperSizeKey) == 0) shown(DMPUB_FORMNAME);
    else if (lstrcmpiW(k, u"PrintQuality") == 0 || lstrcmpiW(k, u"PrintQualityGroup") == 0 ||
             lstrcmpiW(k, m_szGrayscaleKey) == 0)
      option(k);
    else if (lstrcmpiW(k, u"Duplex") == 0) {
      // With an edge binding on offer, a booklet is shown by its binding text and the duplex
      // setting in the UI state is set to horizontal at the same time. This method thus changes
      // settings as well as showing them.
      if (i == iBindingItem && (ctx.m_iBookletSelection == 1 || ctx.m_iBookletSelection == 2)) {
        ui.sDuplex = DMDUP_HORIZONTAL;
        value = display = ctx.m_iBookletSelection == 1 ? leftBooklet : rightBooklet;
        fDisplayGiven = true;
      } else {
        // With a booklet set, the duplex list is filled again before its selection is read, so the
        // text read next can be found among the current entries.
        if (ui.sBooklet != 0) VFillDuplexCombo(pParams);
        shown(DMPUB_DUPLEX);
      }
    } else if (lstrcmpiW(k, u"PagesPerSheet") == 0) {
      LPWSTR psz = nullptr;
      PAllocItemText((int)ui.dwPagesPerSheet, &psz);
      if (psz != nullptr) {
        value = display = psz;
        fDisplayGiven = true;
        LocalFree(psz);
      }
    } else if (lstrcmpiW(k, u"PosterPrinting") == 0) option(u"CVPosterPrinting");
    else if (lstrcmpiW(k, u"CVPosterPrintingOptionSUI") == 0) option(k);
    else if (lstrcmpiW(k, u"BorderlessAutoFit") == 0) option(u"CVBorderLessAutoFit");
    else if (lstrcmpiW(k, u"Collate") == 0) shown(DMPUB_COPIES_COLLATE);
    else if (lstrcmpiW(k, u"CVColorOptions") == 0) {
      LPWSTR psz = nullptr;
      if (CCVCommon::IGetFeatureOption(p, m_szGrayscaleKey, &psz) == CV_OPT_OK && psz != nullptr) {
        // Grayscale decides the colour item where the printer has that feature: the option "FALSE"
        // gives "Color" and any other gives "Gray". The result is written back to CVColorOptions,
        // which keeps the two features in step. Without the feature, the option is read directly.
        value = lstrcmpiW(psz, u"FALSE") != 0 ? u"Gray" : u"Color";
        CCVCommon::ISelectOptionByKeyword(p, u"CVColorOptions", value.c_str(), kDocMode);
      } else {
        option(u"CVColorOptions");
      }
      if (psz != nullptr) LocalFree(psz);
    } else if (lstrcmpiW(k, u"StandardPrintQuality") == 0 || lstrcmpiW(k, u"CVSlider") == 0) {
      option(u"CVSlider");
    } else if (lstrcmpiW(k, u"CVColorMgmt") == 0) {
      LPWSTR psz = nullptr;
      if (CCVCommon::IGetFeatureOption(p, u"CVInputColorSpace", &psz) == CV_OPT_OK && psz != nullptr) {
        // Colour management is derived from the input colour space. A colour space other than
        // "NONE" is itself the value, and "NONE" becomes "ApplicationManagedColors". The value is
        // then stored under CVColorMgmt. If the colour space cannot be read, the option is read
        // directly, for PostScript only.
        if (lstrcmpiW(psz, u"NONE") != 0) {
          value = psz;
          display = DisplayName(*this, p, u"CVInputColorSpace", psz);
          fDisplayGiven = !display.empty();
        } else {
          value = u"ApplicationManagedColors";
          CCVCommon::ISelectOptionByKeyword(p, u"CVInputColorSpace", u"NONE", kDocMode);
        }
        CCVCommon::ISelectOptionByKeyword(p, u"CVColorMgmt", value.c_str(), kDocMode);
      } else if (ui.dwPDLType == CV_PDL_PS) {
        option(u"CVColorMgmt");
      }
      if (psz != nullptr) LocalFree(psz);
    }
    // the shortcut again when the settings still follow it
    CCVQuickSetManager& qs = pPlugin->m_QuickSets;
    // If a set is selected and the settings match it again, the list entry for changed settings is
    // removed, Save and Reset are disabled and the shortcut is selected in the list. The test is
    // made for each item because the branches above may have written settings.
    if (qs.m_bSetSelected && !qs.BShortcutDiffersFromSet(ui, m_szCurrentName)) {
      VRemoveListItem();
      EnableWindow(m_hwndSave, FALSE);
      EnableWindow(m_hwndReset, FALSE);
      const int iEntry = IFindListEntry(m_szCurrentName, -1);
      if (iEntry >= 0) SendMessageW(m_hwndList, LB_SETCURSEL, (WPARAM)iEntry, 0);
    }
    // No known value leaves the control as it is, instead of selecting or adding an empty entry.
    if (value.empty()) continue;
    if (!fDisplayGiven) display = DisplayName(*this, p, k, value.c_str());
    if (lstrcmpiW(k, u"CVColorOptions") == 0 && cvxui::SameText(value, u"PureBlack")) {
      std::u16string bare;
      // The mnemonic mark is dropped because a drop-down shows "&" as a plain character and the
      // entry is searched for by its exact text.
      for (char16_t c : display)
        if (c != u'&') bare.push_back(c);
      display = bare;
    }
    if (lstrcmpiW(k, u"Duplex") == 0 && ui.dwPDLType == CV_PDL_PCL3 && !fWidebed) {
      OPTITEM* pManual = ctx.PFindItem(u"CVPrintOnBothSidesManually");
      OPTITEM* pDuplex = ctx.PFindItem(u"Duplex");
      // Manual duplexing is held in an item of its own. When it is on, it decides the text,
      // whatever the Duplex item shows.
      if (pManual != nullptr && pManual->Sel != 0) {
        value = display = manually;
      } else if (pDuplex != nullptr && pDuplex->Sel != 0) {
        value = automatically;
        if (lstrcmpW(m_szBaseName, bookletPrinting.c_str()) == 0)
          value = ctx.m_iBookletSelection == 1 ? leftBooklet : ctx.m_iBookletSelection == 2 ? rightBooklet : none;
      }
    }
    // An option without a display name is shown by its keyword, so the control still tells what is
    // set.
    if (display.empty()) display = value;
    if (pItem->iKind == CV_ITEM_SLIDER) {
      VUpdateQualitySlider(pParams, hControl, GetDlgItem(m_hDlg, pItem->iLabelId), value.c_str());
      continue;
    }
    // a borderless twin or a per-user custom size shows by its name
    if (lstrcmpiW(k, u"PaperSize") == 0 && m_pPublicDM != nullptr) {
      CCVFormStore* pStore = CCVFormStore::PGetInstance();
      CVFORMENTRY form{};
      // The paper id is read from the public DEVMODE here, while VFillComboControl and
      // VSyncPaperSizeEntry take it from the UI state. If the form cannot be read, the name found
      // earlier stays.
      const SHORT sId = m_pPublicDM->dmPaperSize;
      if (pStore != nullptr && sId > 0 &&
          (pStore->BIsBorderlessForm(sId, m_hPrinter) || pStore->BIsUserCustomForm(sId, m_hPrinter)) &&
          pStore->BGetForm(sId, m_hPrinter, &form) && form.szName[0] != 0)
        display = form.szName;
    }
    if (SelectEntry(hControl, display.c_str())) continue;
    // the value outside the shortcut's options shows as one extra last entry
    int cOwn = pItem->iFirstCustomEntry;
    // A custom shortcut's saved values were added to the list after it was filled, so they are
    // counted as its own too. With 5 filled entries and 2 saved values cOwn is 7.
    if (m_fCustom && i < record.cItems && record.ppItems != nullptr && record.ppItems[i] != nullptr)
      cOwn += record.ppItems[i]->cPairs;
    const LRESULT cEntries = SendMessageW(hControl, CB_GETCOUNT, 0, 0);
    // Exactly one entry more than cOwn means the last one was added by an earlier call. In the
    // example a count of 8 has it at index 7, where it is deleted before the new one is added, so
    // extra entries do not pile up. This relies on the list being unsorted.
    if (cEntries == cOwn + 1) SendMessageW(hControl, CB_DELETESTRING, (WPARAM)cOwn, 0);
    const LRESULT iNew = SendMessageW(hControl, CB_ADDSTRING, 0, (LPARAM)display.c_str());
    if (iNew >= 0) {
      SendMessageW(hControl, CB_SETCURSEL, (WPARAM)iNew, 0);
      m_fExtraEntry = TRUE;
    }
  }
  // The record is cleared for ordinary shortcuts as well. It was zeroed at its declaration and
  // holds nothing then.
  VClearCustomShortcut(&record);
}

// ---- quick sets

void CCVPrintingShortcutsSUITab::VApplySelectedSet(LPCWSTR pszSetName, CVPAGEPARAMS* pParams) {
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pPlugin == nullptr || pContext == nullptr || p == nullptr || pszSetName == nullptr) return;
  // The set is applied twice on purpose of order: the media type macros in between work on the
  // media type this first call selects, and they may change other settings. The second call puts
  // the set's own values back on top.
  pPlugin->m_QuickSets.VApplySelectedSUI(pszSetName, pPlugin);
  if (pPlugin->m_XmlRules.BIsLoaded())
    pPlugin->m_XmlRules.BRunFeatureMacros(u"MediaType", pContext->SCurrentOption(u"MediaType").c_str(), p);
  pPlugin->m_QuickSets.VApplySelectedSUI(pszSetName, pPlugin);
  // The other pages exist only if they were created, so each pointer is tested. They hold controls
  // of their own for the same settings, which have to be brought up to date here.
  if (CCVPaperQualityTab* pPq = pPlugin->m_pPaperQualityTab) pPq->VResetCoverFeederOptions(&pPq->m_Params);
  if (CCVFinishingTab* pFinishing = pPlugin->m_pFinishingTab) {
    pFinishing->VUpdateAll(&pFinishing->m_Params);
    // The poster selection is set after the page has been updated, and its result decides whether
    // the tile button can be used.
    const BOOL fPoster = pFinishing->BSetPosterSelection(pContext, pFinishing->m_c.hPagesPerSheet);
    if (pFinishing->m_hTileButton != nullptr) EnableWindow(pFinishing->m_hTileButton, fPoster);
  }
}

void CCVPrintingShortcutsSUITab::VGetDuplexText(CVPAGEPARAMS* pParams, const CCVQuickSet* pSet, LPWSTR* ppszText) {
  // The pointer is overwritten without releasing a former text, so callers pass it in as null. The
  // text returned is released with LocalFree, and it is null if memory ran out.
  if (ppszText == nullptr) return;
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  std::u16string text = cvxui::LoadText(*this, 3160, u"None");
  if (pContext != nullptr) {
    const PRIVATEDEVMODE& ui = pContext->m_UIState;
    // Manual duplexing is tested first and wins over the unit. It is read from the current UI
    // state, while the automatic case looks at the duplex value saved in the set. A null set
    // therefore gives "None" unless manual duplexing is on.
    if (ui.dwManualDuplexAvailable != 0 && pContext->BIsManualDuplexAvailable() && ui.dwManualDuplex != 0)
      text = cvxui::LoadText(*this, 4267, u"Manually");
    else if (pContext->BIsDuplexUnitAvailable(FALSE) && pSet != nullptr && pSet->Settings.sDuplex != DMDUP_SIMPLEX)
      text = cvxui::LoadText(*this, 4266, u"Automatically");
  }
  *ppszText = NewText256(text);
}

void CCVPrintingShortcutsSUITab::VGetPaperSizeName(CVPAGEPARAMS* pParams, int iPaperId, LPWSTR* ppszText) {
  if (ppszText == nullptr) return;
  // Unlike VGetDuplexText, this releases a text passed in, so *ppszText must be null or come from
  // LocalAlloc. An empty text is put in its place at once and remains the result when no paper has
  // the id.
  if (*ppszText != nullptr) LocalFree(*ppszText);
  *ppszText = NewText256(u"");
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr || *ppszText == nullptr) return;
  LPWSTR* ppszNames = nullptr;
  DWORD cNames = 0;
  LPWSTR pszPrinter = nullptr;
  WORD* pwIds = nullptr;
  DWORD cIds = 0;
  // Names and paper ids come from different calls and belong together by index. The loop therefore
  // ends with the shorter list, and the name at the position of the matching id is copied.
  if (CCVCommon::IGetOptionDisplayNames(p, u"PaperSize", &ppszNames, &cNames) == CV_OPT_OK &&
      CCVCommon::BGetPrinterName(m_hPrinter, &pszPrinter) && pszPrinter != nullptr &&
      CCVCommon::BGetPaperSizeIndices(pszPrinter, u"LPT1:", m_pPublicDM, &cIds, &pwIds) && pwIds != nullptr) {
    for (DWORD i = 0; i < cNames && i < cIds; ++i)
      if (pwIds[i] == (WORD)iPaperId && ppszNames[i] != nullptr) {
        lstrcpynW(*ppszText, ppszNames[i], 256);
        break;
      }
  }
  if (pwIds != nullptr) LocalFree(pwIds);
  if (pszPrinter != nullptr) LocalFree(pszPrinter);
  CCVCommon::VFreeStringArray(ppszNames, cNames);
}

// ---- the paper-size list in step with the paper

void CCVPrintingShortcutsSUITab::VSyncPaperSizeEntry(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  int iItem = 0;
  // Everything ends quietly if the shortcut has no paper item, because there is then no list to
  // keep in step.
  if (pContext == nullptr || p == nullptr || m_hDlg == nullptr || !BFindItemIndex(m_szPaperSizeKey, &iItem) ||
      m_ppItems[iItem] == nullptr)
    return;
  const CCVDocFeatureItem& item = *m_ppItems[iItem];
  HWND hCombo = item.iKind == CV_ITEM_COMBO && item.iControlId != 0 ? GetDlgItem(m_hDlg, item.iControlId) : nullptr;
  if (hCombo == nullptr) return;
  const SHORT sId = pContext->m_UIState.sFitPaperSize;
  std::u16string name;
  // The same border as in VShowShortcut applies: ids below 5000, and PostScript printers in
  // general, take the name of the current selection, while higher ids take the name from the form
  // store.
  if (sId < 5000 || pContext->m_UIState.dwPDLType == CV_PDL_PS) {
    name = SelectionName(p, DMPUB_FORMNAME);
  } else if (CCVFormStore* pStore = CCVFormStore::PGetInstance()) {
    CVFORMENTRY form{};
    if (pStore->BGetForm(sId, m_hPrinter, &form)) name = form.szName;
  }
  if (name.empty()) return;
  // If the name is already listed it is simply selected, and an extra entry from an earlier paper
  // stays. The list is changed only when the name is missing.
  LRESULT i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name.c_str());
  if (i == CB_ERR) {
    // the shortcut's own options (a custom shortcut's saved ones among them)
    int cOwn = item.iFirstCustomEntry;
    bool fOwn = false;
    // A name can belong to the shortcut and still be missing from the list, because an option with
    // a nonzero flag was not added. fOwn notes this, and such a name does not push out the present
    // extra entry.
    for (int j = 0; j < item.cOptions && !fOwn; ++j)
      fOwn = item.ppszDisplay != nullptr && item.ppszDisplay[j] != nullptr && lstrcmpiW(item.ppszDisplay[j], name.c_str()) == 0;
    if (m_fCustom) {
      CCVCustomShortcut record{};
      lstrcpynW(record.szName, m_szCustomName, 256);
      if (BReadCustomShortcuts(pParams, &record) && iItem < record.cItems && record.ppItems != nullptr &&
          record.ppItems[iItem] != nullptr) {
        const CCVShortcutItem& saved = *record.ppItems[iItem];
        // The saved values count as own entries, as in VShowCurrentSettings. The count has to be
        // complete before the comparison below, or a saved value would be taken for the extra
        // entry.
        cOwn += saved.cPairs;
        for (int j = 0; j < saved.cPairs && !fOwn; ++j)
          fOwn = saved.ppszDisplay != nullptr && saved.ppszDisplay[j] != nullptr &&
                 lstrcmpiW(saved.ppszDisplay[j], name.c_str()) == 0;
      }
      VClearCustomShortcut(&record);
    }
    // With 4 filled entries and 1 saved value cOwn is 5, so a count of 6 means index 5 holds the
    // previous paper's name. It is removed before the new name is added. Any other count leaves
    // the list as it is.
    if (!fOwn && SendMessageW(hCombo, CB_GETCOUNT, 0, 0) == cOwn + 1)
      SendMessageW(hCombo, CB_DELETESTRING, (WPARAM)cOwn, 0);
    i = SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)name.c_str());
  }
  if (i >= 0) SendMessageW(hCombo, CB_SETCURSEL, (WPARAM)i, 0);
}

// ---- help

void CCVPrintingShortcutsSUITab::VBuildHelpIdTable(int aTable[][2], CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (aTable == nullptr) return;
  if (pContext == nullptr || PSavedState() == nullptr) {
    // A single row of zeros is an empty table, so the caller can use the result even after this
    // failure.
    aTable[0][0] = aTable[0][1] = 0;
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  CCVUIContext& ctx = *pContext;
  // The caller's table must have room for 51 rows. add fills at most 50 of them and silently drops
  // the rest, which keeps the last row free for the closing zeros.
  constexpr int kRows = 51;
  int n = 0;
  auto add = [&](int id, int help) {
    if (n < kRows - 1) aTable[n][0] = id, aTable[n][1] = help, ++n;
  };
  const PRIVATEDEVMODE& ui = ctx.m_UIState;
  const bool fNupTurns = ui.dwPagesPerSheet == 2 || ui.dwPagesPerSheet == 4;
  // The preview button in use depends on the page as laid out: two or four pages per sheet turn
  // the picture. Portrait with one page gives the portrait button, portrait with two the landscape
  // one, and landscape with two the portrait one again.
  const int iPicture = (ui.sOrientation == DMORIENT_PORTRAIT) != fNupTurns ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND;
  int iPreviewHelp = -1;
  if (ctx.m_iPreviewKind == 1 || ctx.m_iPreviewKind == 0) {
    BOOL fChanged = FALSE;
    // The call is made here for the help id it returns in its last argument. With another preview
    // kind iPreviewHelp stays -1, the value the plain labels in the table have as well.
    ctx.IBindOptionToControl(0, ctx.m_iPreviewKind == 1 ? u"CVPrintPreview" : u"CVEWSPrintPreview", m_hwndShowPreview,
                             &fChanged, kDocMode, 6, TRUE, 0, &iPreviewHelp);
  }
  for (const auto& row : {std::pair<int, int>{IDC_LB_DOCTYPE_SETTING, 15756}, {IDC_BTN_HELP, 15054}, {iPicture, 14060},
                          {IDC_NOTICE1, -1}, {IDC_NOTICE2, -1}, {IDC_NOTICE3, -1}, {IDC_PREVIEW_DIMENSIONS_SUI, -1},
                          {IDC_BTN_SAVE, 15639}, {IDC_BTN_DELETE, 15640}, {IDC_STA_TITLE1, -1}, {IDC_STA_TITLE2, -1},
                          {IDC_CHK_SHOW_PREVIEW_FIN, iPreviewHelp}, {IDC_BUTTON_REFRESHALERTS, 15725},
                          {IDC_PREVIEW_DOCSIZE, -1}, {IDC_SHORTCUT_RESET, 15771}, {IDC_CVLOGO_HOLDER, -1},
                          {IDC_STA_PAGE_DIMENSIONS_SUI, -1}})
    add(row.first, row.second);
  // The row is added in both cases. Without an alert window its control id is -1 instead of the
  // window's id.
  add(m_pAlertWnd != nullptr ? IDC_STATIC_ALERTWND : -1, 15772);
  for (int i = 0; i < m_cItems; ++i) {
    const CCVDocFeatureItem* pItem = m_ppItems[i];
    if (pItem == nullptr || pItem->iControlId == 0) continue;
    int help = pItem->iHelpId;
    struct Lock {
      LPCWSTR pszFeature, pszValue;
    };
    // A setting locked by the printer's preconfiguration gets help id 15147 in place of the item's
    // own, for the control and its label alike. The keyword of the item and the name of the lock
    // differ for source and grayscale, hence the pairs.
    for (const Lock& l : {Lock{m_szSourceKey, u"InputBin"}, Lock{m_szGrayscaleKey, u"PrintColorAsGray"},
                          Lock{u"MediaType", u"MediaType"}, Lock{u"Duplex", u"Duplex"}})
      if (lstrcmpiW(pItem->szKeyword, l.pszFeature) == 0 &&
          CCVUIContext::BIsPreconfigValueLocked(m_hPrinter, u"PCFLockData\\Printing", l.pszValue, nullptr))
        help = 15147;
    add(pItem->iControlId, help);
    // The picture beside an item gets -1, while the label shares the help of its control. Items
    // skipped above, with a control id of 0, add no rows.
    if (pItem->iHolderId != 0) add(pItem->iHolderId, -1);
    if (pItem->iLabelId != 0) add(pItem->iLabelId, help);
    if (pItem->iKind == CV_ITEM_NUMBER)
      add(lstrcmpiW(pItem->szKeyword, u"Scaling") == 0 ? IDC_SPIN_FC_SCALING : IDC_SPIN_FC_COPIES, help);
  }
  // The table ends with a row of zeros. n is at most 50 here, so this row still fits into the 51.
  aTable[n][0] = aTable[n][1] = 0;
}
