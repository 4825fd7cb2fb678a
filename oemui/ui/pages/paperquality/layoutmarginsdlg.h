// CCVLayoutMarginsDlg: the large-format printers' dialog that chooses how
// the printed area relates to the paper: with margins in one of three
// layouts (standard, oversize, clipped by the margins) or borderless with
// the enlargement done by the printer or the application, and one of three
// margin sets. It writes "CVMarginType", "CVPrintWithMargins",
// "CVLayoutType" and "CVBorderless" on OK.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/core/constraints/featurecontrols.h"
#include "platform/windows.h"

struct CVPAGEPARAMS;

// (the layout and enlargement radios' ids are those the constraint
// displays know)

inline constexpr WORD IDD_DLG_MARGINS = 324;
inline constexpr WORD IDD_DLG_MARGINS_RTL = 1078;
inline constexpr int IDC_RB_EXTENDED_MARGINS = 672;
inline constexpr int IDC_STA_APPPREVIEW_LM = 935;
inline constexpr int IDC_GB_PREVIEW_LM = 792;
inline constexpr int IDC_RB_SMALL_MARGINS = 891;
inline constexpr int IDC_GB_MARGINS = 892;
inline constexpr int IDC_GB_USAGE = 893;
inline constexpr int IDC_STA_USAGE_TEXT = 894;
inline constexpr int IDC_RB_NORMAL_MARGIN = 899;
inline constexpr int IDC_GB_LAYOUTMODE = 926;
inline constexpr int IDC_RB_PRINTMARGINS = 1018;
inline constexpr int IDC_GB_LAYOUT = 1019;
inline constexpr int IDC_STA_PREVIEW_LM = 1021;
inline constexpr int IDC_GB_IMG_ENLMT = 1049;

class CCVLayoutMarginsDlg : public CCVUIBase {
 public:
  CCVLayoutMarginsDlg();
  ~CCVLayoutMarginsDlg() override;
  CCVLayoutMarginsDlg(const CCVLayoutMarginsDlg&) = delete;
  CCVLayoutMarginsDlg& operator=(const CCVLayoutMarginsDlg&) = delete;

  // Opens the dialog over the page (the right-to-left template when the
  // page's context asks for it); IDOK, IDCANCEL, or -1 without a usable
  // parameter block.
  static INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  // lParam of WM_INITDIALOG is the page parameter block; the dialog object
  // is the page's member.
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();
  // The help table: {control id, topic} pairs ending with {0, 0}.
  static int IBuildHelpIdTable(int (*paTable)[2], int cMax);
  // The dialog's picture of the sheet, drawn by the page sketch.
  void VUpdatePreviewState(CVPAGEPARAMS* pParams, int iPrintWithMargins, int iMarginType, int iBorderlessMode);

  // Values kept between openings.
  int m_iLayoutType = 0;        // 0 standard, 1 oversize, 2 clip
  int m_iPrintWithMargins = 0;  // 0 standard, 1 oversize, 2 clip, 3 no margins
  int m_iLayoutState = 0;       // the last layout chosen with margins
  int m_iMarginType = 0;        // 0 normal, 1 extended, 2 small
  int m_iBorderlessMode = 0;    // 0 enlargement by the printer, 1 by the application
  int m_iBorderlessAtOpening = 0;

  HWND m_hDlg = nullptr;
  CVSKETCHSTATE m_SketchState{};

 private:
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  BOOL BOnCommand(CVPAGEPARAMS* pParams, int iId);
  void VOnOK(CVPAGEPARAMS* pParams);
  void VDetachConstraints(CVPAGEPARAMS* pParams);
  // The document's paper is a stored oversize paper (a twin of a stored form).
  BOOL BIsOversizePaper(CVPAGEPARAMS* pParams);
  void VSetOversizeOnly();
  void VSetUsage(int iId);
  void VCheck(int iId, bool fOn);
  bool BChecked(int iId) const;
  void VReadRadios();
  void VInvalidatePictures(CVPAGEPARAMS* pParams);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);
  HWND HCtl(int iId) const { return GetDlgItem(m_hDlg, iId); }
};
