// Version information of the render plug-in (the PJL job header's comment
// names it).
#include "resources/package_version.h"

CVX_RESOURCE_TABLE(RenderPluginVersion, rc) {
  rc.Version(cvx::rc::PackageVersion(u"Printer driver render plug-in", u"cvxrender"));
}
