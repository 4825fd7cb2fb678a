// What the universal driver's two cores (the UI core, unidrvui, and the
// render core) share with their plug-ins: the methods every plug-in object
// has (IPrintOemCommon), the records of its DEVMODE part and the
// class-object export of a plug-in module.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/com.h"

#define PRINTER_OEMINTF_VERSION 0x00010000u

// GetInfo
#define OEMGI_GETSIGNATURE 1
#define OEMGI_GETINTERFACEVERSION 2
#define OEMGI_GETVERSION 3
#define OEMGI_GETPUBLISHERINFO 4
// UI plug-ins: which further helper interfaces the plug-in wants published
// (OEMPUBLISH_* bits in a DWORD).
#define OEMGI_GETREQUESTEDHELPERINTERFACES 5
#define OEMPUBLISH_IPRINTCOREHELPER 0x00000001u

// DevMode
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4

// Head of every plug-in's DEVMODE part.
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;       // of the whole part
  DWORD dwSignature;
  DWORD dwVersion;
};
typedef OEM_DMEXTRAHEADER* POEM_DMEXTRAHEADER;

struct OEMDMPARAM {
  DWORD cbSize;          // of this record
  PVOID pdriverobj;      // the core's object for DrvGetDriverSetting
  HANDLE hPrinter;
  HANDLE hModule;        // the plug-in module
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  DWORD cbBufSize;       // OEMDM_SIZE: the plug-in's answer; else the size of pOEMDMOut
};
typedef OEMDMPARAM* POEMDMPARAM;

// The two methods every plug-in object starts with, after IUnknown.
struct IPrintOemCommon : public IUnknown {
  STDMETHOD(GetInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) PURE;
  // OEMDM_SIZE: pOemDMParam->cbBufSize := the part's size. OEMDM_DEFAULT:
  // the defaults into pOEMDMOut. OEMDM_CONVERT: pOEMDMIn (another version)
  // into pOEMDMOut. OEMDM_MERGE: the valid settings of pOEMDMIn over the
  // defaults already in pOEMDMOut.
  STDMETHOD(DevMode)(DWORD dwMode, POEMDMPARAM pOemDMParam) PURE;
};

// The module's class-object export.
typedef HRESULT(STDAPICALLTYPE* PFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT(STDAPICALLTYPE* PFN_DllCanUnloadNow)();
