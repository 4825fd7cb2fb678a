// Resources of cvxtest_popup_strings: the texts of the engine's pop-up tests,
// English (US) only.
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(PopupTestStrings, rc) {
  rc.Strings(0x0409, {
                         {9001, u"Paper <&> \"Ink\""},
                         {9002, u"First line"},
                         {9003, u"Second"},
                         {9004, u"Warning"},
                     });
}
