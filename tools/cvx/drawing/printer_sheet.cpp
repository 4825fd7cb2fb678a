// cvx properties, the part that shows the printer's properties: the
// printer-properties sheet opens headless on its page of items (the
// device settings: installable options, automatic configuration), each
// choice is made there as a person makes it, and OK keeps the sheet's
// settings as the printer's.
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"
#include "platform/user/winuser.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/drawing/dialog_press.h"

namespace {

// The rows the page shows, "Name: Value", two blanks per level; a value the
// printer's other properties rule out is marked as the sheet marks it.
std::vector<std::string> ShownRows(HWND page) {
  std::vector<std::string> rows;
  for (const auto& r : cvx::testing::OptItemRows(page))
    rows.push_back(std::string(2 * static_cast<size_t>(r.level), ' ') + cvx::base::WideToUtf8(r.name) +
                   (r.value.empty() ? "" : ": " + cvx::base::WideToUtf8(r.value)) + (r.warning ? "  (conflict)" : ""));
  return rows;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD CvxToolPrinterProperties(
    const std::u16string& printer, const std::vector<std::pair<std::u16string, std::u16string>>& choices,
    const std::u16string& command, bool messageMeansFailure, const std::string& png, std::vector<std::string>* before, std::vector<std::string>* after,
    std::string* why) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &h, &access)) {
    const DWORD error = GetLastError();
    *why = "cannot open the printer to change its properties";
    return error ? error : ERROR_ACCESS_DENIED;
  }
  std::string problem;
  bool found = false;
  bool failed = false;
  cvx::testing::PushModalScript([&](HWND sheet) {
    HWND page = cvx::tool::SelectPageOfItems(sheet);
    if (!page) {
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      return;
    }
    found = true;
    *before = ShownRows(page);
    const size_t boxesBefore = cvx::testing::MessageBoxes().size();
    for (const auto& [item, option] : choices) {
      auto named = [&item](const auto& r) { return lstrcmpiW(r.name.c_str(), item.c_str()) == 0; };
      auto rows = cvx::testing::OptItemRows(page);
      auto row = std::find_if(rows.begin(), rows.end(), named);
      if (row == rows.end()) {
        problem = "the printer's properties show no item \"" + cvx::base::WideToUtf8(item) + "\"";
        break;
      }
      auto offered = std::find_if(row->options.begin(), row->options.end(),
                                  [&](const auto& o) { return lstrcmpiW(o.c_str(), option.c_str()) == 0; });
      if (offered == row->options.end()) {
        std::string list;
        for (const auto& o : row->options) list += (list.empty() ? "" : ", ") + cvx::base::WideToUtf8(o);
        problem = "\"" + cvx::base::WideToUtf8(item) + "\" offers no \"" + cvx::base::WideToUtf8(option) +
                  "\" (it offers " + list + ")";
        break;
      }
      // An item that acts as a command (automatic configuration) goes back
      // to what it showed once it has run: the sheet's answer is its effect.
      // Any other item that does not hold the choice refused it.
      if (!cvx::testing::ChooseOptItem(page, row->name, *offered) && lstrcmpiW(item.c_str(), command.c_str()) != 0) {
        problem = "the printer's properties did not take \"" + cvx::base::WideToUtf8(option) + "\" for \"" +
                  cvx::base::WideToUtf8(item) + "\"";
        break;
      }
      // A choice the printer's other properties rule out (the sheet marks
      // it) is refused, as the sheet would not keep the two together.
      rows = cvx::testing::OptItemRows(page);
      row = std::find_if(rows.begin(), rows.end(), named);
      if (row != rows.end() && row->warning && lstrcmpiW(item.c_str(), command.c_str()) != 0) {
        problem = "\"" + cvx::base::WideToUtf8(option) + "\" for \"" + cvx::base::WideToUtf8(item) +
                  "\" cannot go with the printer's other properties";
        break;
      }
    }
    *after = ShownRows(page);
    // A choice that told of a failure (the device did not answer) keeps
    // nothing, nor does a picture that cannot be written: the command fails
    // as a whole, and the printer's properties stay as they were.
    if (problem.empty() && messageMeansFailure && cvx::testing::MessageBoxes().size() > boxesBefore) {
      problem = "the device's answers were not taken";
      failed = true;
    }
    if (problem.empty() && !png.empty() && !cvx::testing::SaveWindowPicture(sheet, png))
      problem = "cannot write the picture " + png;
    cvx::testing::PressSheetButton(sheet, problem.empty() ? PSBTN_OK : PSBTN_CANCEL);
  });
  const BOOL shown = PrinterProperties(nullptr, h);
  const DWORD error = shown ? ERROR_SUCCESS : GetLastError();
  cvx::testing::ClearModalScripts();
  ClosePrinter(h);
  if (!shown) {
    *why = "the printer's properties cannot be shown";
    return error ? error : ERROR_INVALID_FUNCTION;
  }
  if (!found) {
    *why = "the printer's properties have no page of items";
    return ERROR_NOT_FOUND;
  }
  if (!problem.empty()) {
    *why = problem + "; nothing was stored";
    return failed ? ERROR_CANCELLED : ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}
