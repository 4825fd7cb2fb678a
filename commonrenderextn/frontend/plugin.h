// The render plug-in's COM server: the class factory and the plug-in object
// the core talks to, and the small helpers of the render-side DevMode.
#pragma once

#include "platform/ddi/printoem.h"

class CRenderPlugin : public IPrintOemUni2 {
 public:
  CRenderPlugin();
  virtual ~CRenderPlugin();
  CRenderPlugin(const CRenderPlugin&) = delete;
  CRenderPlugin& operator=(const CRenderPlugin&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(GetInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  STDMETHOD(DevMode)(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
  STDMETHOD(EnableDriver)(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) override;
  STDMETHOD(DisableDriver)() override;
  STDMETHOD(EnablePDEV)(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                        ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                        PDEVOEM* pDevOem) override;
  STDMETHOD(DisablePDEV)(PDEVOBJ pdevobj) override;
  STDMETHOD(ResetPDEV)(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override;
  STDMETHOD(PublishDriverInterface)(IUnknown* pIUnknown) override;
  STDMETHOD(GetImplementedMethod)(PSTR pMethodName) override;
  STDMETHOD(DriverDMS)(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  STDMETHOD(CommandCallback)(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams,
                             INT* piResult) override;
  STDMETHOD(ImageProcessing)(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS, PBYTE*) override;
  STDMETHOD(FilterGraphics)(PDEVOBJ, PBYTE, DWORD) override;
  STDMETHOD(Compression)(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) override;
  STDMETHOD(HalftonePattern)(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) override;
  STDMETHOD(MemoryUsage)(PDEVOBJ, POEMMEMORYUSAGE) override;
  STDMETHOD(TTYGetInfo)(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override;
  STDMETHOD(DownloadFontHeader)(PDEVOBJ, PUNIFONTOBJ, DWORD*) override;
  STDMETHOD(DownloadCharGlyph)(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) override;
  STDMETHOD(TTDownloadMethod)(PDEVOBJ, PUNIFONTOBJ, DWORD*) override;
  STDMETHOD(OutputCharStr)(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) override;
  STDMETHOD(SendFontCmd)(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) override;
  STDMETHOD(TextOutAsBitmap)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                             MIX) override;
  STDMETHOD(WritePrinter)(PDEVOBJ, PVOID, DWORD, PDWORD) override;
  STDMETHOD(DownloadPattern)(PDEVOBJ, PVOID, DWORD) override;
  STDMETHOD(GetPDEVAdjustment)(PDEVOBJ pdevobj, DWORD dwPDEVAdjustType, PVOID pBuf, DWORD cbBuffer,
                               BOOL* pbAdjustmentDone) override;
  STDMETHOD(SetBandSize)(PDEVOBJ pdevobj, DWORD dwFormat, DWORD dwLineSize, DWORD dwPageHeight, DWORD dwMaxBandHeight,
                         PDWORD pdwBandHeight) override;

  IPrintOemDriverUni* PHelper() const { return m_pHelper; }

 private:
  LONG m_cRef = 1;
  IPrintOemDriverUni* m_pHelper = nullptr;
};

class CRenderClassFactory : public IClassFactory {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(CreateInstance)(IUnknown* pOuter, REFIID riid, void** ppv) override;
  STDMETHOD(LockServer)(BOOL fLock) override;
  virtual ~CRenderClassFactory() = default;

 private:
  LONG m_cRef = 1;
};

// The exact method names the object does real work for (case-sensitive).
BOOL BIsImplementedMethod(const char* pszName);

// ---- render-side helpers
// The part of the path after its last backslash, in upper case (a to z only),
// into pszOut (256 WCHARs); a path without a backslash gives all of it.
LPWSTR SZFileNameOfPath(LPCWSTR pszPath, LPWSTR pszOut);
void VSplitPath(LPCWSTR pszPath, LPWSTR pszPathOut, LPWSTR pszFileOut);
// Pages per sheet of a pages-per-sheet code (2, 4, 6, 9, 16, else 1).
int IPagesPerSheetCount(DWORD dwCode);
// A new GUID as narrow text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"),
// LocalAlloc'd for the caller.
BOOL BNewGuidString(LPSTR* ppszGuid);
// The band height of SetBandSize; E_NOTIMPL when none can be given.
HRESULT HComputeBandSize(PDEVOBJ pdevobj, DWORD dwLineSize, DWORD dwPageHeight, DWORD dwMaxBandHeight,
                         PDWORD pdwBandHeight);

// The module's server lock count.
LONG LGetServerLocks();
