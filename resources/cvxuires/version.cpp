// Version information of the UI-resource module.
#include "resources/package_version.h"

CVX_RESOURCE_TABLE(UiResourcesVersion, rc) {
  rc.Version(cvx::rc::PackageVersion(u"Printer driver user-interface resources", u"cvxuires"));
}
