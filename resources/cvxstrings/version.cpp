// Version information of the string-resource module.
#include "resources/package_version.h"

CVX_RESOURCE_TABLE(StringsVersion, rc) { rc.Version(cvx::rc::PackageVersion(u"Printer driver strings", u"cvxstrings")); }
