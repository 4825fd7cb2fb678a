// A small stand-in for the render core as the plug-in sees it: the helper
// interface (options by feature keyword, the spool stream, copies) and a
// device (DEVOBJ with a public DEVMODE and the packed private part, GDIINFO,
// DEVINFO, the core's own DDI functions recording their calls).
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "commonrenderextn/frontend/plugin.h"
#include "platform/windows.h"

namespace fetest {

class FakeHelper : public IPrintOemDriverUni {
 public:
  std::map<std::string, std::string> options;
  std::string spooled;
  DWORD copies = 1;
  LONG ref = 1;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (memcmp(&riid, &IID_IUnknown, sizeof riid) == 0 || memcmp(&riid, &IID_IPrintOemDriverUni, sizeof riid) == 0) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return (ULONG)++ref; }
  STDMETHOD_(ULONG, Release)() override { return (ULONG)--ref; }
  STDMETHOD(DrvGetDriverSetting)(PVOID, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                 PDWORD pdwOptionsReturned) override {
    auto it = options.find(Feature);
    if (it == options.end()) return E_INVALIDARG;
    if (pcbNeeded) *pcbNeeded = (DWORD)it->second.size() + 1;
    if (pdwOptionsReturned) *pdwOptionsReturned = 1;
    if (cbSize < it->second.size() + 1) return E_FAIL;
    memcpy(pOutput, it->second.c_str(), it->second.size() + 1);
    return S_OK;
  }
  STDMETHOD(DrvWriteSpoolBuf)(PDEVOBJ, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override {
    spooled.append(static_cast<const char*>(pBuffer), cbSize);
    if (pdwResult) *pdwResult = cbSize;
    return S_OK;
  }
  STDMETHOD(DrvXMoveTo)(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  STDMETHOD(DrvYMoveTo)(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  STDMETHOD(DrvGetStandardVariable)(PDEVOBJ, DWORD dwIndex, PVOID pBuffer, DWORD cbSize, PDWORD) override {
    if (dwIndex != SVI_COPIES || cbSize < 4) return E_FAIL;
    memcpy(pBuffer, &copies, 4);
    return S_OK;
  }
  STDMETHOD(DrvGetGPDData)(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  STDMETHOD(DrvUniTextOut)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                           MIX) override {
    return E_NOTIMPL;
  }
  STDMETHOD(DrvWriteAbortBuf)(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }
};

// The core's own DDI functions, recording the calls that reach them.
std::vector<std::string>& CoreCalls();
DRVENABLEDATA* CoreTable();

// Paper sizes in tenths of a millimetre.
struct Paper {
  SHORT id;
  SHORT width;
  SHORT length;
};
inline constexpr Paper kLetter{DMPAPER_LETTER, 2159, 2794};
inline constexpr Paper kA4{DMPAPER_A4, 2100, 2970};

class FakeDevice {
 public:
  explicit FakeDevice(Paper paper = kLetter, SHORT dpi = 600, SHORT orientation = DMORIENT_PORTRAIT);
  // The working form of the private part (edit, then Pack()).
  PRIVATEDEVMODE& Private() { return *pdm_; }
  void Pack();
  DEVMODEW& Public() { return *reinterpret_cast<DEVMODEW*>(buffer_.data()); }
  // The core's GDIINFO for the paper with the given margins (device pixels).
  void SetCoreMargins(LONG left, LONG top, LONG right, LONG bottom);

  DEVOBJ devobj{};
  GDIINFO gdi{};
  DEVINFO devinfo{};
  SURFOBJ surface{};

 private:
  std::vector<BYTE> buffer_;
  std::vector<BYTE> working_;
  PRIVATEDEVMODE* pdm_;
  Paper paper_;
  SHORT dpi_;
};

// A plug-in object with the fake helper published, as the core sets it up.
struct Plugin {
  Plugin();
  ~Plugin();
  // EnablePDEV on the device; the surface's dhpdev then names the device.
  HRESULT Enable(FakeDevice& dev);
  void Disable(FakeDevice& dev);
  CRenderPlugin* obj = nullptr;
  FakeHelper helper;
};

// The plug-in's drawing and job hooks by function index, as the core takes
// them from EnableDriver; empty where the plug-in hooks nothing.
struct HookTable {
  explicit HookTable(CRenderPlugin* p) {
    DRVENABLEDATA ded{};
    p->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof ded, &ded);
    for (ULONG i = 0; i < ded.c; ++i) fn[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  }
  template <class F>
  F Get(ULONG index) const {
    return reinterpret_cast<F>(fn[index]);
  }
  PFN fn[INDEX_LAST + 1] = {};
};

}  // namespace fetest
