// Message boxes a command meets on its way (a sheet's pages and rules may
// ask the user): answered as the command was told, and reported.
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/user/winuser.h"
#include "tools/cvx/drawing.h"

namespace {

std::string BoxUtf8(const std::u16string& w) {
  std::string out;
  for (char16_t c : w) {
    if (c < 0x80) out.push_back((char)c);
    else if (c < 0x800) out += {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
    else out += {(char)(0xE0 | c >> 12), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CvxToolAnswerMessageBoxes(const std::vector<int>& answers) {
  for (int answer : answers) cvx::testing::PushMessageBoxAnswer(answer);
}

extern "C" __attribute__((visibility("default"))) void CvxToolTakeMessageBoxes(std::vector<std::string>* boxes) {
  for (const auto& box : cvx::testing::TakeMessageBoxes()) {
    // One line: the text's lines, each with a run of tabs as one blank and
    // without blanks at its ends, joined by " / " (empty lines left out).
    std::u16string text, line;
    auto endLine = [&] {
      while (!line.empty() && line.back() == u' ') line.pop_back();
      if (!line.empty()) text += (text.empty() ? u"" : u" / ") + line;
      line.clear();
    };
    for (char16_t c : box.text) {
      if (c == u'\n') endLine();
      else if (c == u'\t') {
        if (!line.empty() && line.back() != u' ') line += u' ';
      } else if (c != u'\r') {
        line += c;
      }
    }
    endLine();
    const char* answer = box.answer == IDOK ? "OK" : box.answer == IDCANCEL ? "Cancel" : box.answer == IDYES ? "Yes"
                         : box.answer == IDNO ? "No" : "another button";
    boxes->push_back(BoxUtf8(box.caption) + ": " + BoxUtf8(text) + " -> " + answer);
  }
}
