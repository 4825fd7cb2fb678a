// The tiling selection dialog: a grid of 2 x 2 to 5 x 5 tile buttons laid
// over the template's placeholder area, each toggled by a click and drawn
// as a framed page with its number, the count of chosen tiles, Select All
// and Remove All, and the choice written to the pending UI state on OK.
#include "oemui/ui/pages/paperquality/tilingdlg.h"

#include <cstring>
#include <string>

#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// Runs a modal dialog in which the tiles of a poster are chosen. IShowModal passes the caller's
// parameter pair to IDlgProc, which checks it on WM_INITDIALOG, lets BOnInitDialog build the
// buttons and load the choice, and only then stores the pair in DWLP_USER for later messages.
// Clicks change only the dialog object's tile array; VDrawTile and VUpdateCount show it. OK
// compares that array with the working devmode to set the modified flag and copies it to the
// pending state, while Cancel and closing write nothing.
std::u16string TlFormat(const std::u16string& format, int n) {
  WCHAR sz[300] = {};
  wsprintfW(sz, format.c_str(), n);
  return sz;
}

// Gives a control's rectangle in the dialog's client coordinates, which CreateWindowExW needs for
// a child's position. A missing control gives an all-zero rectangle. Mapping the corners as two
// points in one call lets Windows keep left below right in a mirrored dialog.
RECT TlChildRect(HWND hDlg, int id) {
  RECT rc{};
  HWND h = GetDlgItem(hDlg, id);
  if (h == nullptr) return rc;
  GetWindowRect(h, &rc);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

}  // namespace

CCVTilingSelectionDlg::CCVTilingSelectionDlg() = default;
CCVTilingSelectionDlg::~CCVTilingSelectionDlg() = default;

// Returns IDOK, IDCANCEL, or -1 when the parameters are unusable. A null pair or context selects
// the left-to-right template here and is turned down later in WM_INITDIALOG. The call blocks until
// the dialog ends, so the pair and its dialog object must live that long.
INT_PTR CCVTilingSelectionDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVTILINGPARAMS* pParams) {
  const bool rtl = pParams != nullptr && pParams->pContext != nullptr && pParams->pContext->m_fRightToLeft;
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(rtl ? IDD_DLG_TILING_SELECTION_RTL : IDD_DLG_TILING_SELECTION),
                         hwndOwner, &CCVTilingSelectionDlg::IDlgProc, reinterpret_cast<LPARAM>(pParams));
}

void CCVTilingSelectionDlg::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  m_hSelectAll = GetDlgItem(hDlg, IDC_BTN_SELECTALL);
  m_hRemoveAll = GetDlgItem(hDlg, IDC_BTN_REMOVEALL);
  m_hText = GetDlgItem(hDlg, IDC_STA_TILE_TEXT);
  m_hCount = GetDlgItem(hDlg, IDC_STA_TILE_SELECTED);
  m_hOK = GetDlgItem(hDlg, IDOK);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
}

// Compares only the tiles inside the grid, so for 2 x 2 a difference in cell 10 does not count.
// The flag is only ever set here, never cleared; resetting it is left to the owner of the dialog
// object.
void CCVTilingSelectionDlg::VCheckModified(const PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr) return;
  for (int i = 0; i < m_iGrid * m_iGrid && i < CV_TILE_COUNT; i++)
    if ((DWORD)m_alTiles[i] != pdm->adwPosterCells[i]) m_fModified = TRUE;
}

// Counts only the visible grid: after Select All on 2 x 2 the whole array holds 1, yet the result
// is 4.
int CCVTilingSelectionDlg::ICountSelected() const {
  int n = 0;
  for (int i = 0; i < m_iGrid * m_iGrid && i < CV_TILE_COUNT; i++)
    if (m_alTiles[i] == 1) n++;
  return n;
}

void CCVTilingSelectionDlg::VUpdateCount() {
  const std::u16string format = cvxui::LoadText(*this, 3980, u"Number of tiles selected: %d");
  SetWindowTextW(m_hCount, TlFormat(format, ICountSelected()).c_str());
}

BOOL CCVTilingSelectionDlg::BOnInitDialog(HWND hDlg, CCVUIContext* pContext, int iTileCode, HINSTANCE hInstance) {
  m_pContext = pContext;
  // 2. tiles per side
  m_iGrid = CCVUIContext::IMapSketchLayoutCode(iTileCode);
  // 3. texts
  VCacheControlHandles(hDlg);
  VSetWindowTextFromId(3325, hDlg, u"Tiling Selection");
  VSetWindowTextFromId(3326, m_hText, u"Click to select or remove tiles:");
  VSetWindowTextFromId(3327, m_hSelectAll, u"&Select All");
  VSetWindowTextFromId(3328, m_hRemoveAll, u"&Remove All");
  VSetWindowTextFromId(849, m_hOK, u"OK");
  VSetWindowTextFromId(850, m_hCancel, u"Cancel");
  // 4.-6. the grid over the placeholders' area, row by row
  const int n = m_iGrid;
  const RECT first = TlChildRect(hDlg, IDC_TILE1), fifth = TlChildRect(hDlg, IDC_TILE5),
             last = TlChildRect(hDlg, IDC_TILE25);
  // Integer division rounds down, so the grid cannot outgrow the area: a width of 203 with 5 tiles
  // per side gives 40 each and leaves 3 pixels free at the edge.
  const int cx = (fifth.right - first.left) / n, cy = (last.bottom - fifth.top) / n;
  std::memset(m_alTileIds, 0, sizeof m_alTileIds);
  for (int i = 0; i < n * n; i++) {
    m_alTileIds[i] = CV_TILE_BUTTON_BASE + i;
    // Created without WS_VISIBLE, so that the button is shown only once its ID is set. Column is i
    // % n and row is i / n: tile 5 of a 4 x 4 grid lands in column 1, row 1, both counted from 0.
    HWND h = CreateWindowExW(0, u"BUTTON", u"Page", WS_CHILD | BS_OWNERDRAW, first.left + (i % n) * cx,
                             first.top + (i / n) * cy, cx, cy, hDlg, nullptr, hInstance, nullptr);
    if (h == nullptr) {
      m_alTileIds[i] = 0;
      continue;
    }
    // The ID ties a button to its tile: WM_COMMAND and WM_DRAWITEM both subtract
    // CV_TILE_BUTTON_BASE from it to get the array index.
    SetWindowLongW(h, GWL_ID, CV_TILE_BUTTON_BASE + i);
    ShowWindow(h, SW_SHOW);
    EnableWindow(h, TRUE);
    m_hLastTile = h;
  }
  // 7. the pending choice
  const PRIVATEDEVMODE* s = pContext->PState();
  std::memset(m_alTiles, 0, sizeof m_alTiles);
  // Only cells inside the grid are loaded; the rest stay 0 from the memset, whatever the pending
  // state holds for them.
  for (int i = 0; i < n * n; i++) m_alTiles[i] = (LONG)s->adwPosterCells[i];
  VUpdateCount();
  return TRUE;
}

void CCVTilingSelectionDlg::VDrawTile(const DRAWITEMSTRUCT* pDraw) {
  const int index = (int)pDraw->CtlID - CV_TILE_BUTTON_BASE;
  if (index < 0 || index >= CV_TILE_COUNT) return;
  HDC hdc = pDraw->hDC;
  const RECT rc = pDraw->rcItem;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const int n = m_iGrid > 0 ? m_iGrid : 1;
  // 1. the label
  const std::u16string format = cvxui::LoadText(*this, 3981, u"Page %d");
  const std::u16string label = TlFormat(format, index + 1);
  // 2. the font: the menu face, smaller on the finer grids
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  LOGFONTW lf{};
  // Finer grids get smaller text: 15 for 2 x 2, 12 for 5 x 5. A format longer than 9 characters
  // loses 4 more on 4 x 4 and 5 x 5, giving 9 and 8; "Page %d" has 7 and is not reduced.
  int height = 17 - n;
  if (format.size() > 9 && n > 3) height -= 4;
  // A negative height asks GDI for the character height, without the internal leading.
  lf.lfHeight = -height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  lstrcpynW(lf.lfFaceName, ncm.lfMenuFont.lfFaceName, LF_FACESIZE);
  HFONT hFont = CreateFontIndirectW(&lf);
  const bool selected = m_alTiles[index] == 1;
  // 3. the frame
  HPEN hFrame = CreatePen(PS_SOLID, 1, selected ? RGB(0, 0, 0) : RGB(0x96, 0x96, 0x96));
  HGDIOBJ oldPen = SelectObject(hdc, hFrame);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
  // 4. the chosen tile's inner page
  if (selected) {
    SelectObject(hdc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(hdc, GetStockObject(WHITE_PEN));
    // The inset shrinks with the tiles: 5 pixels for 2 x 2, 3 for 3 x 3, 2 for 4 x 4 and 5 x 5.
    const int d = 10 / n;
    Rectangle(hdc, rc.left + d, rc.top + d, rc.right - d, rc.bottom - d);
  }
  // 5. the focus
  HPEN hDot = nullptr;
  if (pDraw->itemState & ODS_FOCUS) {
    hDot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    SelectObject(hdc, hDot);
    // The hollow brush keeps the focus rectangle from painting over the page drawn before it.
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, rc.left + w / 25, rc.top + h / 25, rc.right - w / 25, rc.bottom - h / 25);
  }
  // 6. the label
  HGDIOBJ oldFont = hFont != nullptr ? SelectObject(hdc, hFont) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  // The text starts a fixed 23 pixels left of the tile's centre, whatever its length, and is
  // clipped to the tile.
  ExtTextOutW(hdc, rc.left + w / 2 - 23, rc.top + h / 2 - height / 2, ETO_CLIPPED, &rc, label.c_str(),
              (UINT)label.size(), nullptr);
  // 7. the count
  VUpdateCount();
  // 8.
  if (oldFont != nullptr) SelectObject(hdc, oldFont);
  // The original objects go back into the device context before the pens and font are deleted,
  // since GDI objects must not be deleted while selected. The stock brushes and pens need no
  // deletion.
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(hFrame);
  if (hDot != nullptr) DeleteObject(hDot);
  if (hFont != nullptr) DeleteObject(hFont);
}

INT_PTR CALLBACK CCVTilingSelectionDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVTILINGPARAMS*>(lParam);
    CCVUIContext* ctx = pParams != nullptr ? pParams->pContext : nullptr;
    OEMCUIPPARAM* p = ctx != nullptr ? ctx->m_pOEMUIParam : nullptr;
    // The dialog object and the UI context, from the simplified sheet or
    // the Finishing page.
    if (pParams == nullptr || pParams->pDlg == nullptr || p == nullptr || p->pOEMDM == nullptr) {
      // a dialog that cannot work is not left open with no way out
      SetLastError(ERROR_INVALID_DATA);
      EndDialog(hDlg, -1);
      return FALSE;
    }
    CCVTilingSelectionDlg& self = *pParams->pDlg;
    self.m_pOEMUIParam = p;
    // A string module already set on the dialog object is kept, also when the same object is
    // opened again.
    if (self.m_hStringModule == nullptr) self.m_hStringModule = ctx->m_hStringModule;
    int iTiles = 0;
    if (!ctx->BGetPosterTiles(&iTiles)) iTiles = 0;
    self.BOnInitDialog(hDlg, ctx, iTiles, reinterpret_cast<HINSTANCE>(p->hModule));
    // Messages that arrive before this point, including those sent while the controls are being
    // built, find no pair and are left to the default handling.
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
    return TRUE;
  }
  auto* pParams = reinterpret_cast<CVTILINGPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (pParams == nullptr || pParams->pDlg == nullptr || pParams->pContext == nullptr ||
      pParams->pContext->PWorkDevmode() == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVTilingSelectionDlg& self = *pParams->pDlg;
  switch (uMsg) {
    case WM_COMMAND: {
      // Only notification code 0, which is BN_CLICKED for a button, is acted on.
      if (HIWORD(wParam) != 0) return FALSE;
      const int id = LOWORD(wParam);
      if (id == IDC_BTN_SELECTALL || id == IDC_BTN_REMOVEALL) {
        // Sets the whole array, including tiles beyond the grid, and OK then writes those too.
        for (LONG& t : self.m_alTiles) t = id == IDC_BTN_SELECTALL ? 1 : 0;
        InvalidateRect(hDlg, nullptr, TRUE);
        self.VUpdateCount();
        return TRUE;
      }
      if (id == IDOK) {
        self.VCheckModified(pParams->pContext->PWorkDevmode());
        PRIVATEDEVMODE* s = pParams->pContext->PState();
        // Writes all cells, not just the grid's. With 2 x 2 and neither Select All nor Remove All
        // used, cells 4 and up are written as 0.
        for (int i = 0; i < CV_TILE_COUNT; i++) s->adwPosterCells[i] = (DWORD)self.m_alTiles[i];
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      HWND hTile = reinterpret_cast<HWND>(lParam);
      const int index = id - CV_TILE_BUTTON_BASE;
      if (hTile != nullptr && index >= 0 && index < self.m_iGrid * self.m_iGrid) {
        // Any value other than 1 counts as not chosen, so the first click on such a tile makes it
        // 1.
        self.m_alTiles[index] = self.m_alTiles[index] == 1 ? 0 : 1;
        InvalidateRect(hTile, nullptr, TRUE);
        self.VUpdateCount();
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (pDraw == nullptr || (int)pDraw->CtlID < CV_TILE_BUTTON_BASE) return FALSE;
      self.VDrawTile(pDraw);
      return TRUE;
    }
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}
