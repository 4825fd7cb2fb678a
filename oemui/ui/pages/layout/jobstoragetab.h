// The Job Storage page: how the printer keeps a job (retention mode, PIN,
// user and job names, job ID display, what to do with a name already
// stored). Names are checked against what the printer's control panel can
// show; the PIN is shown only as password characters and never logged.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"

class CCVUIContext;
class CCVOemUI;

class CCVJobStorageTab : public CCVPropertyPage {
 public:
  // Controls of the page's template.
  enum : int {
    IDC_CVLOGO_HOLDER = 111,
    IDC_RB_OFF = 319,
    IDC_RB_PROOF_AND_HOLD = 320,
    IDC_RB_PRIVATE_JOB = 321,
    IDC_RB_QUICK_COPY = 322,
    IDC_RB_STORED_JOB = 323,
    IDC_GB_JOB_RET_MODE = 315,
    IDC_CHK_REQ_PIN = 330,
    IDC_TXT_USER_NAME = 332,
    IDC_TXT_JOB_NAME = 334,
    IDC_TXT_PIN = 336,
    IDC_STA_TEXT = 338,
    IDC_STA_PIN_NUM = 342,
    IDC_STAT_JOBID_USER_NAME = 344,
    IDC_STAT_JOBID_JOB_NAME = 346,
    IDC_BTN_HELP = 409,
    IDC_RB_USER_AUTO = 478,
    IDC_RB_USER_CUSTOM = 479,
    IDC_RB_JOB_AUTO = 480,
    IDC_RB_JOB_CUSTOM = 481,
    IDC_GB_USERNAME = 482,
    IDC_GB_JOBNAME = 484,
    IDC_GB_PIN = 486,
    IDC_CHK_DISPLAY_JOB_ID = 487,
    IDC_GB_JOB_NOTIFICATION = 488,
    IDC_STA_DETAILS = 513,
    IDC_STAT_JOBNAME_EXISTS = 704,
    IDC_CBO_SOFT_FWARE = 705,
  };

  CCVJobStorageTab() = default;
  ~CCVJobStorageTab() override = default;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // The panel shows the text: not empty, every character in 32..126 and no
  // double quote.
  static BOOL BIsPanelText(LPCWSTR pszText);
  // Replaces a text the panel cannot show by the automatic one; TRUE when
  // it did.
  static BOOL BConvertToPanelChars(LPWSTR pszText, LPCWSTR pszAutomatic);

  // ---- the page's steps
  BOOL BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VInitFromDevmode(CVPAGEPARAMS* pParams);
  void VUpdateControls(CVPAGEPARAMS* pParams);
  void VStoreControls(CVPAGEPARAMS* pParams);
  void VRemoveUnsupportedModes(PRIVATEDEVMODE* pdm);
  BOOL BNotifySheetIfChanged(CVPAGEPARAMS* pParams);
  void VSetItemText(UINT uId);
  void VEnablePinGroup(BOOL fEnable);
  void VEnableUserNameGroup(BOOL fEnable);
  void VEnableJobNameGroup(BOOL fEnable);
  void VEnableNotificationGroup(BOOL fEnable);
  // The user name, job name and notification groups: a retention mode other
  // than Off uses them.
  void VEnableModeGroups(BOOL fEnable);
  void VEnableIfExistsGroup(BOOL fEnable);
  void VUpdatePinAvailability();
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  LRESULT LOnNotify(CVPAGEPARAMS* pParams, UINT uCode);
  // FALSE (and the error box shown) when a required PIN is not four digits.
  BOOL BCheckPin();
  void VShowHelp(HWND hwndControl);

  HWND m_hDlg = nullptr;
  HWND m_hHelp = nullptr;
  DEVMODEW* m_pPublicDM = nullptr;
  // the quick-set group (this page's templates carry none)
  HWND m_hQsDelete = nullptr, m_hQsSave = nullptr, m_hQsCombo = nullptr, m_hQsGroup = nullptr;
  WCHAR m_szAutoJobName[256] = {};
  WCHAR m_szAutoUserName[256] = {};
  WCHAR m_szEncoding[256] = {};  // the current "CVPJLEncoding" option
  BOOL m_fPinAvailable = TRUE;
  BOOL m_fInitialising = FALSE;

 private:
  bool Utf8() const;
  void VSanitizeUserName(bool fOnLeave);
  void VSanitizeJobName(bool fOnLeave);
  void VOnModeClicked(CVPAGEPARAMS* pParams, int iMode);
  void VShowPin(DWORD dwPin);
};
