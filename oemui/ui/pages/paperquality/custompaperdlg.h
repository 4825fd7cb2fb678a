// CCVCustomPaperSizeDlg: the modal dialog of the Paper/Quality page in which
// the user names a paper size, gives its width and length in inches or
// millimetres within the limits the helper document sets, and saves it as a
// per-user stored form (a printer form on the PostScript road), optionally
// marked borderless, or deletes it again. The page owns one object and opens
// it with its page parameter block.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

struct CVPAGEPARAMS;

// Dialog templates and control ids.
inline constexpr WORD IDD_DLG_CUSTOM_PAPER = 288;
inline constexpr WORD IDD_DLG_CUSTOM_PAPER_RTL = 291;
inline constexpr int IDC_GB_CUSTOMPAPER_SIZE = 635;
inline constexpr int IDC_GB_CUSTOMPAPER_UNIT = 637;
inline constexpr int IDC_GB_CUSTOMPAPER_EDIT1 = 639;
inline constexpr int IDC_CHK_BORDERLESS = 642;
inline constexpr int IDC_BTN_SAVE = 644;
inline constexpr int IDC_TXT_PAPER_NAME = 646;
inline constexpr int IDC_TXT_WIDTH = 648;
inline constexpr int IDC_TXT_LENGTH = 650;
inline constexpr int IDC_STA_WIDTH = 652;
inline constexpr int IDC_STA_LENGTH = 654;
inline constexpr int IDC_STA_WIDTH2 = 656;
inline constexpr int IDC_STA_LENGTH2 = 658;
inline constexpr int IDC_RB_INCHES = 670;
inline constexpr int IDC_RB_MILLIMETERS = 671;
inline constexpr int IDC_STA_CUST_DETAILS = 713;
inline constexpr int IDC_STA_CUST_WARN_TEXT = 715;

class CCVCustomPaperSizeDlg : public CCVUIBase {
 public:
  CCVCustomPaperSizeDlg();
  ~CCVCustomPaperSizeDlg() override;
  CCVCustomPaperSizeDlg(const CCVCustomPaperSizeDlg&) = delete;
  CCVCustomPaperSizeDlg& operator=(const CCVCustomPaperSizeDlg&) = delete;

  // Opens the dialog modally over the owner (the right-to-left template when
  // the UI context asks for it); IDOK, IDCANCEL, or -1 when it cannot open.
  static INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  // lParam of WM_INITDIALOG is the page parameter block (the page object
  // first); the dialog object is that page's member.
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // A form of that name exists for the printer (printer forms first, then
  // stored forms; names compared on 31 characters); *pfUser is 1 when it is
  // a user form (FORM_INFO_1 Flags 0).
  BOOL BFindStoredSize(LPCWSTR pszName, BOOL* pfUser);

  // ---- the dialog's operations
  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();
  void VInitFromCurrentSize(CVPAGEPARAMS* pParams);
  void VSwitchUnits(int iUnits);
  BOOL BIsOversizeSupported(CVPAGEPARAMS* pParams);
  // "Oversize: <name>" into a buffer of 256 characters.
  void VGetOversizeLabel(CVPAGEPARAMS* pParams, LPCWSTR pszName, LPWSTR pszOut);
  // The oversize twin of a form (its name LocalAlloc'd: free pTwin->pName).
  BOOL PBuildFormName(CVPAGEPARAMS* pParams, const FORM_INFO_1W* pForm, FORM_INFO_1W* pTwin);
  BOOL BSaveCustomSize(CVPAGEPARAMS* pParams);
  void VRefreshAfterStoreChange(BOOL fAfterDelete, CVPAGEPARAMS* pParams, LPCWSTR pszName, SHORT sIndex);
  BOOL BIsNameUsable();
  BOOL BReadBorderlessBox();
  void VSetLimitTexts(CVPAGEPARAMS* pParams);
  BOOL BCheckWidth(CVPAGEPARAMS* pParams);
  BOOL BCheckLength(CVPAGEPARAMS* pParams);
  void VUpdateSaveDeleteButtons(CVPAGEPARAMS* pParams);
  static BOOL BIsNumberText(LPCWSTR pszText);
  BOOL BIsPrinterOnlyName(LPCWSTR pszName);
  void VEnableCancel();

  // ---- state (the limits in the order the helper document's macros fill them)
  BOOL m_fUnitsToggled = FALSE;
  BOOL m_fBorderless = FALSE;
  HWND m_hDlg = nullptr;
  HWND m_hName = nullptr, m_hWidth = nullptr, m_hLength = nullptr;
  HWND m_hNameGroup = nullptr, m_hSizeGroup = nullptr, m_hUnitsGroup = nullptr;
  HWND m_hBorderless = nullptr, m_hInches = nullptr, m_hMillimetres = nullptr;
  HWND m_hWidthLabel = nullptr, m_hLengthLabel = nullptr, m_hWidthRange = nullptr, m_hLengthRange = nullptr;
  HWND m_hSave = nullptr, m_hOK = nullptr, m_hCancel = nullptr, m_hWarning = nullptr;
  int m_iUnits = 0;                // 0 inches, 1 millimetres
  CVCUSTOMSIZELIMITS m_Limits{};   // micrometres, inclusive
  WCHAR m_szSavedName[256] = {};
  double m_dSavedWidth = 0.0;      // in the unit shown when taken
  double m_dSavedLength = 0.0;
  BOOL m_fStoredBorderless = FALSE;
  int m_iEdited = 0;               // 1 corrected or edited, 2 a unit switch while 1
  DEVMODEW* m_pPublicDM = nullptr;

 private:
  enum class Mode { Save, Delete };
  BOOL BCheckValue(HWND hEdit, INT iMin, INT iMax, CVPAGEPARAMS* pParams);
  void VSetSaveCaption(Mode mode);
  Mode MButtonMode();
  BOOL BRefuseName(CVPAGEPARAMS* pParams);
  BOOL BDeleteName(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  void VOnSaveDelete(CVPAGEPARAMS* pParams);
  void VOnOK(CVPAGEPARAMS* pParams);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);
  int IMessage(UINT uText, LPCWSTR pszTextFallback, UINT uCaption, LPCWSTR pszCaptionFallback, UINT uType);
  BOOL BIsPostScript(CVPAGEPARAMS* pParams);
  void VMarkBorderless(BOOL fMark);
  CCVXmlRules* m_pRules = nullptr;  // the rules object the limits are registered with
  BOOL m_fBorderlessChanged = FALSE;
};
