// The universal driver's render plug-in interfaces.
//
// The render core loads a render plug-in module from the driver directory,
// asks its DllGetClassObject for CLSID_OEMRENDER, creates the plug-in object
// (IPrintOemUni, or IPrintOemUni2 when the object offers it) and talks to it
// only through the methods below and the DDI hooks it hands out in
// EnableDriver. In return it hands the plug-in its helper interface
// IPrintOemDriverUni (PublishDriverInterface) and, per device, a DEVOBJ.
//
// GetInfo/DevMode and the records of the plug-in's DEVMODE part are those of
// every plug-in (platform/unidrv/oemcommon.h).
//
// Calling order of the core, for one printer DC:
//   DllGetClassObject -> IClassFactory::CreateInstance -> PublishDriverInterface
//   -> GetInfo (signature, version) -> DevMode (size, default, then merge or
//   convert of the DEVMODE's part) -> EnableDriver -> GetPDEVAdjustment ->
//   EnablePDEV -> DriverDMS -> SetBandSize (bitmap mode) -> per document
//   DrvStartDoc, per page DrvStartPage, drawing hooks (object mode) or
//   DrvStartBanding/DrvNextBand (bitmap mode), DrvSendPage, then DrvEndDoc
//   -> ResetPDEV (a new DEVMODE: between the new device's EnablePDEV and the
//   old one's DisablePDEV) -> DisablePDEV -> DisableDriver -> Release.
// GetImplementedMethod is asked, once per name, before the core relies on
// DevMode, GetPDEVAdjustment, SetBandSize, ResetPDEV, WritePrinter,
// ImageProcessing and MemoryUsage.
// Object mode: DriverDMS answers hook flags; the core's pages arrive through
// the plug-in's drawing hooks on a device-managed surface (SURFOBJ.dhsurf
// set). Bitmap mode: DriverDMS fails; the core draws each band itself into
// an engine bitmap of DEVINFO.iDitherFormat (24 bits, red first with the
// default RGB palette) and calls DrvStartBanding / DrvNextBand around it;
// the drawing hooks are not called.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/com/com.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/oemcommon.h"

// ------------------------------------------------------------ identifiers
// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}: the class a render plug-in module serves.
inline constexpr CLSID CLSID_OEMRENDER = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {D67EBBF0-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemUni = {0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {4E4A7747-BC76-4AED-ACC8-C76AF22AAD43}: the later version (WritePrinter .. SetBandSize)
inline constexpr IID IID_IPrintOemUni2 = {0x4E4A7747, 0xBC76, 0x4AED, {0xAC, 0xC8, 0xC7, 0x6A, 0xF2, 0x2A, 0xAD, 0x43}};
// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemDriverUni = {0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// GetPDEVAdjustment: adjustment types and the record they fill
// (PDEVADJUSTPAGE, device pixels at the DEVMODE's resolution).
#define PDEV_ADJUST_IMAGEABLE_AREA_TYPE 8   // szlImageableSize
#define PDEV_ADJUST_PHYSICAL_SIZE_TYPE 16   // szlPhysSize

// DrvXMoveTo / DrvYMoveTo flags
#define MV_UPDATE 0x0001
#define MV_RELATIVE 0x0002
#define MV_GRAPHICS 0x0004
#define MV_PHYSICAL 0x0008
#define MV_SENDXMOVECMD 0x0010
#define MV_SENDYMOVECMD 0x0020

// DrvGetGPDData
#define GPD_OEMCUSTOMDATA 1

// DrvGetStandardVariable indices
enum {
  SVI_NUMDATABYTES,
  SVI_WIDTHINBYTES,
  SVI_HEIGHTINPIXELS,
  SVI_COPIES,
  SVI_PRINTDIRECTION,
  SVI_DESTX,
  SVI_DESTY,
  SVI_DESTXREL,
  SVI_DESTYREL,
  SVI_LINEFEEDSPACING,
  SVI_RECTXSIZE,
  SVI_RECTYSIZE,
  SVI_GRAYPERCENT,
  SVI_NEXTGLYPH,
  SVI_GLYPHID,
  SVI_FONTHEIGHT,
  SVI_FONTWIDTH,
  SVI_FONTBOLD,
  SVI_FONTITALIC,
  SVI_FONTUNDERLINE,
  SVI_FONTSTRIKETHRU,
  SVI_CURRENTFONTID,
  SVI_TEXTYRES,
  SVI_TEXTXRES,
  SVI_GRAPHICSYRES,
  SVI_GRAPHICSXRES,
  SVI_ROP3,
  SVI_REDVALUE,
  SVI_GREENVALUE,
  SVI_BLUEVALUE,
  SVI_PALETTEINDEXTOPROGRAM,
  SVI_CURRENTPALETTEINDEX,
  SVI_PATTERNBRUSH_TYPE,
  SVI_PATTERNBRUSH_ID,
  SVI_PATTERNBRUSH_SIZE,
  SVI_CURSORORIGINX,
  SVI_CURSORORIGINY,
  SVI_PAGENUMBER,
  SVI_MAX
};

// ------------------------------------------------------------ records
struct _DEVOBJ;
typedef struct _DEVOBJ DEVOBJ;
typedef struct _DEVOBJ* PDEVOBJ;
typedef PVOID PDEVOEM;

// The core's helper functions as plain function pointers (the same work as
// the IPrintOemDriverUni methods).
struct DRVPROCS {
  DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize);
  INT (*DrvXMoveTo)(PDEVOBJ pdevobj, INT x, DWORD dwFlags);
  INT (*DrvYMoveTo)(PDEVOBJ pdevobj, INT y, DWORD dwFlags);
  BOOL (*DrvGetDriverSetting)(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                              PDWORD pdwOptionsReturned);
  BOOL (*DrvGetStandardVariable)(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded);
  BOOL (*DrvGetGPDData)(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData, PVOID pBuffer, DWORD cbSize,
                        PDWORD pcbNeeded);
  BOOL (*DrvUniTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix);
  DWORD (*DrvWriteAbortBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait);
};
typedef DRVPROCS* PDRVPROCS;

// What the core passes with every call for one device. pdevOEM is the
// plug-in's own PDEV (what EnablePDEV answered); pOEMDM the plug-in's part of
// the DEVMODE (as DevMode made it); SURFOBJ.dhpdev of the device's surfaces
// is this record.
struct _DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;
  HANDLE hEngine;        // the engine's device (HDEV)
  HANDLE hPrinter;       // the printer, open for the job's output
  HANDLE hOEM;           // the plug-in module
  PDEVMODEW pPublicDM;   // the DEVMODE of the device (public part and driver extra)
  PVOID pOEMDM;          // the plug-in's part inside the driver extra
  PDRVPROCS pDrvProcs;
};


struct PDEVADJUSTPAGE {
  SIZEL szlPhysSize;       // PDEV_ADJUST_PHYSICAL_SIZE_TYPE: the sheet
  SIZEL szlImageableSize;  // PDEV_ADJUST_IMAGEABLE_AREA_TYPE: the printable area
};

struct OEMMEMORYUSAGE {
  DWORD dwFixedMemoryUsage;
  DWORD dwPercentMemoryUsage;
  DWORD dwMaxBandSize;
};
typedef OEMMEMORYUSAGE* POEMMEMORYUSAGE;

// ImageProcessing: one band bitmap handed to the plug-in.
struct IPPARAMS {
  DWORD dwSize;
  POINT ptOffset;       // the band's position on the page
  PSTR pHalftoneOption;
  BOOL bBanding;
  BOOL bBlankBand;
};
typedef IPPARAMS* PIPPARAMS;

// Device fonts (the core has none; the methods that take these are not called).
struct UNIFONTOBJ {
  ULONG ulFontID;
  DWORD dwFlags;
  IFIMETRICS* pIFIMetrics;
  PVOID pfnGetInfo;
};
typedef UNIFONTOBJ* PUNIFONTOBJ;
struct FINVOCATION {
  DWORD dwCount;
  PBYTE pubCommand;
};
typedef FINVOCATION* PFINVOCATION;

// ------------------------------------------------------------ interfaces
// The core's helper, handed to the plug-in by PublishDriverInterface. The
// plug-in keeps it with AddRef and gives it back in DisableDriver.
struct IPrintOemDriverUni : public IUnknown {
  // The current option keyword of a feature (ANSI keyword) for the device's
  // DEVMODE, NUL-terminated. S_OK; E_INVALIDARG for an unknown feature;
  // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with *pcbNeeded when the
  // buffer is too small.
  STDMETHOD(DrvGetDriverSetting)(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                 PDWORD pdwOptionsReturned) PURE;
  // Appends bytes to the job's printer data. S_OK with *pdwResult = cbSize.
  STDMETHOD(DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) PURE;
  STDMETHOD(DrvXMoveTo)(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) PURE;
  STDMETHOD(DrvYMoveTo)(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) PURE;
  // SVI_* values as DWORDs.
  STDMETHOD(DrvGetStandardVariable)(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer, DWORD cbSize,
                                    PDWORD pcbNeeded) PURE;
  STDMETHOD(DrvGetGPDData)(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData, PVOID pBuffer, DWORD cbSize,
                           PDWORD pcbNeeded) PURE;
  // Text drawn by the core itself (the engine's text on the device).
  STDMETHOD(DrvUniTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                           RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg,
                           MIX mix) PURE;
  // Bytes that go out even when the job was cancelled; then waits dwWait ms.
  STDMETHOD(DrvWriteAbortBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait) PURE;
};

struct IPrintOemUni : public IPrintOemCommon {
  // Fills the hook table (DRVENABLEDATA) for driver version PRINTER_OEMINTF_VERSION.
  STDMETHOD(EnableDriver)(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) PURE;
  STDMETHOD(DisableDriver)() PURE;
  // pded is the core's own table of DDI functions (the ones the hooks call
  // after their own work); *pDevOem gets the plug-in's PDEV.
  STDMETHOD(EnablePDEV)(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                        ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                        DRVENABLEDATA* pded, PDEVOEM* pDevOem) PURE;
  STDMETHOD(DisablePDEV)(PDEVOBJ pdevobj) PURE;
  STDMETHOD(ResetPDEV)(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) PURE;
  STDMETHOD(PublishDriverInterface)(IUnknown* pIUnknown) PURE;
  // S_OK when the named method does real work, S_FALSE otherwise.
  STDMETHOD(GetImplementedMethod)(PSTR pMethodName) PURE;
  // Hook flags (HOOK_*) for a device-managed surface in the first DWORD of
  // pBuffer; a failure means the core draws into engine bitmaps (bands).
  STDMETHOD(DriverDMS)(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) PURE;
  STDMETHOD(CommandCallback)(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams,
                             INT* piResult) PURE;
  STDMETHOD(ImageProcessing)(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                             PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) PURE;
  STDMETHOD(FilterGraphics)(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) PURE;
  STDMETHOD(Compression)(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen, DWORD dwOutLen,
                         INT* piResult) PURE;
  STDMETHOD(HalftonePattern)(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX, DWORD dwHTPatternY,
                             DWORD dwHTNumPatterns, DWORD dwCallbackID, PBYTE pResource, DWORD dwResourceSize) PURE;
  STDMETHOD(MemoryUsage)(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) PURE;
  STDMETHOD(TTYGetInfo)(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize, DWORD* pcbcNeeded) PURE;
  STDMETHOD(DownloadFontHeader)(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) PURE;
  STDMETHOD(DownloadCharGlyph)(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph, PDWORD pdwWidth,
                               DWORD* pdwResult) PURE;
  STDMETHOD(TTDownloadMethod)(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) PURE;
  STDMETHOD(OutputCharStr)(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount, PVOID pGlyph) PURE;
  STDMETHOD(SendFontCmd)(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) PURE;
  STDMETHOD(TextOutAsBitmap)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                             MIX mix) PURE;
};
typedef IPrintOemUni* PPRINTOEMUNI;

struct IPrintOemUni2 : public IPrintOemUni {
  // Takes the printer data the core would write; S_OK with *pcbWritten.
  STDMETHOD(WritePrinter)(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten) PURE;
  // Pattern download of the core's own raster path (not used by this core).
  STDMETHOD(DownloadPattern)(PDEVOBJ pdevobj, PVOID pPattern, DWORD cbPattern) PURE;
  // PDEV_ADJUST_* with a PDEVADJUSTPAGE: S_OK (done), S_FALSE (not done), E_NOTIMPL.
  STDMETHOD(GetPDEVAdjustment)(PDEVOBJ pdevobj, DWORD dwPDEVAdjustType, PVOID pBuf, DWORD cbBuffer,
                               BOOL* pbAdjustmentDone) PURE;
  // Band height in lines for bitmap mode; E_NOTIMPL keeps the core's own.
  STDMETHOD(SetBandSize)(PDEVOBJ pdevobj, DWORD dwFormat, DWORD dwLineSize, DWORD dwPageHeight,
                         DWORD dwMaxBandHeight, PDWORD pdwBandHeight) PURE;
};

