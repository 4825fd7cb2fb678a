/*
 * Stands in for the render core around the plug-in under test. Stub DDI functions log each call as
 * text in one process-wide list, and a fake device supplies the DEVMODE, GDIINFO and surface the
 * plug-in reads. A test sets up the device, packs its private settings, then enables the plug-in
 * on it and disables it before the device goes away.
 */
#include "commonrenderextn/frontend/tests/fakecore.h"

namespace fetest {

std::vector<std::string>& CoreCalls() {
  static std::vector<std::string> v;
  return v;
}

namespace {

BOOL APIENTRY CoreStartDoc(SURFOBJ*, LPWSTR, DWORD dwJobId) {
  CoreCalls().push_back("StartDoc " + std::to_string(dwJobId));
  return TRUE;
}
BOOL APIENTRY CoreStartPage(SURFOBJ*) {
  CoreCalls().push_back("StartPage");
  return TRUE;
}
BOOL APIENTRY CoreSendPage(SURFOBJ*) {
  CoreCalls().push_back("SendPage");
  return TRUE;
}
BOOL APIENTRY CoreEndDoc(SURFOBJ*, FLONG) {
  CoreCalls().push_back("EndDoc");
  return TRUE;
}
// The 7 differs from the 0 and 1 the tests expect of the plug-in's own escapes, so it shows that
// the core answered.
ULONG APIENTRY CoreEscape(SURFOBJ*, ULONG iEsc, ULONG, PVOID, ULONG, PVOID) {
  CoreCalls().push_back("Escape " + std::to_string(iEsc));
  return 7;
}
BOOL APIENTRY CoreStartBanding(SURFOBJ*, POINTL*) {
  CoreCalls().push_back("StartBanding");
  return TRUE;
}

}  // namespace

// Static storage keeps the table valid after the return, for as long as a plug-in holds the
// pointer.
DRVENABLEDATA* CoreTable() {
  static DRVFN fns[] = {{INDEX_DrvStartDoc, (PFN)CoreStartDoc},   {INDEX_DrvStartPage, (PFN)CoreStartPage},
                        {INDEX_DrvSendPage, (PFN)CoreSendPage},   {INDEX_DrvEndDoc, (PFN)CoreEndDoc},
                        {INDEX_DrvEscape, (PFN)CoreEscape},       {INDEX_DrvStartBanding, (PFN)CoreStartBanding}};
  static DRVENABLEDATA d{DDI_DRIVER_VERSION_NT5, sizeof fns / sizeof fns[0], fns};
  return &d;
}

FakeDevice::FakeDevice(Paper paper, SHORT dpi, SHORT orientation) : paper_(paper), dpi_(dpi) {
  // One block holds the public DEVMODEW with the packed private part right behind it; pOEMDM
  // points at that second part.
  buffer_.assign(sizeof(DEVMODEW) + CV_PACKED_DEVMODE_SIZE, 0);
  DEVMODEW& dm = Public();
  lstrcpynW(dm.dmDeviceName, u"CVX Office", CCHDEVICENAME);
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = CV_PACKED_DEVMODE_SIZE;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PRINTQUALITY | DM_YRESOLUTION;
  dm.dmOrientation = orientation;
  dm.dmPaperSize = paper.id;
  dm.dmPaperLength = paper.length;
  dm.dmPaperWidth = paper.width;
  dm.dmPrintQuality = dpi;
  dm.dmYResolution = dpi;
  dm.dmCopies = 1;
  dm.dmDuplex = DMDUP_SIMPLEX;
  working_.assign(sizeof(PRIVATEDEVMODE), 0);
  pdm_ = reinterpret_cast<PRIVATEDEVMODE*>(working_.data());
  pdm_->dwSize = CV_PACKED_DEVMODE_SIZE;
  pdm_->dwSignature = CV_SIGNATURE_WORKING;
  pdm_->dwVersion = CV_DEVMODE_VERSION;
  pdm_->sOrientation = orientation;
  pdm_->sPaperSize = paper.id;
  pdm_->sPaperLength = paper.length;
  pdm_->sPaperWidth = paper.width;
  pdm_->sScaling = 100;
  pdm_->flScalingFactor = 1.0f;
  pdm_->chGrayHighlight = 25;
  pdm_->chGrayMidtone = 50;
  pdm_->chGrayShadow = 75;
  // The roll limits of a real printer (tenths of a millimetre): 44 inches
  // wide at most, 2.1 cm at least each way. A page is wider than the roll
  // only when it truly is.
  pdm_->dwMaxPaperWidth = 11176;
  pdm_->dwMediaWord3112 = 899922;
  pdm_->dwMediaSize3116 = 2100;
  pdm_->dwMediaSize3120 = 2100;
  // Later edits through Private() change only the working copy and need another Pack() to reach
  // this buffer.
  Pack();
  devobj.dwSize = sizeof(DEVOBJ);
  devobj.pPublicDM = &Public();
  devobj.pOEMDM = buffer_.data() + sizeof(DEVMODEW);
  SetCoreMargins(0, 0, 0, 0);
  // These handles and the DEVMODE pointers refer to this very object, so a copied FakeDevice would
  // still point at the original.
  surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
  surface.dhsurf = reinterpret_cast<DHSURF>(&devobj);  // device-managed
}

void FakeDevice::Pack() { CCVCommon::BCompressPrivateBlock(pdm_, buffer_.data() + sizeof(DEVMODEW)); }

// Resets the whole GDIINFO, dropping what an earlier Enable wrote there. Letter at 600 dpi is 2159
// * 600 / 254 = 5100 pixels wide; margins of 50 and 70 leave 4980.
void FakeDevice::SetCoreMargins(LONG left, LONG top, LONG right, LONG bottom) {
  LONG w = paper_.width, h = paper_.length;
  if (Public().dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  gdi = GDIINFO{};
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = (ULONG)dpi_;
  gdi.szlPhysSize = SIZEL{w * dpi_ / 254, h * dpi_ / 254};
  gdi.ptlPhysOffset = POINTL{left, top};
  gdi.ulHorzRes = (ULONG)(gdi.szlPhysSize.cx - left - right);
  gdi.ulVertRes = (ULONG)(gdi.szlPhysSize.cy - top - bottom);
}

Plugin::Plugin() {
  obj = new CRenderPlugin();
  obj->PublishDriverInterface(&helper);
  CoreCalls().clear();
}

// Runs before the members are destroyed, so the published helper is still alive during the
// release.
Plugin::~Plugin() {
  obj->DisableDriver();
  obj->Release();
}

HRESULT Plugin::Enable(FakeDevice& dev) {
  PDEVOEM pdev = nullptr;
  WCHAR name[] = u"CVX Office";
  HRESULT hr = obj->EnablePDEV(&dev.devobj, name, 0, nullptr, sizeof(GDIINFO), &dev.gdi, sizeof(DEVINFO), &dev.devinfo,
                               CoreTable(), &pdev);
  dev.devobj.pdevOEM = pdev;
  return hr;
}

void Plugin::Disable(FakeDevice& dev) {
  obj->DisablePDEV(&dev.devobj);
  // Tests check this pointer to decide whether a device still needs disabling.
  dev.devobj.pdevOEM = nullptr;
}

}  // namespace fetest
