// CCVQuillaPage: the Settings Information page. It stands alone in the
// document sheet when jobs go to the proofing application (PostScript jobs
// on a printer marked for print proofing): nothing can be set here; it says
// so, shows the product logo and a link to the product's web page.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVQuillaPage : public CCVPropertyPage {
 public:
  // Templates and controls of the page.
  static constexpr WORD kTemplate = 1020, kTemplateRtl = 1021;
  static constexpr int kLogoHolder = 111, kTitle = 1022, kIntro = 986, kGuide = 987, kNote = 960, kLink = 988;

  CCVQuillaPage();
  ~CCVQuillaPage() override;
  CCVQuillaPage(const CCVQuillaPage&) = delete;
  CCVQuillaPage& operator=(const CCVQuillaPage&) = delete;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The page's three texts from the string resources (the guide through the
  // long loader: its English text is longer than 256 characters).
  void VSetQuillaPageTexts(HWND hDlg, HANDLE hPrinter);
  // Turns the static into the page's link: hand cursor, underlined while
  // the pointer is over it, clicks reported to the page; the page draws it
  // in the link colour. Always TRUE.
  static BOOL BSubclassLinkStatic(HWND hwndStatic);
  static LRESULT CALLBACK LLinkParentWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK LLinkStaticWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // A link of this page has been followed in this process.
  static BOOL BLinkFollowed();

  // The web page the link opens.
  static constexpr const char16_t* kProductPage = u"https://www.corvane.example/products/print-preview";

  void* m_pPageBlock = nullptr;  // 4 bytes from the sheet's heap, taken at WM_INITDIALOG
};
