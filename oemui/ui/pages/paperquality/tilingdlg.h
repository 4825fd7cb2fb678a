// CCVTilingSelectionDlg: the modal dialog that shows the square grid of
// tiles a poster is cut into and lets the user choose which tiles print.
// The choice lives in the pending UI state (25 tile words, row by row).
#pragma once

#include "common/uibase.h"
#include "platform/windows.h"

class CCVUIContext;
struct CVPAGEPARAMS;

inline constexpr WORD IDD_DLG_TILING_SELECTION = 195;
inline constexpr WORD IDD_DLG_TILING_SELECTION_RTL = 196;
inline constexpr int IDC_TILE1 = 523;
inline constexpr int IDC_STA_TILE_SELECTED = 524;
inline constexpr int IDC_TILE5 = 528;
inline constexpr int IDC_BTN_SELECTALL = 529;
inline constexpr int IDC_BTN_REMOVEALL = 531;
inline constexpr int IDC_TILE25 = 596;
inline constexpr int IDC_STA_TILE_TEXT = 812;
// The tile buttons made while the dialog is open: this id plus the tile's index.
inline constexpr int CV_TILE_BUTTON_BASE = 2430;
inline constexpr int CV_TILE_COUNT = 25;

class CCVTilingSelectionDlg;

// The dialog parameter: the dialog object (the simplified sheet's or the
// Finishing page's) and the UI context.
struct CVTILINGPARAMS {
  CCVTilingSelectionDlg* pDlg;
  CCVUIContext* pContext;
};

class CCVTilingSelectionDlg : public CCVUIBase {
 public:
  CCVTilingSelectionDlg();
  ~CCVTilingSelectionDlg() override;
  CCVTilingSelectionDlg(const CCVTilingSelectionDlg&) = delete;
  CCVTilingSelectionDlg& operator=(const CCVTilingSelectionDlg&) = delete;

  // Opens the dialog over the owner with the simplified sheet's parameter
  // (the right-to-left template when the context asks for it); IDOK,
  // IDCANCEL or -1.
  static INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVTILINGPARAMS* pParams);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  void VCacheControlHandles(HWND hDlg);
  // Sets the modified flag when one of the first N x N tiles differs from
  // the DEVMODE's; never clears it.
  void VCheckModified(const PRIVATEDEVMODE* pdm);
  int ICountSelected() const;

  HWND m_hDlg = nullptr;
  HWND m_hSelectAll = nullptr, m_hRemoveAll = nullptr, m_hText = nullptr, m_hCount = nullptr;
  HWND m_hOK = nullptr, m_hCancel = nullptr;
  int m_iGrid = 1;      // tiles per side
  int m_iUnused = -1;
  LONG m_alTiles[CV_TILE_COUNT] = {};
  BOOL m_fModified = FALSE;  // read and cleared by the Finishing page's comparison
  LONG m_alTileIds[CV_TILE_COUNT] = {};
  HWND m_hLastTile = nullptr;

 private:
  BOOL BOnInitDialog(HWND hDlg, CCVUIContext* pContext, int iTileCode, HINSTANCE hInstance);
  void VDrawTile(const DRAWITEMSTRUCT* pDraw);
  void VUpdateCount();
  CCVUIContext* m_pContext = nullptr;
};
