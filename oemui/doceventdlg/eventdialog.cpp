// The dialog helper base of cvxevents' dialogs and the placement they share.
#include "oemui/doceventdlg/doceventdlg.h"

namespace cvx::events {

namespace {
// The low ten bits of a language id are the primary language; the rest is the regional variant.
// 0x0401 and 0x0801 both reduce to 0x01, Arabic.
constexpr WORD kPrimaryMask = 0x3FF;
constexpr WORD kLangArabic = 0x01;
constexpr WORD kLangHebrew = 0x0D;
}  // namespace

CCVEventDialogRtl::CCVEventDialogRtl() {
  const WORD wPrimary = GetUserDefaultUILanguage() & kPrimaryMask;
  m_fRightToLeft = wPrimary == kLangArabic || wPrimary == kLangHebrew;
}

CCVEventDialogRtl::~CCVEventDialogRtl() {
  if (m_hStringModule != nullptr) FreeLibrary(m_hStringModule);
  // The member belongs to the base class, whose destructor runs next; null keeps it from seeing a
  // freed handle.
  m_hStringModule = nullptr;
}

void CCVEventDialogRtl::VLoadStringModule(LPCWSTR pszPath) {
  // A module already loaded is kept and the new path ignored. After a failed load the handle is
  // still null, so a later call may try again.
  if (m_hStringModule != nullptr || pszPath == nullptr || *pszPath == 0) return;
  // With this flag the module's entry point does not run and its imports are not loaded; it serves
  // for resources only.
  m_hStringModule = LoadLibraryExW(pszPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

void CCVEventDialogRtl::VLoadBitmapModule(LPCWSTR pszPath) {
  if (m_hOptionalModule != nullptr || pszPath == nullptr || *pszPath == 0) return;
  m_hOptionalModule = LoadLibraryExW(pszPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  m_fOwnsOptionalModule = m_hOptionalModule != nullptr;
}

BOOL BCentreOnForeground(HWND hDlg, UINT uFlags) {
  RECT rcDlg, rcFore, rcDesk;
  HWND hFore = GetForegroundWindow();
  if (hFore == nullptr || !GetWindowRect(hDlg, &rcDlg) || !GetWindowRect(hFore, &rcFore) ||
      !GetWindowRect(GetDesktopWindow(), &rcDesk)) {
    return FALSE;
  }
  const LONG cx = rcDlg.right - rcDlg.left;
  const LONG cy = rcDlg.bottom - rcDlg.top;
  // A window from 200 to 1000 and a dialog 300 wide give 200 + 400 - 150 = 450.
  LONG x = rcFore.left + (rcFore.right - rcFore.left) / 2 - cx / 2;
  LONG y = rcFore.top + (rcFore.bottom - rcFore.top) / 2 - cy / 2;
  if (x < 0) x = 0;
  else if (x + cx > rcDesk.right) x = rcDesk.right - cx;
  if (y < 0) y = 0;
  else if (y + cy > rcDesk.bottom) y = rcDesk.bottom - cy;
  // SWP_NOSIZE makes the two zeros ignored. The null second argument means the top of the Z order,
  // unless uFlags holds SWP_NOZORDER.
  return SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | uFlags);
}

}  // namespace cvx::events
