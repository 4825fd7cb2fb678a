// The record with which the universal driver's cores (the UI core and the
// render core alike) ask a plug-in about its part of the DEVMODE
// (IPrintOemUI::DevMode, IPrintOemUni::DevMode), and the four requests.
#pragma once

#include "platform/base/wintypes.h"

#define OEMDM_SIZE 1     // answer the size of the part in cbBufSize
#define OEMDM_DEFAULT 2  // write the default part into pOEMDMOut
#define OEMDM_CONVERT 3  // convert pOEMDMIn (any version) into pOEMDMOut
#define OEMDM_MERGE 4    // validate pOEMDMIn into pOEMDMOut

#ifndef CVX_OEMDMPARAM_DEFINED
#define CVX_OEMDMPARAM_DEFINED
struct OEMDMPARAM {
  DWORD cbSize;          // of this record
  PVOID pdriverobj;      // the core's object for DrvGetDriverSetting
  HANDLE hPrinter;
  HANDLE hModule;        // the plug-in module
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;        // the plug-in's part of the input DEVMODE
  PVOID pOEMDMOut;       // the plug-in's part of the output DEVMODE
  DWORD cbBufSize;       // OEMDM_SIZE: the plug-in's answer; else the size of pOEMDMOut
};
typedef OEMDMPARAM* POEMDMPARAM;
#endif
