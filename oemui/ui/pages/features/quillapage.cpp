// The Settings Information page: its texts, the logo painted from the UI
// resources, and the link to the product's web page with its hover and
// visited looks.
#include "oemui/ui/pages/features/quillapage.h"

#include "common/cvcommon.h"
#include "oemui/ui/core/oemui.h"
#include "platform/shell/shellapi.h"
#include "platform/windows.h"

namespace {

// Window properties of the link: the saved procedures of the page and of
// the static, the static's own font and its underlined copy.
constexpr char16_t kQlParentProc[] = u"_QuillaLink_ParentProc_";
constexpr char16_t kQlStaticProc[] = u"_QuillaLink_StaticProc_";
constexpr char16_t kQlNormalFont[] = u"_QuillaLink_NormalFont_";
constexpr char16_t kQlUnderlineFont[] = u"_QuillaLink_UnderlineFont_";

// Set the first time a link of the page is followed; never reset. Written
// only on the sheet's thread.
BOOL g_fQlFollowed = FALSE;

constexpr COLORREF kQlLinkColour = RGB(0, 0, 192);
constexpr COLORREF kQlFollowedColour = RGB(128, 0, 128);

// The record, the page object and its sheet parameter; FALSE (with
// ERROR_INVALID_DATA) when one is missing.
bool QlFrame(CVPAGEPARAMS* pParams, CCVQuillaPage** ppPage) {
  *ppPage = pParams != nullptr ? static_cast<CCVQuillaPage*>(pParams->apv[0]) : nullptr;
  // A null record has already set *ppPage to null, so this one test covers both cases, and its
  // order keeps m_pSheetParam from being read through a null page.
  if (*ppPage == nullptr || (*ppPage)->m_pSheetParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

}  // namespace

CCVQuillaPage::CCVQuillaPage() = default;
CCVQuillaPage::~CCVQuillaPage() = default;

BOOL CCVQuillaPage::BLinkFollowed() { return g_fQlFollowed; }

void CCVQuillaPage::VSetQuillaPageTexts(HWND hDlg, HANDLE hPrinter) {
  (void)hPrinter;
  VSetWindowTextFromId(6220, GetDlgItem(hDlg, kTitle), u"CV Print Preview");
  VSetWindowTextFromId(5470, GetDlgItem(hDlg, kIntro), u"There are no user-changeable settings available here.");
  VSetWindowTextFromIdLong(5951, GetDlgItem(hDlg, kGuide),
                           u"To change settings, return to the Print dialog and click 'OK' or 'Print' to send your "
                           u"print job to CV Folioworks. CV Folioworks will then allow you to modify printer settings "
                           u"and immediately view how they will effect your print job; all before actually sending "
                           u"your job to the printer.");
}

// Keeps its state in window properties because both replacement procedures are static and receive
// nothing but the window handle. It needs the control to exist inside its page and to have its
// final font, which is why IPageProc calls it from WM_INITDIALOG.
BOOL CCVQuillaPage::BSubclassLinkStatic(HWND hwndStatic) {
  if (hwndStatic == nullptr) return TRUE;
  // A second pass would save LLinkStaticWndProc as its own predecessor, and forwarding would then
  // recurse without end. The parent's property is tested below for the same reason.
  if (GetPropW(hwndStatic, kQlStaticProc) != nullptr) return TRUE;  // once per static
  if (HWND hParent = GetParent(hwndStatic); hParent != nullptr && GetPropW(hParent, kQlParentProc) == nullptr) {
    // The old procedure is stored before the new one goes in, so the first message to reach
    // LLinkParentWndProc already finds where to forward.
    SetPropW(hParent, kQlParentProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hParent, GWLP_WNDPROC)));
    SetWindowLongPtrW(hParent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CCVQuillaPage::LLinkParentWndProc));
  }
  // Without SS_NOTIFY a static is transparent to the mouse and sends no STN_CLICKED, so neither
  // the hover code nor the page's WM_COMMAND case would run.
  SetWindowLongPtrW(hwndStatic, GWL_STYLE, GetWindowLongPtrW(hwndStatic, GWL_STYLE) | SS_NOTIFY);
  SetPropW(hwndStatic, kQlStaticProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwndStatic, GWLP_WNDPROC)));
  SetWindowLongPtrW(hwndStatic, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CCVQuillaPage::LLinkStaticWndProc));
  auto hFont = reinterpret_cast<HFONT>(SendMessageW(hwndStatic, WM_GETFONT, 0, 0));
  SetPropW(hwndStatic, kQlNormalFont, hFont);
  LOGFONTW lf{};
  // A static without a font of its own reports null here. No underlined copy is made then, both
  // font properties read as null, and hovering leaves the look as it is.
  if (hFont != nullptr && GetObjectW(hFont, sizeof lf, &lf) == sizeof lf) {
    lf.lfUnderline = 1;
    SetPropW(hwndStatic, kQlUnderlineFont, CreateFontIndirectW(&lf));
  }
  return TRUE;
}

LRESULT CALLBACK CCVQuillaPage::LLinkParentWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Read into a local first, because WM_NCDESTROY removes the property and still has to forward
  // the message afterwards.
  auto pfn = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kQlParentProc));
  auto forward = [&] {
    return pfn != nullptr ? CallWindowProcW(pfn, hwnd, uMsg, wParam, lParam) : DefWindowProcW(hwnd, uMsg, wParam, lParam);
  };
  if (uMsg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, CCVQuillaPage::kLink)) {
    // The original procedure runs first since it supplies the background brush and may set colours
    // of its own; the link colour is set after it so that it wins.
    const LRESULT brush = forward();
    SetTextColor(reinterpret_cast<HDC>(wParam), g_fQlFollowed ? kQlFollowedColour : kQlLinkColour);
    return brush;
  }
  if (uMsg == WM_NCDESTROY) {
    // the page leaves with its own procedure
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfn));
    RemovePropW(hwnd, kQlParentProc);
  }
  return forward();
}

LRESULT CALLBACK CCVQuillaPage::LLinkStaticWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto pfn = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kQlStaticProc));
  switch (uMsg) {
    case WM_SETCURSOR: {
      HCURSOR h = LoadCursorW(nullptr, IDC_HAND);
      SetCursor(h != nullptr ? h : LoadCursorW(nullptr, IDC_ARROW));
      // TRUE ends the processing of WM_SETCURSOR; passing the message on would let the default
      // handling put the class cursor back.
      return TRUE;
    }
    case WM_MOUSEMOVE:
      // Mouse capture doubles as the hover flag. Without it the pointer has just arrived: the
      // static is underlined and takes the capture, so that moves outside its area still reach it
      // and can end the hover.
      if (GetCapture() != hwnd) {
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kQlUnderlineFont)), FALSE);
        InvalidateRect(hwnd, nullptr, FALSE);
        SetCapture(hwnd);
      } else {
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        // signed: a pointer above or left of the static is outside it too
        POINT pt{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
        // The rectangle is in screen coordinates, so the point must be converted too. For a
        // borderless static whose left edge is at screen x 200, a low word of 0xFFFB is -5,
        // becomes 195 and lies outside, which ends the hover.
        ClientToScreen(hwnd, &pt);
        if (!PtInRect(&rc, pt)) {
          SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetPropW(hwnd, kQlNormalFont)), FALSE);
          InvalidateRect(hwnd, nullptr, FALSE);
          // Giving up the capture also clears the hover flag, so the next move over the static
          // underlines it again.
          ReleaseCapture();
        }
      }
      break;
    case WM_NCDESTROY: {
      // the static leaves with its own procedure and font; the underlined
      // copy goes with it
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfn));
      RemovePropW(hwnd, kQlStaticProc);
      // Only the property goes: this font was handed to the static from outside and is not deleted
      // here, unlike the underlined copy made in BSubclassLinkStatic.
      RemovePropW(hwnd, kQlNormalFont);
      if (HANDLE hFont = RemovePropW(hwnd, kQlUnderlineFont)) DeleteObject(static_cast<HGDIOBJ>(hFont));
      break;
    }
    default:
      break;
  }
  return pfn != nullptr ? CallWindowProcW(pfn, hwnd, uMsg, wParam, lParam) : DefWindowProcW(hwnd, uMsg, wParam, lParam);
}

INT_PTR CALLBACK CCVQuillaPage::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      auto* pParams = psp != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(psp->lParam) : nullptr;
      CCVQuillaPage* pPage = nullptr;
      // Leaving here keeps DWLP_USER at zero, so a later WM_PAINT finds no record, stops at the
      // same check and leaves painting to the dialog manager.
      if (!QlFrame(pParams, &pPage)) return FALSE;
      pPage->m_pPageBlock = HeapAlloc(pPage->m_pSheetParam->hOEMHeap, HEAP_ZERO_MEMORY, 4);
      if (pPage->m_pPageBlock == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      // Stored only once the page and its block are in place; WM_PAINT gets the record back from
      // here, as only WM_INITDIALOG carries the property sheet page in lParam.
      SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
      BSubclassLinkStatic(GetDlgItem(hDlg, CCVQuillaPage::kLink));
      pPage->VSetQuillaPageTexts(hDlg, pPage->m_pSheetParam->hPrinter);
      return TRUE;
    }
    case WM_PAINT: {
      auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
      CCVQuillaPage* pPage = nullptr;
      if (!QlFrame(pParams, &pPage)) return FALSE;
      PAINTSTRUCT ps{};
      HDC hdc = BeginPaint(hDlg, &ps);
      auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
      // Draws bitmap 105 in the area of the logo holder, using the page's device context, so it
      // must stay between BeginPaint and EndPaint.
      CCVUIBase::VDrawBitmapInItem(hDlg, hdc, 105, kLogoHolder,
                                   pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr);
      EndPaint(hDlg, &ps);
      // EndPaint has validated the region, so the default handling that follows FALSE has nothing
      // left to paint.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != CCVQuillaPage::kLink) return FALSE;
      ShellExecuteW(hDlg, u"open", kProductPage, nullptr, nullptr, SW_SHOWNORMAL);
      g_fQlFollowed = TRUE;
      // Repainting makes the static ask for its colours again, and LLinkParentWndProc then answers
      // with the followed colour. The flag must be set before this.
      InvalidateRect(GetDlgItem(hDlg, CCVQuillaPage::kLink), nullptr, FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}
