// Version information of the universal driver's render core module.
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(RenderCoreVersion, rc) {
  // The core ships with the system: its version follows the system's build
  // (GetVersionExW's default, 6.1 build 7601).
  VersionInfo v;
  const WORD file[4] = {0, 3, 7601, 17514}, product[4] = {6, 1, 7601, 17514};
  for (int i = 0; i < 4; ++i) {
    v.fileVersion[i] = file[i];
    v.productVersion[i] = product[i];
  }
  v.fileType = VFT_DLL;
  v.strings = {{0x0409,
                1252,
                {{u"FileDescription", u"Universal printer driver"},
                 {u"FileVersion", u"0.3.7601.17514"},
                 {u"InternalName", u"unidrv"},
                 {u"OriginalFilename", u"unidrv.dll"},
                 {u"ProductVersion", u"6.1.7601.17514"}}}};
  rc.Version(v);
}
