// The quick-set group of a document page: a combo box with the names of the
// sets (its edit field takes a new name), and the Save and Delete buttons.
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/windows.h"

// Connects the quick-set group of a page to the manager: it finds the controls, sets their texts,
// fills the combo box from the list of sets and keeps the Save and Delete buttons in step.
// VRefreshCombo is the full update, which refills the list, restores the selection or the typed
// text and then settles the buttons. The outcome rests on m_szCurrentName and m_bSetSelected, so
// both must be up to date before it is called.
void CCVQuickSetManager::VGetComboControls(HWND hwndDlg, HWND* phwndGroup, HWND* phwndCombo, HWND* phwndSave,
                                           HWND* phwndDelete) {
  if (phwndGroup != nullptr) *phwndGroup = hwndDlg != nullptr ? GetDlgItem(hwndDlg, IDC_GB_PRE_SETS) : nullptr;
  if (phwndCombo != nullptr) *phwndCombo = hwndDlg != nullptr ? GetDlgItem(hwndDlg, IDC_CBO_PRESET) : nullptr;
  if (phwndSave != nullptr) *phwndSave = hwndDlg != nullptr ? GetDlgItem(hwndDlg, IDC_BTN_SAVE_PRESET) : nullptr;
  if (phwndDelete != nullptr) *phwndDelete = hwndDlg != nullptr ? GetDlgItem(hwndDlg, IDC_BTN_DELETE_PRESET) : nullptr;
}

// Collects the handles in locals, so the texts and the length limit are set even when the caller
// passes null for a handle it does not need.
void CCVQuickSetManager::VInitPageControls(HWND hwndDlg, HWND* phwndGroup, HWND* phwndCombo, HWND* phwndSave,
                                           HWND* phwndDelete) {
  HWND hGroup = nullptr, hCombo = nullptr, hSave = nullptr, hDelete = nullptr;
  VGetComboControls(hwndDlg, &hGroup, &hCombo, &hSave, &hDelete);
  VSetWindowTextFromId(3005, hGroup, u"&Print Task Quick Sets");
  VSetWindowTextFromId(3006, hSave, u"&Save");
  VSetWindowTextFromId(854, hDelete, u"&Delete");
  if (hCombo != nullptr) SendMessageW(hCombo, CB_LIMITTEXT, CV_QS_NAME_CCH - 1, 0);
  if (phwndGroup != nullptr) *phwndGroup = hGroup;
  if (phwndCombo != nullptr) *phwndCombo = hCombo;
  if (phwndSave != nullptr) *phwndSave = hSave;
  if (phwndDelete != nullptr) *phwndDelete = hDelete;
}

void CCVQuickSetManager::VFillCombo(HWND hwndCombo) {
  if (hwndCombo == nullptr) return;
  SendMessageW(hwndCombo, CB_RESETCONTENT, 0, 0);
  int n = 0;
  // Hidden sets are left out of the box but still count towards m_nSetCount. The count must
  // therefore cover the whole list, or the sets at its end would be missing.
  for (CCVQuickSet* p = m_pFirstSet; p != nullptr && n < m_nSetCount; p = p->pNext, ++n)
    if (!(p->dwFlags & QSF_HIDDEN)) SendMessageW(hwndCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->szName));
}

void CCVQuickSetManager::VRefreshCombo(HWND hwndCombo, HWND hwndSave, HWND hwndDelete) {
  VFillCombo(hwndCombo);
  if (m_bSetSelected) {
    LRESULT c = hwndCombo != nullptr ? SendMessageW(hwndCombo, CB_GETCOUNT, 0, 0) : CB_ERR;
    if (c == CB_ERR) {
      if (hwndCombo != nullptr) SetWindowTextW(hwndCombo, m_szCurrentName);
    } else {
      // Compares the names itself because lstrcmpW distinguishes case, which CB_FINDSTRINGEXACT
      // does not.
      for (LRESULT i = 0; i < c; ++i) {
        WCHAR sz[CV_QS_NAME_CCH + 1] = {};
        if (SendMessageW(hwndCombo, CB_GETLBTEXTLEN, WPARAM(i), 0) > LRESULT(CV_QS_NAME_CCH - 1)) continue;
        SendMessageW(hwndCombo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(sz));
        if (lstrcmpW(sz, m_szCurrentName) == 0) {
          SendMessageW(hwndCombo, CB_SETCURSEL, WPARAM(i), 0);
          break;
        }
      }
    }
  } else {
    // Refilling also emptied the edit field, so the name is put back. If it names an existing set,
    // it counts as selected from here on.
    if (hwndCombo != nullptr) SetWindowTextW(hwndCombo, m_szCurrentName);
    if (PFindQuickSet(m_szCurrentName) != nullptr) m_bSetSelected = TRUE;
  }
  VUpdateSaveDeleteButtons(hwndSave, hwndDelete);
}

void CCVQuickSetManager::VUpdateSaveDeleteButtons(HWND hwndSave, HWND hwndDelete) {
  CCVQuickSet* pSet = PFindQuickSet(m_szCurrentName);
  auto disable = [](HWND h, bool fRepaint) {
    if (h == nullptr) return;
    EnableWindow(h, FALSE);
    if (fRepaint) UpdateWindow(h);
  };
  // A name that exists but is not selected is treated like a new one: Save enabled, Delete
  // disabled. A selected set with neither QSF_USER nor QSF_READONLY leaves the buttons as they
  // are.
  if (pSet != nullptr && m_bSetSelected) {
    if (pSet->dwFlags & QSF_USER) {
      disable(hwndSave, true);
      if (hwndDelete != nullptr) {
        EnableWindow(hwndDelete, TRUE);
        // Save may have had the focus when it was disabled, and a disabled window gets no keyboard
        // input.
        SetFocus(hwndDelete);
      }
    } else if (pSet->dwFlags & QSF_READONLY) {
      disable(hwndSave, true);
      disable(hwndDelete, false);
    }
  } else if (m_szCurrentName[0] != 0) {
    if (hwndSave != nullptr) EnableWindow(hwndSave, TRUE);
    disable(hwndDelete, false);
  } else {
    disable(hwndSave, true);
    disable(hwndDelete, false);
  }
}
