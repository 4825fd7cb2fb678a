// Resources of cvxtest_strings_en: strings in English (US) only. Block 55
// is written here in the string-table layout itself (16 counted entries):
// entries 0 to 9 empty, entry 10 " [none]", the rest empty. Block 101's
// first entry claims more characters than the block holds.
#include <vector>

#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(EnglishOnlyStrings, rc) {
  rc.Strings(0x0409, {{1, u"One"}, {15, u"Fifteen"}});
  std::vector<BYTE> block55(20, 0);
  const char16_t kNone[] = u" [none]";
  block55.push_back(7);
  block55.push_back(0);
  for (int i = 0; i < 7; i++) {
    block55.push_back(BYTE(kNone[i]));
    block55.push_back(BYTE(kNone[i] >> 8));
  }
  block55.resize(block55.size() + 10, 0);
  rc.Data(6, 55, 0x0409, block55);
  rc.Data(6, 101, 0x0409, {200, 0, 'a', 0, 'b', 0});
}
