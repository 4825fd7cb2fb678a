// The Effects, Finishing, Output, Job Storage and About pages and the
// watermark editor, with the Output page's Image Shift and Folding
// Adjustments dialogs. This header carries what the plug-in core relies on.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/layout/abouttab.h"
#include "oemui/ui/pages/layout/effectstab.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/pages/layout/jobstoragetab.h"
#include "oemui/ui/pages/layout/outputtab.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"
