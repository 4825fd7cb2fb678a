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
    // One line: the text's line breaks and tabs become " / " and nothing.
    std::u16string text;
    for (size_t i = 0; i < box.text.size(); ++i) {
      char16_t c = box.text[i];
      if (c == u'\t') continue;
      if (c == u'\n') {
        if (!text.empty() && text.back() != u' ') text += u" / ";
        continue;
      }
      text += c;
    }
    while (!text.empty() && (text.back() == u' ' || text.back() == u'/')) text.pop_back();
    const char* answer = box.answer == IDOK ? "OK" : box.answer == IDCANCEL ? "Cancel" : box.answer == IDYES ? "Yes"
                         : box.answer == IDNO ? "No" : "another button";
    boxes->push_back(BoxUtf8(box.caption) + ": " + BoxUtf8(text) + " -> " + answer);
  }
}
