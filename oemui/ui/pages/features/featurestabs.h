// The Features pages (plain and large-format) and the Settings Information
// page, as the plug-in core knows them.
#pragma once

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/features/qkdfeaturestab.h"
#include "oemui/ui/pages/features/quillapage.h"
