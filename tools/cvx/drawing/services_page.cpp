// cvx services, the part that shows the services page: the printing
// preferences open headless, the services page is shown as a click on its
// tab shows it, its rows are read as a person reads them, and one service
// may be run: its button clicked and every step of its wizard answered with
// the button the caller names for it.
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"
#include "platform/user/winuser.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/drawing/sheet_printer.h"

namespace {

// The page's rows: the service button and its label; the link rows: the
// link's picture and its label.
constexpr int kServiceRows[][2] = {{421, 422}, {388, 385}, {208, 395}, {221, 408}, {222, 410}, {224, 411},
                                   {225, 412}, {392, 212}, {209, 396}, {101, 394}, {210, 397}, {218, 402},
                                   {207, 417}, {213, 398}, {400, 401}, {386, 384}, {214, 399}, {391, 387},
                                   {393, 390}, {423, 424}};
constexpr int kLinkRows[][2] = {{216, 403}, {223, 409}, {120, 1001}, {217, 1000}, {118, 407}, {215, 893}};
// Controls only the services page has: its two group boxes.
constexpr int kServicesGroup = 389;
constexpr int kLinksGroup = 211;

// A label's text as it reads: without the mnemonic marks.
std::string LabelText(HWND label) {
  WCHAR text[300] = {};
  GetWindowTextW(label, text, 300);
  std::u16string shown;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == u'&' && p[1] != u'&') continue;
    shown.push_back(*p);
  }
  return cvx::base::WideToUtf8(shown);
}

void ReadRows(HWND page, const int (*rows)[2], size_t count, std::vector<std::string>* out) {
  for (size_t i = 0; i < count; ++i) {
    HWND control = GetDlgItem(page, rows[i][0]);
    HWND label = GetDlgItem(page, rows[i][1]);
    if (!control || !label || !IsWindowVisible(label)) continue;
    std::string line = LabelText(label);
    if (!IsWindowEnabled(control)) line += "  (unavailable)";
    out->push_back(line);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD CvxToolServices(
    const std::u16string& printer, int button, const std::vector<CvxToolServicesStep>& steps, const std::string& png,
    std::vector<std::string>* services, std::vector<std::string>* links, int* answered, std::string* why) {
  cvx::tool::SheetPrinter sheetPrinter;
  if (DWORD error = sheetPrinter.Open(printer, why)) return error;
  std::string problem;
  bool found = false;
  *answered = 0;
  cvx::testing::PushModalScript([&](HWND sheet) {
    auto pages = cvx::testing::SheetPages(sheet);
    HWND page = nullptr;
    // the page is the sheet's last as a rule: look from the end
    for (int i = (int)pages.size() - 1; i >= 0 && !page; --i) {
      if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
      HWND current = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (current && GetDlgItem(current, kServicesGroup) && GetDlgItem(current, kLinksGroup)) page = current;
    }
    if (!page) {
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      return;
    }
    found = true;
    ReadRows(page, kServiceRows, std::size(kServiceRows), services);
    ReadRows(page, kLinkRows, std::size(kLinkRows), links);
    if (!png.empty() && !cvx::testing::SaveWindowPicture(sheet, png)) problem = "cannot write the picture " + png;
    if (problem.empty() && button != 0) {
      HWND control = GetDlgItem(page, button);
      if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control)) {
        problem = "the page does not offer that service";
      } else {
        // Each step the wizard shows takes the next answer; a dialog beyond
        // them is cancelled.
        for (const CvxToolServicesStep& step : steps) {
          cvx::testing::PushModalScript([&, step](HWND dialog) {
            if (!problem.empty() || !GetDlgItem(dialog, step.marker)) {
              if (problem.empty()) problem = "the wizard showed a step other than the one expected";
              cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
              return;
            }
            if (!cvx::testing::SetDialogControl(dialog, step.button, u"")) {
              problem = "the wizard's step has no button to answer it";
              cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
              return;
            }
            ++*answered;
          });
        }
        cvx::testing::SetModalScript([&](HWND dialog) {
          if (problem.empty()) problem = "the wizard showed more steps than expected";
          cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
        });
        cvx::testing::SetDialogControl(page, button, u"");
        if (problem.empty() && *answered < (int)steps.size()) problem = "the wizard ended before its last step";
      }
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  sheetPrinter.Show();
  cvx::testing::ClearModalScripts();
  if (!found) {
    *why = "the sheet has no services page";
    return ERROR_NOT_FOUND;
  }
  if (!problem.empty()) {
    *why = problem;
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}
