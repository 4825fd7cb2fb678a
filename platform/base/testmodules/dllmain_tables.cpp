// Resources of cvxtest_dllmain: strings in German (0x0407) only.
#include "platform/base/resource_table.h"

CVX_RESOURCE_TABLE(GermanStrings, rc) {
  rc.Strings(0x0407, {
                         {1, u"Hallo"},
                         {2, u"Welt"},
                         {17, u"Block zwei"},
                     });
}
