// The job storage identification notice: under which user and job name, and
// where, a stored job is kept; the user may turn the notice off for the
// future.
#include <new>

#include "oemui/doceventdlg/doceventdlg.h"

namespace cvx::events {

namespace {

constexpr UINT IDS_JOBSTORAGE_TITLE = 3064;
constexpr UINT IDS_JOBSTORAGE_HEADING = 3062;
constexpr UINT IDS_USER_NAME = 844;
constexpr UINT IDS_JOB_NAME = 845;
constexpr int kJobStorageHelpTopic = 15220;
// The job name with its range is kept within this many characters.
constexpr int kJobNameShownCch = 24;
// Added only when both range fields are 1: the name Invoice then shows as Invoice(1-99), 13
// characters. A longer result is cut from its end, so the range loses characters before the name
// does.
constexpr WCHAR kJobNameRange[] = u"(1-99)";

}  // namespace

// WM_SETFONT does not hand the font over to the controls, so it is deleted here, after
// DialogBoxParamW has returned and the controls are gone.
CCVJobStorageDialog::~CCVJobStorageDialog() {
  if (m_hBoldFont != nullptr) DeleteObject(m_hBoldFont);
  m_hBoldFont = nullptr;
}

// Called once per dialog, after VLoadStringModule; a second call would overwrite m_hBoldFont and
// leak the first font. The bold font copies the user field's own font; when that field reports
// none, the three controls keep what they have.
void CCVJobStorageDialog::VSetTexts(HWND hDlg) {
  auto hFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(hDlg, IDC_JOBSTORAGE_USER, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (hFont != nullptr && GetObjectW(hFont, sizeof lf, &lf) != 0) {
    lf.lfWeight = FW_BOLD;
    m_hBoldFont = CreateFontIndirectW(&lf);
    if (m_hBoldFont != nullptr) {
      for (int id : {IDC_JOBSTORAGE_USER, IDC_JOBSTORAGE_JOB, IDC_JOBSTORAGE_HEADING})
        SendDlgItemMessageW(hDlg, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont), FALSE);
    }
  }
  VSetWindowTextFromId(IDS_JOBSTORAGE_TITLE, hDlg, u"Job Storage Identification");
  VSetWindowTextFromId(IDS_USER_NAME, GetDlgItem(hDlg, IDC_JOBSTORAGE_USER_LABEL), u"User Name:");
  VSetWindowTextFromId(IDS_JOB_NAME, GetDlgItem(hDlg, IDC_JOBSTORAGE_JOB_LABEL), u"Job Name:");
  VSetWindowTextFromId(IDS_JOBSTORAGE_HEADING, GetDlgItem(hDlg, IDC_JOBSTORAGE_HEADING),
                       u"This print Job will be stored at:");
  VSetWindowTextFromId(IDS_DONT_SHOW_AGAIN, GetDlgItem(hDlg, IDC_JOBSTORAGE_DONT_SHOW),
                       u"In the future, do not show this information.");
  VSetWindowTextFromId(IDS_OK, GetDlgItem(hDlg, IDOK), u"&OK");
  VSetWindowTextFromId(IDS_HELP, GetDlgItem(hDlg, IDC_JOBSTORAGE_HELP), u"&Help");
}

INT_PTR CALLBACK JobStorageDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      auto* ctx = reinterpret_cast<CVJOBSTORAGECONTEXT*>(lParam);
      if (ctx == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      const CVJOBSTORAGEDATA& d = ctx->data;
      ctx->dialog.VLoadStringModule(d.szStringModule);
      ctx->dialog.VSetTexts(hDlg);
      SetDlgItemTextW(hDlg, IDC_JOBSTORAGE_PRINTER, d.szPrinterName);
      SetDlgItemTextW(hDlg, IDC_JOBSTORAGE_PORT, d.szPortName);
      SetDlgItemTextW(hDlg, IDC_JOBSTORAGE_LOCATION, d.szLocation);
      std::u16string job = d.szJobName;
      if (d.dwJobNameRange1 == 1 && d.dwJobNameRange2 == 1) {
        job += kJobNameRange;
        if (job.size() > size_t(kJobNameShownCch)) job.resize(kJobNameShownCch);
      }
      SetDlgItemTextW(hDlg, IDC_JOBSTORAGE_JOB, job.c_str());
      SetDlgItemTextW(hDlg, IDC_JOBSTORAGE_USER, d.szUserName);
      BCentreOnForeground(hDlg, SWP_SHOWWINDOW);
      // Stored last: the edit controls send change notifications as WM_COMMAND while their texts
      // are set above, and these find no context yet and are dropped.
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      // FALSE tells the dialog manager not to set the default focus itself.
      return FALSE;
    }
    case WM_COMMAND: {
      auto* ctx = reinterpret_cast<CVJOBSTORAGECONTEXT*>(GetWindowLongPtrW(hDlg, DWLP_USER));
      if (ctx == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      // A button click has 0 in the high word; notifications from the edit fields do not and end
      // here.
      if (HIWORD(wParam) != 0) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK: {
          // Checked: the notice is not wanted any more.
          const BYTE b = IsDlgButtonChecked(hDlg, IDC_JOBSTORAGE_DONT_SHOW) == BST_CHECKED ? 0 : 1;
          // Written at every OK, so an unchecked box stores 1 and not just nothing.
          CCVCommon::BWriteUserBinary(ctx->data.szUserGuid, CV_SHOW_JOBSTORAGE_VALUE, &b, 1);
          EndDialog(hDlg, IDOK);
          return TRUE;
        }
        case IDC_JOBSTORAGE_HELP:
          CCVCommon::VShowHelpTopicForControl(GetDlgItem(hDlg, IDC_JOBSTORAGE_HELP), IDC_JOBSTORAGE_HELP,
                                              kJobStorageHelpTopic, ctx->data.szHelpFile);
          return TRUE;
        // Escape arrives as IDCANCEL and falls through to here, so it does not close the notice.
        default:
          return FALSE;
      }
    }
    // Closing from the caption leaves the stored choice untouched, even if the box is checked.
    case WM_CLOSE:
      EndDialog(hDlg, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

// Owns pCopy, a LocalAlloc block, and frees it on both paths; the starter frees it only when no
// thread began.
DWORD DWJobStorageThread(void* pCopy) {
  auto* pData = static_cast<CVJOBSTORAGEDATA*>(pCopy);
  auto* ctx = new (std::nothrow) CVJOBSTORAGECONTEXT;
  if (ctx == nullptr) {
    LocalFree(pData);
    return 0;
  }
  ctx->data = *pData;
  LocalFree(pData);
  // Texts from another module need not be terminated: each ends within its
  // field.
  CVJOBSTORAGEDATA& d = ctx->data;
  // The pointers reach into d itself, so the zeros land in the record. Each list must hold only
  // fields of the length used in its index.
  for (auto* f : {d.szUserName, d.szJobName}) f[CV_JOBSTORAGE_NAME_CCH - 1] = 0;
  for (auto* f : {d.szPrinterName, d.szPortName, d.szLocation, d.szStringModule, d.szHelpFile})
    f[CV_JOBSTORAGE_PATH_CCH - 1] = 0;
  d.szUserGuid[CV_JOBSTORAGE_GUID_CCH - 1] = 0;
  const WORD idd = ctx->dialog.m_fRightToLeft ? IDD_JOBSTORAGE_RTL : IDD_JOBSTORAGE;
  // Blocks until EndDialog, which keeps ctx valid for every message that uses it; the result is
  // ignored.
  DialogBoxParamW(HThisModule(), MAKEINTRESOURCEW(idd), nullptr, JobStorageDlgProc, reinterpret_cast<LPARAM>(ctx));
  delete ctx;
  return 0;
}

}  // namespace cvx::events
