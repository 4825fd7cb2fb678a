// Resources of cvxtest_commonver: version information only.
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(CommonTestVersion, rc) {
  VersionInfo v;
  // Together these read 5.2.3790.1830, the text FileVersionTest expects; keep the FileVersion
  // string below in step with them.
  v.fileVersion[0] = 5;
  v.fileVersion[1] = 2;
  v.fileVersion[2] = 3790;
  v.fileVersion[3] = 1830;
  v.productVersion[0] = 5;
  v.productVersion[1] = 2;
  v.strings = {{0x0409, 1252, {{u"FileVersion", u"5.2.3790.1830"}, {u"ProductName", u"Test Product"}}}};
  rc.Version(v);
}
