// cvxevents: the dialogs of a print job's document events (the job-storage
// identification notice, the manual-duplex instructions, the warning pop-ups
// of the UI rules) and the asynchronous print-UI entry points that show them,
// or the print preview, in the user's session.
#pragma once

#include "common/duplexdata.h"
#include "common/jobstoragedata.h"
#include "common/uibase.h"
#include "common/warningdata.h"
#include "platform/windows.h"

namespace cvx::events {

// The module's own handle, kept at process attach: the dialog templates are
// read from it.
HMODULE HThisModule();

// TRUE from system major version 6 on.
BOOL BIsVersion6OrLater();

// ---- templates and controls
inline constexpr WORD IDD_DUPLEX = 101;
inline constexpr WORD IDD_DUPLEX_RTL = 104;
inline constexpr WORD IDD_JOBSTORAGE = 102;
inline constexpr WORD IDD_JOBSTORAGE_RTL = 103;
inline constexpr WORD IDD_WARNING = 261;
inline constexpr WORD IDD_WARNING_RTL = 263;

inline constexpr int IDC_DUPLEX_INTRO = 1001;
inline constexpr int IDC_DUPLEX_STEP1_TEXT = 1002;
inline constexpr int IDC_DUPLEX_STEP2_TEXT = 1003;
inline constexpr int IDC_DUPLEX_STEP3_TEXT = 1004;
inline constexpr int IDC_DUPLEX_STEP1_PICTURE = 1005;
inline constexpr int IDC_DUPLEX_STEP2_PICTURE = 1006;
inline constexpr int IDC_DUPLEX_STEP3_PICTURE = 1008;
inline constexpr int IDC_DUPLEX_STEP1_FRAME = 1009;
inline constexpr int IDC_DUPLEX_STEP2_FRAME = 1000;
inline constexpr int IDC_DUPLEX_STEP3_FRAME = 1007;
inline constexpr int IDC_DUPLEX_STEP1_NUMBER = 1021;
inline constexpr int IDC_DUPLEX_STEP2_NUMBER = 1022;
inline constexpr int IDC_DUPLEX_STEP3_NUMBER = 1023;
inline constexpr int IDC_DUPLEX_HELP = 1027;

inline constexpr int IDC_JOBSTORAGE_PRINTER = 1014;
inline constexpr int IDC_JOBSTORAGE_PORT = 1015;
inline constexpr int IDC_JOBSTORAGE_LOCATION = 1016;
inline constexpr int IDC_JOBSTORAGE_DONT_SHOW = 1017;
inline constexpr int IDC_JOBSTORAGE_USER_LABEL = 1018;
inline constexpr int IDC_JOBSTORAGE_JOB_LABEL = 1019;
inline constexpr int IDC_JOBSTORAGE_HELP = 1020;
inline constexpr int IDC_JOBSTORAGE_HEADING = 1024;
inline constexpr int IDC_JOBSTORAGE_USER = 1025;
inline constexpr int IDC_JOBSTORAGE_JOB = 1026;

inline constexpr int IDC_WARNING_MESSAGE = 1033;
inline constexpr int IDC_WARNING_ICON = 476;
inline constexpr int IDC_WARNING_DONT_SHOW = 475;
inline constexpr int IDC_WARNING_THIRD = 285;

// Strings the dialogs share.
inline constexpr UINT IDS_OK = 849;
inline constexpr UINT IDS_HELP = 797;
inline constexpr UINT IDS_CANCEL = 850;
inline constexpr UINT IDS_DONT_SHOW_AGAIN = 3063;

// ---- the dialog helper base of the three dialogs
class CCVEventDialogRtl : public CCVUIBase {
 public:
  // The right-to-left flag follows the user's UI language (Arabic, Hebrew).
  CCVEventDialogRtl();
  ~CCVEventDialogRtl() override;
  // Load the module as data, once: the string module (all texts) and the
  // bitmap module (the manual-duplex pictures).
  void VLoadStringModule(LPCWSTR pszPath);
  void VLoadBitmapModule(LPCWSTR pszPath);

  BOOL m_fRightToLeft = FALSE;
};

// Moves the dialog so that it is centred on the foreground window, kept on
// the desktop; FALSE when a rectangle can't be read (the dialog stays).
BOOL BCentreOnForeground(HWND hDlg, UINT uFlags);

// ---- job storage
class CCVJobStorageDialog : public CCVEventDialogRtl {
 public:
  ~CCVJobStorageDialog() override;
  void VSetTexts(HWND hDlg);
  HFONT m_hBoldFont = nullptr;
};
struct CVJOBSTORAGECONTEXT {
  CVJOBSTORAGEDATA data;
  CCVJobStorageDialog dialog;
};
INT_PTR CALLBACK JobStorageDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The thread body: takes the LocalAlloc'd record copy and frees it.
DWORD DWJobStorageThread(void* pCopy);

// ---- manual duplex
class CCVDuplexDialog : public CCVEventDialogRtl {
 public:
  void VSetTexts(HWND hDlg, const CVDUPLEXDATA& data);
  void VPaintBitmap(HWND hDlg, DWORD dwBitmapId, int iControlId);
  // Each of the two buttons takes the other's place.
  static void VSwapButtons(HWND hDlg, int iFirst, int iSecond);
};
struct CVDUPLEXCONTEXT {
  CVDUPLEXDATA* pData;  // the LocalAlloc'd copy, freed by the context's user
  CCVDuplexDialog dialog;
};
INT_PTR CALLBACK DuplexDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Shows the dialog and returns when it has closed; takes the LocalAlloc'd
// record copy and frees it. The answer is IDCANCEL when the user would
// rather not print the second sides of a waiting job, else IDOK (0 when
// nothing could be shown).
DWORD DWDuplexDialogThread(void* pCopy);

// ---- warning
class CCVWarningDialog : public CCVEventDialogRtl {
 public:
  void VGetControls(HWND hDlg);
  void VSetTexts(const CVWARNINGDATA& data);
  void VShowControls(const CVWARNINGDATA& data);
  void VMeasureControls();
  void VGrowForLongText(const CVWARNINGDATA& data);

  struct Measured {
    RECT rc{};
    LONG cx = 0, cy = 0;
  };
  HWND m_hDlg = nullptr, m_hThird = nullptr, m_hCheckBox = nullptr, m_hMessage = nullptr, m_hIcon = nullptr,
       m_hOk = nullptr, m_hCancel = nullptr;
  Measured m_Message, m_Third, m_CheckBox, m_Ok, m_Cancel, m_Dialog;
};
struct CVWARNINGCONTEXT {
  const CVWARNINGDATA* pData;  // not owned
  CCVWarningDialog dialog;
};
INT_PTR CALLBACK WarningDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Shows the warning dialog for the record (owned by the caller); its end
// code (1 OK, 2 Cancel or closed, 285 the third button), 0 when it could not
// be shown.
int IShowWarningFor(const CVWARNINGDATA* pData);

// Messages of a text longer than this make the warning dialog taller.
inline constexpr int CV_WARNING_LONG_TEXT = 150;
inline constexpr int CV_WARNING_GROWTH = 100;

}  // namespace cvx::events
