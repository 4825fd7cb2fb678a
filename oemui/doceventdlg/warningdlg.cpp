// The warning pop-up of the UI rules: caption, message, up to three buttons
// and the check box for not showing the warning again, all given by the
// record.
#include <new>

#include "oemui/doceventdlg/doceventdlg.h"

namespace cvx::events {

namespace {

// Captions are cut at 255 characters: the terminator goes in at index 255 of the 300-character
// buffer, however long the loaded string is.
constexpr int kCaptionCch = 255;

// The rectangle of a control in the dialog's client coordinates.
CCVWarningDialog::Measured MeasureChild(HWND hDlg, HWND hChild) {
  CCVWarningDialog::Measured m;
  // GetWindowRect answers in screen coordinates. A missing control, or one whose rectangle can't
  // be read, comes back as the structure was constructed.
  if (hChild == nullptr || !GetWindowRect(hChild, &m.rc)) return m;
  // Both corners go in one call. With two points MapWindowPoints treats them as a rectangle and
  // keeps left below right in a mirrored window, so the width stays positive there.
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&m.rc), 2);
  m.cx = m.rc.right - m.rc.left;
  m.cy = m.rc.bottom - m.rc.top;
  return m;
}

void MoveTo(HWND hChild, const CCVWarningDialog::Measured& m, LONG top) {
  if (hChild != nullptr) MoveWindow(hChild, m.rc.left, top, m.cx, m.cy, TRUE);
}

}  // namespace

// Must run before the other methods, which work on these handles. A control the template lacks
// gives a null handle, so the later steps test for null.
void CCVWarningDialog::VGetControls(HWND hDlg) {
  m_hDlg = hDlg;
  m_hThird = GetDlgItem(hDlg, IDC_WARNING_THIRD);
  m_hCheckBox = GetDlgItem(hDlg, IDC_WARNING_DONT_SHOW);
  m_hMessage = GetDlgItem(hDlg, IDC_WARNING_MESSAGE);
  m_hIcon = GetDlgItem(hDlg, IDC_WARNING_ICON);
  m_hOk = GetDlgItem(hDlg, IDOK);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
}

void CCVWarningDialog::VSetTexts(const CVWARNINGDATA& d) {
  // A caption whose string is missing stays empty.
  auto caption = [&](HWND hwnd, INT iId) {
    WCHAR sz[300] = {};
    // An id of 0 means no caption; the control's old text is then replaced by an empty one.
    if (iId != 0 && BLoadString(UINT(iId), sz)) sz[kCaptionCch] = 0;
    else sz[0] = 0;
    if (hwnd != nullptr) SetWindowTextW(hwnd, sz);
  };
  caption(m_hDlg, d.iTitleId);
  if (m_hMessage != nullptr) SetWindowTextW(m_hMessage, d.szBody);
  caption(m_hOk, d.iButton1Id);
  caption(m_hCancel, d.iButton2Id);
  // The record's word at 2068 names the third button's caption.
  caption(m_hThird, d.iHelpId);
  VSetWindowTextFromId(IDS_DONT_SHOW_AGAIN, m_hCheckBox, u"In the future, do not show this information.");
}

// The same ids that name the captions decide what shows: a button whose id is 0 is both hidden and
// disabled.
void CCVWarningDialog::VShowControls(const CVWARNINGDATA& d) {
  auto show = [](HWND hwnd, bool on) {
    if (hwnd == nullptr) return;
    EnableWindow(hwnd, on);
    ShowWindow(hwnd, on ? SW_SHOW : SW_HIDE);
  };
  show(m_hOk, d.iButton1Id != 0);
  show(m_hCancel, d.iButton2Id != 0);
  show(m_hThird, d.iHelpId != 0);
  show(m_hCheckBox, d.iCheckBox != 0);
}

// Takes the layout before anything moves; VGrowForLongText computes the new places from these
// numbers. The controls are measured in client coordinates, while the dialog's own rectangle is in
// screen coordinates, so only its size is used.
void CCVWarningDialog::VMeasureControls() {
  m_Message = MeasureChild(m_hDlg, m_hMessage);
  m_Third = MeasureChild(m_hDlg, m_hThird);
  m_CheckBox = MeasureChild(m_hDlg, m_hCheckBox);
  m_Ok = MeasureChild(m_hDlg, m_hOk);
  m_Cancel = MeasureChild(m_hDlg, m_hCancel);
  if (GetWindowRect(m_hDlg, &m_Dialog.rc)) {
    m_Dialog.cx = m_Dialog.rc.right - m_Dialog.rc.left;
    m_Dialog.cy = m_Dialog.rc.bottom - m_Dialog.rc.top;
  }
}

void CCVWarningDialog::VGrowForLongText(const CVWARNINGDATA& d) {
  // A text of exactly CV_WARNING_LONG_TEXT characters still keeps the template's layout.
  if (lstrlenW(d.szBody) <= CV_WARNING_LONG_TEXT) return;
  if (m_hMessage != nullptr)
    MoveWindow(m_hMessage, m_Message.rc.left, m_Message.rc.top, m_Message.cx, m_Message.cy + CV_WARNING_GROWTH, TRUE);
  // SWP_NOMOVE makes the two zeros for the position irrelevant; only the height changes.
  SetWindowPos(m_hDlg, nullptr, 0, 0, m_Dialog.cx, m_Dialog.cy + CV_WARNING_GROWTH,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The lower controls are stacked anew. If the growth were 40, a message ending at 80 would put a
  // check box 15 high at 120 and the buttons at 135. A hidden check box still takes up its height.
  const LONG checkTop = m_Message.rc.bottom + CV_WARNING_GROWTH;
  MoveTo(m_hCheckBox, m_CheckBox, checkTop);
  const LONG buttonsTop = checkTop + m_CheckBox.cy;
  MoveTo(m_hOk, m_Ok, buttonsTop);
  MoveTo(m_hCancel, m_Cancel, buttonsTop);
  MoveTo(m_hThird, m_Third, buttonsTop);
}

INT_PTR CALLBACK WarningDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      auto* ctx = reinterpret_cast<CVWARNINGCONTEXT*>(lParam);
      if (ctx == nullptr || ctx->pData == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      const CVWARNINGDATA& d = *ctx->pData;
      CCVWarningDialog& dlg = ctx->dialog;
      dlg.VLoadStringModule(d.szStringModule);
      dlg.VGetControls(hDlg);
      dlg.VSetTexts(d);
      dlg.VShowControls(d);
      // Measuring has to come before growing, which reads the stored rectangles.
      dlg.VMeasureControls();
      dlg.VGrowForLongText(d);
      // The context is stored last, as the sign that the set-up is complete; WM_COMMAND refuses to
      // act while this value is 0.
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      return FALSE;
    }
    case WM_COMMAND: {
      if (GetWindowLongPtrW(hDlg, DWLP_USER) == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      // A button click has the notification code 0; other notifications are ignored.
      if (HIWORD(wParam) != 0) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          EndDialog(hDlg, IDOK);
          break;
        case IDCANCEL:
          EndDialog(hDlg, IDCANCEL);
          break;
        case IDC_WARNING_THIRD:
          EndDialog(hDlg, IDC_WARNING_THIRD);
          break;
        default:
          break;
      }
      return FALSE;
    }
    // The close box gives the same answer as IDCANCEL, even when that button is hidden.
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returns the id of the button that ended the dialog, or 0 when there is no record, no memory or
// no dialog.
int IShowWarningFor(const CVWARNINGDATA* pData) {
  if (pData == nullptr) return 0;
  auto* ctx = new (std::nothrow) CVWARNINGCONTEXT;
  if (ctx == nullptr) return 0;
  ctx->pData = pData;
  HWND hOwner = pData->iKind == CV_POPUP_MODAL_DLG ? GetForegroundWindow() : nullptr;
  const WORD idd = ctx->dialog.m_fRightToLeft ? IDD_WARNING_RTL : IDD_WARNING;
  // The call returns only when the dialog has ended, so the context outlives its use in the dialog
  // procedure and can be deleted right after.
  INT_PTR result =
      DialogBoxParamW(HThisModule(), MAKEINTRESOURCEW(idd), hOwner, WarningDlgProc, reinterpret_cast<LPARAM>(ctx));
  delete ctx;
  // DialogBoxParamW reports failure as 0 or -1; both become 0, which is no button's id.
  return result > 0 ? static_cast<int>(result) : 0;
}

}  // namespace cvx::events
