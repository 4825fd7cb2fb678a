// Everything the Windows headers would give a module: each area's public
// header. Modules include this one header.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/sync.h"
#include "platform/base/wtime.h"
#include "platform/base/sysinfo.h"
#include "platform/base/files.h"
#include "platform/base/profile.h"
#include "platform/base/debug.h"
#include "platform/base/paths.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/version.h"
// ---- other areas add their public headers below
#include "platform/registry/registry.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"
#include "platform/ddi/winddi.h"
#include "platform/ddi/printoem.h"
#include "platform/security/security.h"
