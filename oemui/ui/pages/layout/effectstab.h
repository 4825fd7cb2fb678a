// The Effects page object: resizing options (actual size, the document on
// another paper, a percentage of normal size), margins, the watermark choice
// with its editor, and the page picture.
#pragma once

#include <string>

#include "common/devmode.h"
#include "common/scalerange.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"
#include "oemui/ui/sketch/pagesketch.h"

// Controls of the page.
namespace cveffects {
enum : int {
  IDC_GB_PRINT_DOC = 190,
  IDC_RB_ACTUAL_SIZE = 500,
  IDC_RB_PRINT_DOC_ON = 499,
  IDC_CBO_DEST_PAPER_SIZE = 197,
  IDC_CHK_FIT_TO_SCALE = 199,
  IDC_RB_SCALING = 501,
  IDC_TXT_NORMAL_SIZE = 181,
  IDC_CTL_HSCROLL = 194,
  IDC_CHECK_CENTER_ON_PAGE = 828,
  IDC_GB_MARGIN = 827,
  IDC_CHECK_EMULATE_MARGINS = 456,
  IDC_CHECK_SYMMETRICAL_MARGINS = 458,
  IDC_CHECK_MINIMIZE_MARGINS = 463,
  IDC_GB_WATER_MARK = 183,
  IDC_CBO_WATERMARKS = 186,
  IDC_CHK_FIRST_PAGE_WM = 187,
  IDC_BTN_EDIT_WM = 188,
  IDC_BTN_EFFECTS_HELP = 409,
  IDC_EFFECTS_LOGO_HOLDER = 111,
};
}  // namespace cveffects

inline constexpr WORD IDD_DLG_WATER_MARK = 108;
inline constexpr WORD IDD_DLG_WATER_MARK_RTL = 152;
inline constexpr LONG CV_EFFECTS_TITLE_ID = 812;

struct CVSHEETINFO;
class CCVUIContext;
class CCVOemUI;

class CCVEffectsTab : public CCVPropertyPage {
 public:
  CCVEffectsTab() = default;
  ~CCVEffectsTab() override;

  CCVWatermarkDlg m_WatermarkDlg;
  // device paper names (DC_PAPERNAMES), 64 units each, count + 1 entries
  int m_cPaperNames = 0;
  WCHAR* m_pPaperNames = nullptr;
  int m_iFitComboPos = 0;
  HWND m_hDlg = nullptr;
  CVSKETCHSTATE m_Sketch{};
  BOOL m_fWatermarksChanged = FALSE;  // the editor was cancelled since the last paint
  int m_iScalingType = 0;             // resize mode: 0 actual size, 1 other paper, 2 percentage
  int m_iScaleMin = kCVScaleLeast;
  int m_iScaleMax = LCVScaleMost(false);
  int m_iEditLength = 3;
  BOOL m_fScaleToFitOffered = TRUE;
  WCHAR m_szDocFormName[256] = {};
  // The watermark editor may be used: the sheet's commit then rewrites the
  // watermark pool.
  BOOL m_fEditAllowed = FALSE;
  void* m_pHeapBlock = nullptr;  // 4 zero bytes from the sheet's heap, handed to the editor
  // margin boxes the user set on this sheet, with their values; the values
  // of the four boxes' features when the page first opened
  BOOL m_fSymmetricUserSet = FALSE;
  int m_iSymmetricUserValue = 0;
  BOOL m_fInitialRecorded = FALSE;
  int m_aiInitialBoxes[4] = {};

  // ---- document-sheet set-up (before any page exists)
  BOOL BLoadWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* p, BOOL fRestricted);
  static void VFreeWatermarkLists(CCVEffectsTab* pPage);
  static void VValidateSelectedWatermark(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams);
  static void VUpdatePosterScale(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams);

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // The page picture with this orientation, scale and the two boxes; the
  // watermark section from the state (the editor overwrites it).
  void VFillSketchState(CVSKETCHSTATE* pState, CVPAGEPARAMS* pParams, SHORT sOrientation, int iScale,
                        BOOL fFirstPageOnly, BOOL fScaleToFit);
  // The diagonal angle of the sheet: atan2 of its sides in degrees (52 when
  // the paper is unknown).
  int IComputeDiagonalAngle(CVPAGEPARAMS* pParams);
  int IComputeFitScale(CVPAGEPARAMS* pParams);

  // ---- paper names
  BOOL BGetPaperNames(CVPAGEPARAMS* pParams);
  void VFreePaperNames();
  SHORT SPaperIdOfName(const CVSHEETINFO* pInfo, LPCWSTR pszName) const;
  std::u16string NameOfPaperId(const CVSHEETINFO* pInfo, SHORT sPaper) const;
};
