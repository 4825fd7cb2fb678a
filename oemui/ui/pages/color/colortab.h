// CCVColorTab: the Color page of the printing preferences. It offers colour,
// grayscale (with its modes), pure black and white and sepia printing and
// the colour management of the job (input colour space, rendering intent,
// cartridges and the ICM profile they give, emulation, application- or
// printer-managed colours, black point, PANTONE), HueGuard, the advanced
// adjustments and a picture of the job.
//
// Its parts live in files of their own beside this one:
//   colortab.cpp      the page procedure: set-up, activation, leaving,
//                     apply, commands, captions, help and the change test
//   colorrules.cpp    the rules that keep the controls, the colour section
//                     of the UI state and the colour features consistent
//   colorlayout.cpp   the re-flow of the controls on large-format printers
//                     and the alert strip
//   colorpicture.cpp  the page picture's state
// The colour dialogs the page opens (Advanced Color Settings, colour and
// gray balance, the Color Settings tree) are reached through
// colordialogs.h.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/color/advcolordlg.h"
#include "oemui/ui/pages/color/colorbalancedlg.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/core/constraints/featurecontrols.h"  // IDC_CBO_GRAYSCALE (917), shared with the constraint controls
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/windows.h"

class CCVAlertWnd;
class CCVAlertWndListener;
class CCVOemUI;
struct CVSHEETINFO;

// Controls of the Color page templates (classic 101/175, simplified
// 330/1086). The preview buttons (441, 442) and the dimension labels
// (889, 890) are declared with the page sketch and the UI base.
enum : int {
  IDC_CVLOGO_HOLDER = 111,
  IDC_GB_HUEGUARD = 122,
  IDC_RB_AUTO = 124,
  IDC_RB_MANUAL = 126,
  IDC_BUT_OPT = 136,
  IDC_BTN_HELP = 409,
  IDC_CHK_GRAYSCALE = 422,
  IDC_CHK_PRINTINSEPIA = 424,
  IDC_GB_CMYK_INKS = 444,
  IDC_CBO_CMYK_INKS = 446,
  IDC_GB_COLOR_SPACE = 451,
  IDC_CBO_RGB = 504,
  IDC_RB_HIGHQUALITY = 505,
  IDC_RB_BLACKONLY = 507,
  IDC_RB_PHOTOCOPY = 509,
  IDC_CBO_RGB_COLOR = 561,
  IDC_INPUT_COLORSPACE = 625,
  IDC_BTN_FACTORY_DEFAULTS = 677,
  IDC_BTN_PRINTER_SERVICES = 678,
  IDC_CHK_BLACK_POINT = 682,
  IDC_RB_APP_MANAGED_COLORS = 718,
  IDC_RB_INPUTPROFILES = 720,
  IDC_CBO_CMYK = 721,
  IDC_STA_RGB = 722,
  IDC_CHK_PANTONE = 723,
  IDC_STA_CMYK = 724,
  IDC_CHK_SHOW_PREVIEW_FIN = 729,
  IDC_CBO_INTENT = 735,
  IDC_CBO_PRINT_CART = 736,
  IDC_STA_INTENT = 737,
  IDC_STA_PRINT_CART = 738,
  IDC_STA_ICM_PROFILE = 739,
  IDC_STA_PROFILENAME = 740,
  IDC_BTN_ADV_COLOR_SETTING = 741,
  IDC_STA_EMULATEPRINTER = 742,
  IDC_STA_PROFILE = 743,
  IDC_CBO_EMULATEPRINTER = 744,
  IDC_STA_CMYK_COLOR = 884,
  IDC_STA_RGB_COLOR = 885,
  IDC_STA_INPUTSPACE = 914,
  IDC_RB_PRINTINCOLOR = 915,
  IDC_RB_APPLN_MANAGED_SUI = 916,
  IDC_RB_PRINTER_MANAGED = 918,
  IDC_STA_COLOR_MANAGEMENT = 926,
  IDC_GB_COLOR_OPTIONS = 927,
  IDC_CHK_BLACKONLY = 936,
  IDC_RB_MONO = 975,
  IDC_RB_COLOR = 976,
  IDC_CBO_NEUTRAL_GRAYS = 977,
  IDC_STA_NEUTRAL_GRAYS = 978,
  IDC_STA_MONO_ICON = 984,
  IDC_STA_COLOR_ICON = 985,
  IDC_BTN_ADV_COLOR_ADJUST_SETTINGS = 1046,
  IDC_CHK_ADV_COLOR_ADJUSTMENTS = 1071,
};

// The Color page's templates and the colour dialogs' templates.
enum : int {
  IDD_DLG_COLORPAGE = 101,
  IDD_DLG_COLORPAGE_RTL = 175,
  IDD_DLG_COLORPAGE_SUI = 330,
  IDD_DLG_COLORPAGE_SUI_RTL = 1086,
  IDD_DLG_ADV_COLORSETTING = 120,
  IDD_DLG_ADV_COLORSETTING_RTL = 376,
  IDD_DLG_ADV_COLOR_BALANCE_ADJUSTMENTS = 1072,
  IDD_DLG_ADV_COLOR_BALANCE_ADJUSTMENTS_RTL = 1091,
  IDD_DLG_ADV_GRAY_BALANCE_ADJUSTMENTS = 1073,
  IDD_DLG_ADV_GRAY_BALANCE_ADJUSTMENTS_RTL = 1090,
};

// The Color page's title string: the sheet's start page after it was left.
inline constexpr LONG CV_IDS_COLOR_PAGE = 798;

// A control's rectangle in the page's client area, as first measured.
struct CVCONTROLRECT {
  RECT rc;
  int cx;
  int cy;
};

class CCVColorTab : public CCVPropertyPage {
 public:
  CCVColorTab();
  ~CCVColorTab() override;
  CCVColorTab(const CCVColorTab&) = delete;
  CCVColorTab& operator=(const CCVColorTab&) = delete;

  // ---- the page (colortab.cpp)
  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Mode 0 sets the controls from the options, mode 2 writes the controls
  // into the options; other modes do nothing.
  void VSyncControls(CVPAGEPARAMS* pParams, int iMode);
  // 1 when the page differs from the private DEVMODE or the cached
  // selections (the sheet is told either way), else 0.
  int BNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  // {control id, topic} pairs ending with {0, 0}; room for kHelpEntries.
  static constexpr int kHelpEntries = 69;
  void VBuildHelpIdTable(int (*paTable)[2], CVPAGEPARAMS* pParams);
  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts(CVPAGEPARAMS* pParams);

  // ---- the rules (colorrules.cpp)
  void VShowAvailableColorControls(CVPAGEPARAMS* pParams);
  void VUpdateColorControls(CVPAGEPARAMS* pParams);
  void VCommitColorSettings(CVPAGEPARAMS* pParams);
  void VShowGrayscaleModes(CVPAGEPARAMS* pParams);
  void VUpdateGrayscaleRadios(CVPAGEPARAMS* pParams);
  int ISelectGrayscaleFromRadio(CVPAGEPARAMS* pParams, HWND hwndRadio);
  void VSelectMonochrome(CVPAGEPARAMS* pParams, HWND hDlg);
  void VSelectColor(CVPAGEPARAMS* pParams, HWND hDlg);
  void VSelectMarkedQualityGroup(CVPAGEPARAMS* pParams);
  void VRestrictGrayscaleToHighQuality(CVPAGEPARAMS* pParams);
  void VRememberInkAndColorMode(CVPAGEPARAMS* pParams);
  int ISelectSepia(CVPAGEPARAMS* pParams, BOOL fOn);
  void VApplySepiaOption(CVPAGEPARAMS* pParams);
  void VUpdateSepiaForColorSpace(CVPAGEPARAMS* pParams);
  void VShowColorSpaceControls(CVPAGEPARAMS* pParams);
  void VApplyInputColorSpace(CVPAGEPARAMS* pParams);
  void VUpdateIcmMethod(CVPAGEPARAMS* pParams);
  void VUpdateIcmIntent(CVPAGEPARAMS* pParams);
  void VFillInputColorSpaceCombo(CVPAGEPARAMS* pParams, BOOL fApplicationManaged);
  void VApplyProfileSelection(CVPAGEPARAMS* pParams, BOOL fApplicationManaged);
  void VSyncColorMgmtWithRgb(CVPAGEPARAMS* pParams);
  BOOL BApplyTicketColorManagement(CVPAGEPARAMS* pParams);
  void VShowQkdColorManagement(CVPAGEPARAMS* pParams);
  void VEnableQkdProfileControls(CVPAGEPARAMS* pParams);
  void VReadQkdColorManagement(CVPAGEPARAMS* pParams);
  void VFillEmulationCombo(CVPAGEPARAMS* pParams);
  void VFillCartridgeCombo(CVPAGEPARAMS* pParams);
  // Writes the DWORD unless the value already holds 1; FALSE when nothing
  // was written.
  static BOOL BSetPrinterDataFlag(LPCWSTR pszValue, DWORD dwValue, HANDLE hPrinter);
  void VShowColorSettingsTree(CVPAGEPARAMS* pParams, HWND hDlg);
  void VResetHueGuardToDefaults(CVPAGEPARAMS* pParams);
  BOOL BIsHueGuardAtDefaults(CVPAGEPARAMS* pParams);
  BOOL BHueGuardChanged(CVPAGEPARAMS* pParams);
  void VApplyHueGuardSettings(CVPAGEPARAMS* pParams);
  void VApplyHueGuardSubFeature(CVPAGEPARAMS* pParams, LPCWSTR pszGroup, LPCWSTR pszSubFeature, const HueGuardOptionNode* pNode);
  // Also called by the Printing Shortcuts pages with their own page object
  // standing in: the controls are then looked up in that page's window.
  void VShowAdvColorAdjustments(CVPAGEPARAMS* pParams);
  void VResetBalanceValues(CVPAGEPARAMS* pParams);
  void VApplyColorLocks(CVPAGEPARAMS* pParams);
  // A quality group that prints in grey (the raster printer's draft) while
  // the person chose colour: the page shows grayscale, as the job prints,
  // and holds the colour choices until another quality is chosen; the
  // person's own choice shows again then. The UI state is left as it is.
  void VShowQualityGroupGray(CVPAGEPARAMS* pParams);
  // The input colour space's effects after the user chose one.
  void VOnInputColorSpaceChanged(CVPAGEPARAMS* pParams, HWND hDlg);
  // The ICM profile of the current cartridges and colour space.
  void VShowIcmProfile(CVPAGEPARAMS* pParams);

  // ---- the layout on large-format printers and the alert strip (colorlayout.cpp)
  void VSaveControlRects(HWND hDlg);
  void VLayoutWithoutHueGuard(CVPAGEPARAMS* pParams);
  void VLayoutGrayscaleModes(CVPAGEPARAMS* pParams, float y);
  void VLayoutNeutralGrays(CVPAGEPARAMS* pParams, float y);
  void VLayoutSepia(CVPAGEPARAMS* pParams);
  void VLayoutColorSpaceGroup(CVPAGEPARAMS* pParams);
  void VLayoutSimplifiedPage(CVPAGEPARAMS* pParams);
  BOOL BCreateAlertWindow(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin);
  // Destroys the alert strip, which stops listening (the page's window is going).
  void VReleaseAlertWindow();

  // ---- the page picture (colorpicture.cpp)
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);

  // ---- state
  HWND m_hDlg = nullptr;
  HMODULE m_hResourceModule = nullptr;  // the plug-in's UI-resource module (the logo)
  HWND m_ahControls[2048] = {};  // cached handles by control id (ids below 2048)
  HWND H(int id) const { return id >= 0 && id < 2048 ? m_ahControls[id] : nullptr; }
  CVCONTROLRECT m_aRects[2048] = {};  // first measurements, by control id
  BOOL m_fColorLocked = FALSE;
  BOOL m_fGroupGrayShown = FALSE;  // VShowQualityGroupGray holds the colour choices
  int m_iGrayscaleIndex = 0;
  BOOL m_fPureBlack = FALSE;
  int m_iColorOptionsIndex = 0;
  BOOL m_fSimplifiedWidebed = FALSE;
  CVSKETCHSTATE m_SketchState{};
  CCVAlertWnd* m_pAlertWnd = nullptr;  // listens to the plug-in's status while kept

  // ---- the colour dialogs' objects (advcolordlg.h, colorbalancedlg.h):
  // CCVAdvColorDlg::IShowModal and CCVColorBalanceDlg::IShowModal run them
  // here for the page's parameter block
  CCVAdvColorDlg m_AdvColorDlg;
  CCVColorBalanceDlg m_ColorBalanceDlg;
};

// The page's neighbours out of its parameter block.
struct CVCOLORPAGE {
  CCVColorTab* pPage;
  CCVUIContext* pContext;
  CCVPageSketch* pSketch;
  CVSHEETINFO* pInfo;
  CCVOemUI* pPlugin;
};
CVCOLORPAGE ColorPageOf(CVPAGEPARAMS* pParams);
