// The module's COM server, the plug-in object's method table, EnableDriver,
// DriverDMS and the page cycle through the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "commonrenderextn/frontend/tests/renderjob.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "platform/testing.h"

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT DllCanUnloadNow();

using namespace fetest;

namespace {

IClassFactory* Factory() {
  IClassFactory* f = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  return f;
}

}  // namespace

TEST(RenderPluginServer, ClassFactoryAndObjectIdentities) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(IID_IPrintOemUni, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IPrintOemUni, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  IClassFactory* f = Factory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(&p), IID_IPrintOemUni, &p), CLASS_E_NOAGGREGATION);
  IPrintOemUni* uni = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&uni)), S_OK);
  IPrintOemUni2* uni2 = nullptr;
  EXPECT_EQ(uni->QueryInterface(IID_IPrintOemUni2, reinterpret_cast<void**>(&uni2)), S_OK);
  EXPECT_EQ(static_cast<IPrintOemUni*>(uni2), uni);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(uni->QueryInterface(IID_IPrintOemDriverUni, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // a live object does not keep the module; a server lock does
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  f->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  f->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(uni2->Release(), 1u);
  EXPECT_EQ(uni->Release(), 0u);
  EXPECT_EQ(f->Release(), 0u);
}

TEST(RenderPluginServer, MethodTableGetInfoAndHelper) {
  CRenderPlugin* p = new CRenderPlugin();
  const struct {
    const char* name;
    HRESULT hr;
  } cases[] = {{"SetBandSize", S_OK},      {"GetPDEVAdjustment", S_OK}, {"CommandCallback", S_OK},
               {"DevMode", S_OK},          {"commandcallback", S_FALSE}, {"WritePrinter", S_FALSE},
               {"PublishDriverInterface", S_FALSE}, {"ImageProcessing", S_FALSE}, {"MemoryUsage", S_FALSE}};
  for (auto& c : cases) {
    std::string n = c.name;
    EXPECT_EQ(p->GetImplementedMethod(n.data()), c.hr) << c.name;
  }
  EXPECT_EQ(p->GetImplementedMethod(nullptr), S_FALSE);

  BYTE buf[8] = {};
  DWORD need = 0;
  ASSERT_EQ(p->GetInfo(OEMGI_GETSIGNATURE, buf, 4, &need), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "IUVC");  // 'CVUI', most significant byte first
  EXPECT_EQ(p->GetInfo(OEMGI_GETSIGNATURE, buf, 8, &need), E_FAIL);
  ASSERT_EQ(p->GetInfo(OEMGI_GETVERSION, buf, 4, &need), S_OK);
  EXPECT_EQ(buf[0] | buf[1] << 8 | buf[2] << 16 | buf[3] << 24, 0x00010015);

  // before the helper is published EnablePDEV fails; a second publish keeps the first helper
  FakeDevice dev;
  PDEVOEM pdev = nullptr;
  WCHAR name[] = u"CVX Office";
  EXPECT_EQ(p->EnablePDEV(&dev.devobj, name, 0, nullptr, sizeof(GDIINFO), &dev.gdi, sizeof(DEVINFO), &dev.devinfo,
                          CoreTable(), &pdev),
            E_FAIL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  FakeHelper h1, h2;
  EXPECT_EQ(p->PublishDriverInterface(&h1), S_OK);
  EXPECT_EQ(p->PublishDriverInterface(&h2), S_OK);
  EXPECT_EQ(p->PHelper(), &h1);
  EXPECT_EQ(h2.ref, 1);
  // the methods it does not implement touch nothing
  EXPECT_EQ(p->ImageProcessing(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(p->DownloadPattern(nullptr, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(p->WritePrinter(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(p->TextOutAsBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            E_NOTIMPL);
  p->DisableDriver();
  EXPECT_EQ(h1.ref, 1);
  p->Release();
}

TEST(RenderPluginServer, EnableDriverHandsOutTheHookTable) {
  Plugin plugin;
  DRVENABLEDATA ded{0xAA, 0xBB, nullptr};
  EXPECT_EQ(plugin.obj->EnableDriver(0x00020000, sizeof ded, &ded), E_FAIL);
  EXPECT_EQ(plugin.obj->EnableDriver(PRINTER_OEMINTF_VERSION, 8, &ded), E_FAIL);
  EXPECT_EQ(plugin.obj->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof ded, nullptr), E_FAIL);
  EXPECT_EQ(ded.iDriverVersion, 0xAAu);
  ASSERT_EQ(plugin.obj->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof ded, &ded), S_OK);
  EXPECT_EQ(ded.iDriverVersion, PRINTER_OEMINTF_VERSION);
  ASSERT_EQ(ded.c, 23u);
  const ULONG expected[23] = {12, 19, 18, 20, 70, 69, 74, 71, 68, 23, 14, 15, 16, 17, 31, 33, 32, 24, 35, 34, 58, 57, 37};
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, expected[i]) << i;
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr);
  }
}

TEST(RenderPluginServer, DriverDmsByRenderMode) {
  const struct {
    const char* sendAsBitmap;
    HRESULT hr;
    DWORD flags;
  } cases[] = {{"ObjectMode", S_OK, 0x3A5EB}, {"BitmapMode", E_FAIL, 0}};
  for (auto& c : cases) {
    Plugin plugin;
    plugin.helper.options["CVSendJobAsBitmap"] = c.sendAsBitmap;
    FakeDevice dev;
    ASSERT_EQ(plugin.Enable(dev), S_OK);
    DWORD flags = 0xFFFFFFFF, need = 0;
    EXPECT_EQ(plugin.obj->DriverDMS(&dev.devobj, &flags, sizeof flags, &need), c.hr) << c.sendAsBitmap;
    EXPECT_EQ(flags, c.flags);
    plugin.Disable(dev);
  }
}

TEST(RenderPluginServer, EnablePdevRefusesAPrivatePartWithoutThePackedForm) {
  Plugin plugin;
  FakeDevice dev;
  memcpy(dev.devobj.pOEMDM, "\x00\x00\x00\x00" "DEVC", 8);  // the working signature where the packed one belongs
  EXPECT_EQ(plugin.Enable(dev), E_FAIL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

namespace {

// The page structure of a vector stream: NUL padding, plot begins and
// advances, page ends and copy repeats.
std::vector<std::string> PageMarks(const std::string& stream) {
  std::vector<std::string> out;
  for (auto& t : streamtest::Decode(stream))
    if (t.rfind("NUL", 0) == 0 || t.rfind("BP", 0) == 0 || t.rfind("FR", 0) == 0 || t == "PG;" || t.rfind("RP", 0) == 0)
      out.push_back(t);
  return out;
}

}  // namespace

TEST(RenderPagecycle, ObjectModeDocumentReachesTheCoreAndTheRenderer) {
  Plugin plugin;
  plugin.helper.copies = 3;
  FakeDevice dev;
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  const HookTable hooks(plugin.obj);
  auto hook = [&](ULONG index) { return hooks.fn[index]; };
  WCHAR doc[] = u"C:\\Docs\\report.txt";
  ASSERT_TRUE(reinterpret_cast<PFN_DrvStartDoc>(hook(INDEX_DrvStartDoc))(&dev.surface, doc, 0));
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartPage>(hook(INDEX_DrvStartPage))(&dev.surface));
    ASSERT_TRUE(reinterpret_cast<PFN_DrvSendPage>(hook(INDEX_DrvSendPage))(&dev.surface));
  }
  // escapes other than the private ones go on to the core
  EXPECT_EQ(reinterpret_cast<PFN_DrvEscape>(hook(INDEX_DrvEscape))(&dev.surface, 3884, 0, nullptr, 0, nullptr), 7u);
  ASSERT_TRUE(reinterpret_cast<PFN_DrvEndDoc>(hook(INDEX_DrvEndDoc))(&dev.surface, 0));
  EXPECT_EQ(CoreCalls(), (std::vector<std::string>{"StartDoc 0", "StartPage", "SendPage", "StartPage", "SendPage",
                                                     "Escape 3884", "EndDoc"}));
  // the job's padding, then each page as a plot; uncollated copies end each
  // page with the copy count
  EXPECT_EQ(PageMarks(plugin.helper.spooled),
            (std::vector<std::string>{"NUL*131072", "BP5,1", "PG;", "RP2;", "BP5,1", "PG;", "RP2;"}));
  auto* pdev = static_cast<COemPdev*>(dev.devobj.pdevOEM);
  ASSERT_NE(dynamic_cast<CVectorRenderer*>(pdev->pMainRenderer), nullptr);
  // the job is over: the renderer writes nothing more
  EXPECT_EQ(static_cast<CVectorRenderer*>(pdev->pMainRenderer)->Device().POutput(), nullptr);
  EXPECT_EQ(std::u16string(pdev->pMainRenderer->PszDocName()), u"C:\\Docs\\report.txt");
  plugin.Disable(dev);
}

TEST(RenderPagecycle, RemovedMarginsAndCollatedCopies) {
  Plugin plugin;
  plugin.helper.options["CVRemoveMarginsBetweenPages"] = "TRUE";
  plugin.helper.copies = 3;
  FakeDevice dev;
  dev.Public().dmCollate = DMCOLLATE_TRUE;
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  HookTable h(plugin.obj);
  WCHAR doc[] = u"roll";
  ASSERT_TRUE(h.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&dev.surface, doc, 0));
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(h.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(&dev.surface));
    ASSERT_TRUE(h.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(&dev.surface));
  }
  ASSERT_TRUE(h.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&dev.surface, 0));
  // the core starts the first page only; pages stay on the roll until the end
  EXPECT_EQ(CoreCalls(), (std::vector<std::string>{"StartDoc 0", "StartPage", "SendPage", "SendPage", "SendPage",
                                                     "EndDoc"}));
  // one plot: later pages advance the frame, the page ends once at the end
  const std::string fr = "FR" + std::to_string(static_cast<CVectorRenderer*>(
                                                   static_cast<COemPdev*>(dev.devobj.pdevOEM)->pMainRenderer)
                                                   ->Device()
                                                   .LPlotLength());
  EXPECT_EQ(PageMarks(plugin.helper.spooled), (std::vector<std::string>{"NUL*131072", "BP5,1", fr, fr, "PG;"}));
  plugin.Disable(dev);
}

TEST(RenderPagecycle, BitmapModePageIsWalkedBandByBand) {
  Plugin plugin;
  plugin.helper.options["CVSendJobAsBitmap"] = "BitmapMode";
  FakeDevice dev(kLetter, 600);
  ASSERT_EQ(plugin.Enable(dev), S_OK);
  HookTable h(plugin.obj);
  std::vector<BYTE> bits(5100 * 3 * 1024, 0x12);
  SURFOBJ band = dev.surface;
  band.dhsurf = nullptr;  // the core's band bitmap
  band.sizlBitmap = SIZEL{5100, 1024};
  band.pvBits = band.pvScan0 = bits.data();
  band.cjBits = (ULONG)bits.size();
  band.lDelta = 5100 * 3;
  band.iBitmapFormat = BMF_24BPP;
  WCHAR doc[] = u"bands";
  ASSERT_TRUE(h.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&band, doc, 0));
  ASSERT_TRUE(h.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(&band));
  POINTL pt{0, 0};
  ASSERT_TRUE(h.Get<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(&band, &pt));
  EXPECT_EQ(bits[0], 0xFF);  // each band starts white
  int bands = 1;
  while (true) {
    ASSERT_TRUE(h.Get<PFN_DrvNextBand>(INDEX_DrvNextBand)(&band, &pt));
    if (pt.x == -1 && pt.y == -1) break;
    EXPECT_EQ(pt.y, 1024 * bands);
    ++bands;
    ASSERT_LT(bands, 20);
  }
  EXPECT_EQ(bands, 7);  // 6600 lines in bands of 1024
  ASSERT_TRUE(h.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(&band));
  ASSERT_TRUE(h.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&band, 0));
  // the core sends the page after the last band, and again from DrvSendPage
  EXPECT_EQ(CoreCalls(), (std::vector<std::string>{"StartDoc 0", "StartPage", "StartBanding", "SendPage", "SendPage",
                                                     "EndDoc"}));
  // every band's bitmap reaches the page as a raster image
  std::vector<std::string> tokens = streamtest::Decode(plugin.helper.spooled);
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "ESC*rC"), 7) << streamtest::Join(tokens).substr(0, 3000);
  EXPECT_EQ(PageMarks(plugin.helper.spooled), (std::vector<std::string>{"NUL*131072", "BP5,1", "PG;"}));
  plugin.Disable(dev);
}

TEST(RenderPagecycle, AfterResetPdevTheJobIsNotEndedTwice) {
  Plugin plugin;
  FakeDevice oldDev, newDev;
  ASSERT_EQ(plugin.Enable(oldDev), S_OK);
  ASSERT_EQ(plugin.Enable(newDev), S_OK);
  HookTable h(plugin.obj);
  WCHAR doc[] = u"reset";
  ASSERT_TRUE(h.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&oldDev.surface, doc, 0));
  ASSERT_TRUE(h.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(&oldDev.surface));
  ASSERT_EQ(plugin.obj->ResetPDEV(&oldDev.devobj, &newDev.devobj), S_OK);
  auto* pNew = static_cast<COemPdev*>(newDev.devobj.pdevOEM);
  EXPECT_EQ(pNew->PState()->iPageCount, 1);
  EXPECT_EQ(std::u16string(pNew->szDocName), u"reset");
  FakeDevice none;
  EXPECT_EQ(plugin.obj->ResetPDEV(&none.devobj, &newDev.devobj), E_FAIL);
  // the reset PDEV does not end the job: its renderer keeps its output
  struct Sink : COutputBuffer {
    Sink() : COutputBuffer(64, nullptr, nullptr) {}
    BOOL BFlush() override { return TRUE; }
  } sink;
  auto* pRenderer = dynamic_cast<CVectorRenderer*>(pNew->pMainRenderer);
  ASSERT_NE(pRenderer, nullptr);
  pRenderer->VSetOutput(&sink);
  ASSERT_TRUE(h.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(&newDev.surface));
  ASSERT_TRUE(h.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&newDev.surface, 0));
  EXPECT_EQ(pRenderer->Device().POutput(), &sink);
  plugin.Disable(oldDev);
  plugin.Disable(newDev);
}

// The render plug-in's own job-storage default: the section's words reset
// and the job name emptied, while the user name is not filled in (the UI
// plug-in's default puts the logged-on user's name there). Offsets of the
// private part's working image: 1908, 1912, 1916, 2948, 3028, 3032, 3040,
// 3044 are 0, 3036 and 3048 are 1, the user name at 1920, the job name at 2434.
TEST(RenderPluginServer, DevModeDefaultsJobStorageWithoutTheUserName) {
  ASSERT_EQ(cvtest::InstallRenderPrinter("pluginjobstorage", u"C:\\Out\\jobstorage.prn"), "");
  std::u16string name = u"CVX Office";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DEVMODEW in{}, out{};
  in.dmSize = out.dmSize = sizeof(DEVMODEW);
  in.dmPaperSize = out.dmPaperSize = DMPAPER_LETTER;
  in.dmPaperWidth = out.dmPaperWidth = 2159;
  in.dmPaperLength = out.dmPaperLength = 2794;
  std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = printer;
  p.hModule = reinterpret_cast<HANDLE>(0x1000);
  p.pPublicDMIn = &in;
  p.pPublicDMOut = &out;
  p.pOEMDMOut = packed.data();
  p.cbBufSize = (DWORD)packed.size();
  auto unpack = [&] {
    std::vector<BYTE> image(sizeof(PRIVATEDEVMODE));
    DWORD cb = (DWORD)image.size();
    EXPECT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), image.data(), &cb));
    return image;
  };
  auto dw = [](const std::vector<BYTE>& b, size_t at) {
    DWORD v;
    memcpy(&v, &b[at], 4);
    return v;
  };
  auto text = [](const std::vector<BYTE>& b, size_t at) { return std::u16string(reinterpret_cast<const char16_t*>(&b[at])); };

  // the UI plug-in's default fills in a user name: what the render one leaves out
  CCVCommon common;
  ASSERT_TRUE(common.BDevMode(OEMDM_DEFAULT, &p));
  ASSERT_NE(text(unpack(), 1920), u"");

  CRenderPlugin* plugin = new CRenderPlugin();
  std::fill(packed.begin(), packed.end(), 0);
  ASSERT_EQ(plugin->DevMode(OEMDM_DEFAULT, &p), S_OK);
  const std::vector<BYTE> image = unpack();
  for (size_t at : {1908, 1912, 1916, 2948, 3028, 3032, 3040, 3044}) EXPECT_EQ(dw(image, at), 0u) << at;
  for (size_t at : {3036, 3048}) EXPECT_EQ(dw(image, at), 1u) << at;
  EXPECT_EQ(text(image, 1920), u"");
  EXPECT_EQ(text(image, 2434), u"");
  plugin->Release();
  ClosePrinter(printer);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}

// A stored-form paper (id 5000 and up, here one the store does not hold):
// the public and the private paper size change together. Whichever
// allocation fails, the public DEVMODE never carries a size that the
// private part it goes with does not.
TEST(RenderPluginServer, DevModeChangesBothPaperHalvesOrNeither) {
  ASSERT_EQ(cvtest::InstallRenderPrinter("pluginpaper", u"C:\\Out\\pluginpaper.prn"), "");
  std::u16string name = u"CVX Office";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DEVMODEW in{}, base{};
  in.dmSize = base.dmSize = sizeof(DEVMODEW);
  base.dmPaperSize = DMPAPER_LETTER;
  base.dmPaperWidth = 2159;
  base.dmPaperLength = 2794;
  in = base;
  in.dmPaperSize = 5000;
  in.dmPaperWidth = 2000;
  in.dmPaperLength = 3000;
  std::vector<BYTE> old(CV_PACKED_DEVMODE_SIZE);
  {
    auto image = std::make_unique<PRIVATEDEVMODE>();
    ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(image.get(), &base, nullptr));
    ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(image.get(), old.data()));
  }
  CRenderPlugin* plugin = new CRenderPlugin();
  int repacked = 0, kept = 0;
  // every allocation of the call in turn fails (the last runs fail none)
  for (int skip = 0; skip < 80; ++skip) {
    DEVMODEW out = base;
    std::vector<BYTE> packed(CV_PACKED_DEVMODE_SIZE);
    OEMDMPARAM p{};
    p.cbSize = sizeof p;
    p.hPrinter = printer;
    p.hModule = reinterpret_cast<HANDLE>(0x1000);
    p.pPublicDMIn = &in;
    p.pPublicDMOut = &out;
    p.pOEMDMIn = old.data();
    p.pOEMDMOut = packed.data();
    p.cbBufSize = (DWORD)packed.size();
    cvx::testing::InjectFailure("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, 1, skip);
    const HRESULT hr = plugin->DevMode(OEMDM_CONVERT, &p);
    cvx::testing::ClearInjectedFailures();
    if (hr != S_OK) continue;
    auto image = std::make_unique<PRIVATEDEVMODE>();
    DWORD cb = sizeof(PRIVATEDEVMODE);
    ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), image.get(), &cb)) << skip;
    EXPECT_EQ(image->sPaperLength, out.dmPaperLength) << skip;
    EXPECT_EQ(image->sPaperWidth, out.dmPaperWidth) << skip;
    if (out.dmPaperSize == 0) {
      ++repacked;
      EXPECT_EQ(out.dmPaperLength, 3000) << skip;
      EXPECT_EQ(out.dmPaperWidth, 2000) << skip;
    } else {
      ++kept;
      EXPECT_EQ(out.dmPaperLength, 2794) << skip;
    }
  }
  EXPECT_GT(repacked, 0);
  EXPECT_GT(kept, 0);  // a failed re-pack left both halves as the handler wrote them
  plugin->Release();
  ClosePrinter(printer);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}
