// Resources of cvxtest_strings_de: strings in German (Germany) only.
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(GermanOnlyStrings, rc) {
  rc.Strings(0x0407, {{1, u"Eins"}, {874, u" [kein]"}});
}
