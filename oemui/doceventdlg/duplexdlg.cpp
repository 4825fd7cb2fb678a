// The manual-duplex instructions: how to take the printed stack out and
// load it again, in three illustrated steps.
#include <algorithm>
#include <new>
#include <string>

#include "oemui/doceventdlg/doceventdlg.h"

namespace cvx::events {

namespace {

constexpr UINT IDS_DUPLEX_TITLE = 3144;
constexpr UINT IDS_DUPLEX_INTRO_ODD = 3314;
constexpr UINT IDS_DUPLEX_INTRO_PRINTER = 5022;
constexpr UINT IDS_STEP_NUMBERS[3] = {3084, 3085, 3086};
constexpr UINT IDS_STEP3_INSERT = 3140;
constexpr UINT IDS_STEP3_PRESS_GO = 3066;
constexpr UINT IDS_CONTINUE = 3142;
// DuplexDlgProc picks between the two topics by dwModal: the first when the job waits for the
// user, the second for the notice beside a running job.
constexpr int kHelpTopicWaiting = 15275;
constexpr int kHelpTopicNotice = 15274;
// The most characters kept of each half of the joined step 3 text. Two halves and the line break
// make 255 + 1 + 255 = 511, which is kJoinedCch.
constexpr int kPartCch = 255;
constexpr int kJoinedCch = 511;

}  // namespace

// Exchanges positions only; each button keeps its size. Both rectangles are read before either
// button moves, and if one button is missing neither is touched.
void CCVDuplexDialog::VSwapButtons(HWND hDlg, int iFirst, int iSecond) {
  HWND a = GetDlgItem(hDlg, iFirst), b = GetDlgItem(hDlg, iSecond);
  RECT ra, rb;
  if (a == nullptr || b == nullptr || !GetWindowRect(a, &ra) || !GetWindowRect(b, &rb)) return;
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&ra), 2);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rb), 2);
  // In a mirrored dialog x runs from the right, so a converted rectangle can have its left and
  // right exchanged. SetWindowPos wants the smaller of the two.
  auto left = [](const RECT& r) { return std::min(r.left, r.right); };
  SetWindowPos(a, nullptr, left(rb), rb.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(b, nullptr, left(ra), ra.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CCVDuplexDialog::VSetTexts(HWND hDlg, const CVDUPLEXDATA& d) {
  VSetWindowTextFromId(IDS_DUPLEX_TITLE, hDlg, u"Print on Both Sides Instructions");
  // Zero chooses the text for odd pages printed first; any other value chooses the one that sends
  // the user to the printer's display.
  if (d.dwIntroChoice == 0) {
    VSetWindowTextFromId(IDS_DUPLEX_INTRO_ODD, GetDlgItem(hDlg, IDC_DUPLEX_INTRO),
                         u"The odd-numbered pages of your document are printing.  Remove the printed pages from the "
                         u"OUT tray when printing is complete.  Follow the instructions below to print the second side "
                         u"of your pages.");
  } else {
    VSetWindowTextFromId(IDS_DUPLEX_INTRO_PRINTER, GetDlgItem(hDlg, IDC_DUPLEX_INTRO),
                         u"After the even-numbered pages have printed, a message will appear on the printer's display "
                         u"instructing you where to load the paper.  Follow the instructions below to print the "
                         u"odd-numbered pages (second sides).");
  }
  VSetWindowTextFromId(IDS_STEP_NUMBERS[0], GetDlgItem(hDlg, IDC_DUPLEX_STEP1_NUMBER), u"1.");
  VSetWindowTextFromId(IDS_STEP_NUMBERS[1], GetDlgItem(hDlg, IDC_DUPLEX_STEP2_NUMBER), u"2.");
  VSetWindowTextFromId(IDS_STEP_NUMBERS[2], GetDlgItem(hDlg, IDC_DUPLEX_STEP3_NUMBER), u"3.");
  VSetWindowTextFromId(d.dwStep1String, GetDlgItem(hDlg, IDC_DUPLEX_STEP1_TEXT),
                       u"Without changing the orientation, remove the  paper stack from the Output Bin.  Do not "
                       u"discard blank sheets.");
  VSetWindowTextFromId(d.dwStep2String, GetDlgItem(hDlg, IDC_DUPLEX_STEP2_TEXT),
                       u"Maintaining the same orientation, insert the paper stack into Tray 1");
  HWND hStep3 = GetDlgItem(hDlg, IDC_DUPLEX_STEP3_TEXT);
  // Both conditions must hold: a waiting dialog, or a notice with another step 3 string, shows
  // just the single string named by the record.
  if (d.dwModal == 0 && d.dwStep3String == IDS_STEP3_INSERT) {
    // The notice that goes beside the job tells how to go on at the printer.
    WCHAR szInsert[kPartCch + 45] = {};
    WCHAR szPress[kPartCch + 45] = {};
    if (!BLoadString(IDS_STEP3_INSERT, szInsert))
      lstrcpynW(szInsert, u"Insert the stack into the IN tray with the top of the pages toward the device, as shown.",
                kPartCch + 1);
    if (!BLoadString(IDS_STEP3_PRESS_GO, szPress))
      lstrcpynW(szPress, u"Press the Go or Select button to continue printing.", kPartCch + 1);
    // The buffers hold 300 characters, and a loaded string may use more than its share. Writing
    // the terminator at index 255 cuts each half to kPartCch. The fallback copies need no cut, as
    // the count given to lstrcpynW includes the terminator.
    szInsert[kPartCch] = 0;
    szPress[kPartCch] = 0;
    std::u16string joined = std::u16string(szInsert) + u"\n" + szPress;
    if (joined.size() > size_t(kJoinedCch)) joined.resize(kJoinedCch);
    if (hStep3 != nullptr) SetWindowTextW(hStep3, joined.c_str());
  } else {
    VSetWindowTextFromId(d.dwStep3String, hStep3,
                         u"If printing does not automatically continue, press the Go or Check button.");
  }
  HWND hCancel = GetDlgItem(hDlg, IDCANCEL);
  if (d.dwModal != 0) {
    VSetWindowTextFromId(IDS_CONTINUE, GetDlgItem(hDlg, IDOK), u"C&ontinue");
    // The job waits: Cancel ends it with the first sides printed. It goes
    // between Continue and Help.
    VSetWindowTextFromId(IDS_CANCEL, hCancel, u"Cancel");
    // The swap works on the current positions, so this method may run only once per dialog: a
    // second call would put the buttons back.
    VSwapButtons(hDlg, IDOK, IDCANCEL);
    EnableWindow(hCancel, TRUE);
  } else {
    VSetWindowTextFromId(IDS_OK, GetDlgItem(hDlg, IDOK), u"&OK");
    // The notice beside a job that does not wait has nothing to cancel.
    if (hCancel != nullptr) ShowWindow(hCancel, SW_HIDE);
  }
  VSetWindowTextFromId(IDS_HELP, GetDlgItem(hDlg, IDC_DUPLEX_HELP), u"&Help");
}

// Draws one step's picture straight into its control while the dialog handles its own WM_PAINT.
// The bitmap is copied at its own size, not scaled, so whatever lies beyond the control is cut
// off.
void CCVDuplexDialog::VPaintBitmap(HWND hDlg, DWORD dwBitmapId, int iControlId) {
  HWND hControl = GetDlgItem(hDlg, iControlId);
  if (hControl == nullptr) return;
  RECT rc;
  if (!GetWindowRect(hControl, &rc)) return;
  // The screen rectangle is turned into the control's client coordinates. A borderless control of
  // 100 by 80 gives (0,0) and (100,80); with a border the first corner is negative.
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ScreenToClient(hControl, &corners[0]);
  ScreenToClient(hControl, &corners[1]);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hControl, &ps);
  if (hdc == nullptr) return;
  // Without the bitmap module, or with an id of 0, nothing is drawn, yet the code still runs on to
  // EndPaint. Each successful BeginPaint needs that call.
  HBITMAP hBitmap =
      m_hOptionalModule != nullptr && dwBitmapId != 0 ? LoadBitmapW(m_hOptionalModule, MAKEINTRESOURCEW(dwBitmapId))
                                                      : nullptr;
  HDC hMem = hBitmap != nullptr ? CreateCompatibleDC(hdc) : nullptr;
  if (hMem != nullptr) {
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    // Right to left, the dialog mirrors only where its controls lie; their
    // DCs draw left to right, so the picture is copied as it is and keeps
    // its own sense.
    BitBlt(hdc, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, hMem,
           corners[0].x, corners[0].y, SRCCOPY);
    // The bitmap has to leave the memory DC before it can be deleted below.
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
  }
  if (hBitmap != nullptr) DeleteObject(hBitmap);
  EndPaint(hControl, &ps);
}

// The context arrives as lParam of WM_INITDIALOG and is kept in DWLP_USER for the later messages.
// Messages can come before it is stored, so the handlers that read it check for null first.
INT_PTR CALLBACK DuplexDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      auto* ctx = reinterpret_cast<CVDUPLEXCONTEXT*>(lParam);
      if (ctx == nullptr || ctx->pData == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      const CVDUPLEXDATA& d = *ctx->pData;
      // The string module has to be loaded before VSetTexts looks up its texts. The bitmap module
      // is first used when WM_PAINT draws the pictures.
      ctx->dialog.VLoadStringModule(d.szStringModule);
      ctx->dialog.VLoadBitmapModule(d.szBitmapModule);
      ctx->dialog.VSetTexts(hDlg, d);
      const BOOL fBefore6 = !BIsVersion6OrLater();
      // From version 6 on the dialog stays where the system puts it.
      if (fBefore6) BCentreOnForeground(hDlg, SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      if (fBefore6) SetWindowLongPtrW(hDlg, GWL_EXSTYLE, GetWindowLongPtrW(hDlg, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
      // FALSE tells the system not to set the default keyboard focus itself.
      return FALSE;
    }
    case WM_PAINT: {
      auto* ctx = reinterpret_cast<CVDUPLEXCONTEXT*>(GetWindowLongPtrW(hDlg, DWLP_USER));
      if (ctx == nullptr || ctx->pData == nullptr) return FALSE;
      const CVDUPLEXDATA& d = *ctx->pData;
      ctx->dialog.VPaintBitmap(hDlg, d.dwStep1Bitmap, IDC_DUPLEX_STEP1_PICTURE);
      ctx->dialog.VPaintBitmap(hDlg, d.dwStep2Bitmap, IDC_DUPLEX_STEP2_PICTURE);
      ctx->dialog.VPaintBitmap(hDlg, d.dwStep3Bitmap, IDC_DUPLEX_STEP3_PICTURE);
      // FALSE leaves the dialog's own surface to the default handling, which also validates it so
      // that WM_PAINT does not keep coming.
      return FALSE;
    }
    case WM_COMMAND: {
      // The high word is the notification code, 0 for a button click; other notifications from the
      // controls are ignored.
      if (HIWORD(wParam) != 0) return FALSE;
      auto* ctx = reinterpret_cast<CVDUPLEXCONTEXT*>(GetWindowLongPtrW(hDlg, DWLP_USER));
      if (LOWORD(wParam) == IDOK) {
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      // Only the waiting dialog offers Cancel; Esc on the notice goes
      // unanswered as before.
      if (LOWORD(wParam) == IDCANCEL && ctx != nullptr && ctx->pData != nullptr && ctx->pData->dwModal != 0) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      // Help leaves the dialog open, and the job, if it waits, goes on waiting.
      if (LOWORD(wParam) == IDC_DUPLEX_HELP && ctx != nullptr && ctx->pData != nullptr) {
        CCVCommon::VShowHelpTopicForControl(GetDlgItem(hDlg, IDC_DUPLEX_HELP), IDC_DUPLEX_HELP,
                                            ctx->pData->dwModal != 0 ? kHelpTopicWaiting : kHelpTopicNotice,
                                            ctx->pData->szHelpFile);
      }
      return FALSE;
    }
    // Closing the window counts as OK, even when the job waits. Only the Cancel command, from the
    // button or Esc, yields IDCANCEL.
    case WM_CLOSE:
      EndDialog(hDlg, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

// Owns the record from the moment it is called: it is freed when the context cannot be allocated
// and again on the normal path, so the caller must not use or free it afterwards.
DWORD DWDuplexDialogThread(void* pCopy) {
  auto* pData = static_cast<CVDUPLEXDATA*>(pCopy);
  if (pData == nullptr) return 0;
  // Paths from another module need not be terminated.
  pData->szStringModule[CV_DUPLEX_PATH_CCH - 1] = 0;
  pData->szHelpFile[CV_DUPLEX_PATH_CCH - 1] = 0;
  pData->szBitmapModule[CV_DUPLEX_PATH_CCH - 1] = 0;
  auto* ctx = new (std::nothrow) CVDUPLEXCONTEXT;
  if (ctx == nullptr) {
    LocalFree(pData);
    return 0;
  }
  ctx->pData = pData;
  // The job waits for the user: the dialog belongs to the window in front.
  HWND hOwner = pData->dwModal != 0 ? GetForegroundWindow() : nullptr;
  // The context's constructor has already read the user's language, so the mirrored template can
  // be chosen before any window exists.
  const WORD idd = ctx->dialog.m_fRightToLeft ? IDD_DUPLEX_RTL : IDD_DUPLEX;
  const INT_PTR result =
      DialogBoxParamW(HThisModule(), MAKEINTRESOURCEW(idd), hOwner, DuplexDlgProc, reinterpret_cast<LPARAM>(ctx));
  // DialogBoxParamW returns only after the dialog has ended, so no message can reach the record or
  // the context any more.
  LocalFree(pData);
  delete ctx;
  if (result == IDCANCEL) return IDCANCEL;
  // IDOK is 1 and passes; the 0 or -1 that DialogBoxParamW returns on failure becomes 0, which
  // tells the caller that nothing was shown.
  return result > 0 ? IDOK : 0;
}

}  // namespace cvx::events
