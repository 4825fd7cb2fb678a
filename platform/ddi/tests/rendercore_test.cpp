// The render core with a recording render plug-in installed as the sample
// printer's cvxrender.dll: loading and calling order, pages turned into DDI
// calls, bitmap mode in bands, the job's printer data at the port, failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/ddi/joboptions.h"
#include "platform/ddi/rendercore.h"
#include "platform/ddi/testplugin/testrender.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/printdevice.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/install.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printerprops.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kPrinter = cvxtest::kSamplePrinter;
constexpr const char16_t* kPort = cvxtest::kSamplePort;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample description's literal commands: the universal exit that opens
// the job, and the reset and end-of-job that close it.
const std::string kUel = "\x1b%-12345X";
const std::string kJobEnd = "\x1b" "E" + kUel + "@PJL EOJ\n" + kUel;

// What the plug-in wrote of a printer stream: the stream without the
// description's literal commands (the job's frame and its "@PJL" lines).
std::string PlugInPart(std::string port) {
  for (const std::string& literal : {kJobEnd, kUel})
    for (size_t at; (at = port.find(literal)) != std::string::npos;) port.erase(at, literal.size());
  for (size_t at = 0; (at = port.find("@PJL ", at)) != std::string::npos;)
    if (at == 0 || port[at - 1] == '\n')
      port.erase(at, port.find('\n', at) + 1 - at);
    else
      ++at;
  return port;
}

using cvxtest::SampleDocument;

// A two-page job despooled by the test print processor, which holds after
// the first sheet until `go` is set; the printer open with all access.
struct HeldJob {
  std::string logFile;
  HANDLE step = nullptr, go = nullptr, printer = nullptr;
  int job = 0;
  ~HeldJob() {
    if (printer) ClosePrinter(printer);
    if (step) CloseHandle(step);
    if (go) CloseHandle(go);
  }
};

class RenderCoreTest : public cvxtest::SamplePrinterTest {
 protected:
  // the recording plug-in stands in for the package's render plug-in
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::string plugin = root_ + "/modules/cvxrender.so";
    fs::copy_file(CVX_TESTRENDER_MODULE, plugin);
    return {plugin};
  }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    model_ = driver_;
    pluginPath_ = cvx::ddi::RenderPluginOf(kPrinter);
    ASSERT_FALSE(pluginPath_.empty());
    module_ = LoadLibraryW(pluginPath_.c_str());
    ASSERT_NE(module_, nullptr) << cvx::base::LastModuleError();
    auto get = (PFN_TestRender_State)GetProcAddress(module_, "TestRender_State");
    ASSERT_NE(get, nullptr);
    state_ = get();
    state_->Reset();
    cvx::ddi::InstallRenderCore();
  }
  void TearDown() override {
    cvx::spooler::WaitForJobThreads();
    if (module_) FreeLibrary(module_);
    SamplePrinterTest::TearDown();
  }

  // The printer's default DEVMODE, with option choices in the universal
  // driver's part when asked.
  // Starts a HeldJob and waits until its first sheet is out.
  void StartHeldJob(const char16_t* document, HeldJob* held);

  std::vector<uint8_t> Devmode(std::vector<std::pair<std::string, std::string>> options = {}, short copies = 1) {
    std::u16string name = kPrinter;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    LONG need = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    std::vector<uint8_t> dm((size_t)need);
    EXPECT_GT(DocumentPropertiesW(nullptr, h, name.data(), (PDEVMODEW)dm.data(), nullptr, DM_OUT_BUFFER), 0);
    ClosePrinter(h);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmCopies = copies;
    pub->dmFields |= DM_COPIES;
    dm.resize(pub->dmSize);
    cvx::ddi::JobOptions opts(cvx::ddi::DescriptionOfPrinter(kPrinter), pub, dm.size());
    for (auto& [f, o] : options) EXPECT_TRUE(opts.Select(f, o)) << f << "=" << o;
    std::vector<uint8_t> part = opts.EncodePart();
    pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmDriverExtra = (WORD)part.size();
    dm.insert(dm.end(), part.begin(), part.end());
    return dm;
  }

  std::unique_ptr<cvx::gdi::PrinterDevice> Device(const std::vector<uint8_t>& dm) {
    return cvx::gdi::MakePrinterDevice(kPrinter, reinterpret_cast<const DEVMODEW*>(dm.data()));
  }

  // Prints pages straight through the printer device behind a DC.
  bool Print(const std::vector<uint8_t>& dm, const std::vector<std::vector<uint8_t>>& pages) {
    auto dev = Device(dm);
    const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    if (!dev->StartDoc(u"Test document", u"")) return false;
    for (auto& p : pages) {
      if (!dev->StartPage(pub) || !dev->EndPage(p, {})) {
        dev->AbortDoc();
        return false;
      }
    }
    return dev->EndDoc();
  }

  // Adds printer commands to the installed printer's description.
  void AppendToDescription(const std::string& commands) {
    std::u16string name = kPrinter;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> driver(needed);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, driver.data(), needed, &needed));
    ClosePrinter(h);
    std::ofstream(cvx::base::NativePath(reinterpret_cast<DRIVER_INFO_3W*>(driver.data())->pDataFile), std::ios::app)
        << "\n" << commands;
  }

  std::string PortOutput() { return ReadFile(cvx::base::NativePath(kPort)); }
  bool PortWritten() { return fs::exists(cvx::base::NativePath(kPort)); }

  const TestRenderCall* Find(const std::string& name, std::function<bool(const TestRenderCall&)> pred = nullptr) {
    for (auto& c : state_->calls)
      if (c.name == name && (!pred || pred(c))) return &c;
    return nullptr;
  }

  std::u16string model_, pluginPath_;
  HMODULE module_ = nullptr;
  TestRenderState* state_ = nullptr;
};

// The methods of the plug-in in the order the core called them, without the
// drawing hooks.
std::vector<std::string> Sequence(const TestRenderState& s) {
  std::vector<std::string> out;
  for (auto& m : s.methods) {
    if (m == "DrvBitBlt" || m == "DrvFillPath" || m == "DrvStrokePath" || m == "DrvTextOut" || m == "DrvLineTo" ||
        m == "DrvStretchBlt" || m == "DrvRealizeBrush" || m == "DrvStrokeAndFillPath" || m == "DrvCopyBits")
      continue;
    if (!out.empty() && out.back() == m && m == "GetInfo") continue;
    out.push_back(m);
  }
  return out;
}

TEST_F(RenderCoreTest, PlugInIsSetUpAndCalledInTheDocumentedOrder) {
  {
    ASSERT_TRUE(Print(Devmode(), {SampleDocument("shapes.emf")})) << cvx::ddi::LastRenderCoreError();
  }
  std::vector<std::string> want = {"PublishDriverInterface", "GetInfo",     "DevMode 1",   "DevMode 2",
                                   "EnableDriver",           "EnablePDEV",  "DriverDMS",   "DrvStartDoc",
                                   "DrvStartPage",           "DrvSendPage", "DrvEndDoc",   "DisablePDEV",
                                   "DisableDriver"};
  EXPECT_EQ(Sequence(*state_), want);
  EXPECT_EQ(state_->created, 1);
  EXPECT_EQ(state_->destroyed, 1);
  EXPECT_FALSE(state_->bitmapMode);
  EXPECT_EQ(state_->settings["CVSendJobAsBitmap"], "ObjectMode");
  EXPECT_EQ(state_->settings["PaperSize"], "LETTER");
  // letter at 600 dpi from the description: 8.5 x 11 in, a 1/8 in margin
  EXPECT_EQ(state_->gdi.ulLogPixelsX, 600u);
  EXPECT_EQ(state_->gdi.szlPhysSize.cx, 5100);
  EXPECT_EQ(state_->gdi.szlPhysSize.cy, 6600);
  EXPECT_EQ(state_->gdi.ptlPhysOffset.x, 75);
  EXPECT_EQ(state_->gdi.ulHorzRes, 4950u);
  EXPECT_EQ(state_->gdi.ulVertRes, 6375u);
  // drawing happened between the start and the end of the page
  auto first = std::find(state_->methods.begin(), state_->methods.end(), "DrvStartPage");
  auto send = std::find(state_->methods.begin(), state_->methods.end(), "DrvSendPage");
  auto blt = std::find(state_->methods.begin(), state_->methods.end(), "DrvBitBlt");
  EXPECT_TRUE(first < blt && blt < send);
}

TEST_F(RenderCoreTest, ShapesArriveAsBlitsAndPathsAtDeviceCoordinates) {
  ASSERT_TRUE(Print(Devmode(), {SampleDocument("shapes.emf")})) << cvx::ddi::LastRenderCoreError();
  // the first bar: Rectangle(1100, 1900, 1600, 3100) in blue 0x2E 0x75 0xB6;
  // its inside is a solid blit over [1100,1599) x [1900,3099), PATCOPY
  const TestRenderCall* bar = Find("DrvBitBlt", [](const TestRenderCall& c) { return c.rect.left == 1100; });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->rect.top, 1900);
  EXPECT_EQ(bar->rect.right, 1599);
  EXPECT_EQ(bar->rect.bottom, 3099);
  EXPECT_FALSE(bar->source);
  EXPECT_EQ(bar->rop4, 0xF0F0u);
  EXPECT_EQ(bar->color, 0xB6752Eu);  // red in the low byte (the device palette is RGB)
  // its outline is a closed stroke through the same corners
  const TestRenderCall* outline = Find("DrvStrokePath", [](const TestRenderCall& c) {
    return !c.path.points.empty() && !c.path.points[0].empty() && c.path.points[0][0].x == 1100 * 16 &&
           c.path.points[0][0].y == 1900 * 16;
  });
  ASSERT_NE(outline, nullptr);
  ASSERT_EQ(outline->path.chunks.size(), 1u);
  EXPECT_EQ(outline->path.chunks[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  ASSERT_EQ(outline->path.points[0].size(), 4u);
  EXPECT_EQ(outline->path.points[0][2].x, 1599 * 16);
  EXPECT_EQ(outline->path.points[0][2].y, 3099 * 16);
  // the marker ellipse (3700,4700)-(4300,5300), white with an outline: one
  // stroke-and-fill call with a closed Bezier figure
  const TestRenderCall* ellipse = Find("DrvStrokeAndFillPath", [](const TestRenderCall& c) {
    // it starts at the middle of the box's right edge: (4299, 4999.5)
    return !c.path.points.empty() && c.path.points[0][0].x == 4299 * 16 && c.path.points[0][0].y == 4999 * 16 + 8;
  });
  ASSERT_NE(ellipse, nullptr);
  ASSERT_EQ(ellipse->path.chunks.size(), 1u);
  EXPECT_EQ(ellipse->path.chunks[0].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS);
  EXPECT_EQ(ellipse->path.chunks[0].count, 13u);  // the start point and four curves
  EXPECT_EQ(ellipse->color, 0x202020u);           // the outline pen
  // the dashed guides are cosmetic lines
  EXPECT_NE(Find("DrvStrokePath", [](const TestRenderCall& c) { return c.color == 0x909090; }), nullptr);
}

TEST_F(RenderCoreTest, TextArrivesWithOneGlyphPositionPerCharacter) {
  ASSERT_TRUE(Print(Devmode(), {SampleDocument("text.emf")})) << cvx::ddi::LastRenderCoreError();
  const TestRenderCall* title =
      Find("DrvTextOut", [](const TestRenderCall& c) { return c.text == u"Northwind Bicycle Works"; });
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->glyphs, 23u);
  ASSERT_EQ(title->positions.size(), 23u);
  EXPECT_TRUE(title->glyphBits);
  EXPECT_TRUE(title->fontMetrics);
  EXPECT_EQ(title->positions[0].x, 750);
  // top-aligned at y 600: the base line lies below it, the same for all glyphs
  EXPECT_GT(title->positions[0].y, 600);
  for (size_t i = 1; i < 23; ++i) {
    EXPECT_GT(title->positions[i].x, title->positions[i - 1].x);
    EXPECT_EQ(title->positions[i].y, title->positions[0].y);
  }
  EXPECT_EQ(title->color, 0x603A1Fu);  // colour 0x1F 0x3A 0x60, red low
  // transparent background: no opaque box
  EXPECT_EQ(title->opaque.right, 0);
  size_t texts = std::count_if(state_->calls.begin(), state_->calls.end(),
                               [](const TestRenderCall& c) { return c.name == "DrvTextOut"; });
  EXPECT_GE(texts, 10u);
}

TEST_F(RenderCoreTest, PrinterDataReachesThePortInOrder) {
  ASSERT_TRUE(Print(Devmode({}, 3), {SampleDocument("shapes.emf"), SampleDocument("text.emf")}))
      << cvx::ddi::LastRenderCoreError();
  std::string port = PlugInPart(PortOutput());
  EXPECT_EQ(port, state_->spooled);
  EXPECT_EQ(port.rfind("doc Test document job ", 0), 0u);
  EXPECT_EQ(std::count(port.begin(), port.end(), 'p') > 0, true);
  EXPECT_NE(port.find("page\n"), std::string::npos);
  EXPECT_LT(port.find("send\n"), port.rfind("page\n"));  // the second page follows the first
  EXPECT_EQ(port.substr(port.size() - 4), "end\n");
  EXPECT_EQ(state_->standardCopies, 3u);
}

// The core keeps the plug-in's small writes back and hands them to the job in
// larger pieces: what the plug-in writes to the job itself comes after them.
TEST_F(RenderCoreTest, ThePlugInsOwnWritesToTheJobFollowWhatItSpooledBefore) {
  state_->engineWrites = true;
  ASSERT_TRUE(Print(Devmode({}), {SampleDocument("shapes.emf"), SampleDocument("text.emf")}))
      << cvx::ddi::LastRenderCoreError();
  std::string port = PlugInPart(PortOutput());
  EXPECT_EQ(port, state_->spooled);
  EXPECT_NE(port.find("send\nengine\n"), std::string::npos);
}

TEST_F(RenderCoreTest, BitmapModeDrawsBandsThatMakeUpTheWholePage) {
  auto render = [&](DWORD bandHeight) {
    state_->Reset();
    state_->bandHeight = bandHeight;
    EXPECT_TRUE(Print(Devmode({{"CVSendJobAsBitmap", "VelvetMode24bpp"}}), {SampleDocument("shapes.emf")}))
        << cvx::ddi::LastRenderCoreError();
    return state_->page;
  };
  // a plug-in asking for the whole page gets the core's largest band, 6 MiB
  // of 24-bit lines: 423 of 4953 pixels (14860 bytes), sixteen to the page
  std::vector<uint8_t> whole = render(6375);
  EXPECT_TRUE(state_->bitmapMode);
  ASSERT_EQ(state_->bandTops.size(), 16u);
  EXPECT_EQ(state_->bandHeights[0], 423);
  std::vector<uint8_t> banded = render(400);
  // 6375 lines in bands of 400: 16 bands, each surface 400 lines high
  ASSERT_EQ(state_->bandTops.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(state_->bandTops[i], (LONG)(400 * i));
    EXPECT_EQ(state_->bandHeights[i], 400);
  }
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "SetBandSize"), state_->methods.end());
  EXPECT_EQ(std::find(state_->methods.begin(), state_->methods.end(), "DrvBitBlt"), state_->methods.end());
  ASSERT_EQ(banded.size(), whole.size());
  EXPECT_TRUE(banded == whole);
  // the first bar is drawn in its colour (RGB pixels)
  size_t at = ((size_t)2500 * state_->pageWidth + 1200) * 3;
  EXPECT_EQ(banded[at], 0x2E);
  EXPECT_EQ(banded[at + 1], 0x75);
  EXPECT_EQ(banded[at + 2], 0xB6);
  // and a pixel far from anything stays white
  size_t white = ((size_t)100 * state_->pageWidth + 100) * 3;
  EXPECT_EQ(banded[white], 0xFF);
  // the bands went out in order
  EXPECT_EQ(PlugInPart(PortOutput()), state_->spooled);
  EXPECT_NE(state_->spooled.find("band 6000\n"), std::string::npos);
}

// Each band is made white only where the band before drew, and passes over
// the records that draw elsewhere on the page: bands of the core's largest
// size and bands of 300 lines make up the same page, for lines, text and
// pictures, and on the page after another.
TEST_F(RenderCoreTest, BandsOfEveryKindOfPageMakeUpTheSamePage) {
  const std::vector<std::vector<std::string>> jobs = {
      {"text.emf"}, {"photo.emf"}, {"photo.emf", "text.emf"}, {"text.emf", "shapes.emf"}};
  for (const auto& job : jobs) {
    std::vector<std::vector<uint8_t>> pages;
    std::string name;
    for (const std::string& d : job) {
      pages.push_back(SampleDocument(d));
      name += d + " ";
    }
    SCOPED_TRACE(name);
    auto render = [&](DWORD bandHeight) {
      state_->Reset();
      state_->bandHeight = bandHeight;
      EXPECT_TRUE(Print(Devmode({{"CVSendJobAsBitmap", "VelvetMode24bpp"}}), pages)) << cvx::ddi::LastRenderCoreError();
      return state_->page;  // the last page
    };
    std::vector<uint8_t> whole = render(6375);
    EXPECT_EQ(state_->bandTops.size(), 16u);
    std::vector<uint8_t> banded = render(300);
    EXPECT_EQ(state_->bandTops.size(), 22u);
    ASSERT_EQ(banded.size(), whole.size());
    size_t differ = 0, inked = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      differ += banded[i] != whole[i];
      inked += whole[i] != 0xFF;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(inked, whole.size() / 200);  // the page has ink to compare
  }
}

TEST_F(RenderCoreTest, FailedEnablePdevFailsTheDocumentWithoutOutput) {
  state_->failEnablePdev = true;
  std::vector<uint8_t> dm = Devmode();
  auto dev = Device(dm);
  SetLastError(0);
  EXPECT_FALSE(dev->StartDoc(u"Doomed", u""));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_NE(cvx::ddi::LastRenderCoreError().find("EnablePDEV"), std::string::npos);
  EXPECT_FALSE(dev->StartPage(reinterpret_cast<const DEVMODEW*>(dm.data())));
  dev.reset();
  EXPECT_FALSE(PortWritten());
  EXPECT_EQ(std::find(state_->methods.begin(), state_->methods.end(), "DisablePDEV"), state_->methods.end());
  EXPECT_EQ(state_->destroyed, state_->created);  // the plug-in objects were released

  // the same through the spooler: the application's job is kept, the print
  // processor's document fails with the plug-in's reason
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Doomed", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  StartPage(dc);
  Rectangle(dc, 10, 10, 100, 100);
  EndPage(dc);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  std::u16string printer = kPrinter, data = printer + u", Job " + (char16_t)(u'0' + job);
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), reinterpret_cast<PDEVMODEW>(dm.data()), data.data());
  ASSERT_NE(hs, nullptr);
  SetLastError(0);
  EXPECT_FALSE(GdiStartDocEMF(hs, &di));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_TRUE(GdiDeleteSpoolFileHandle(hs));
  EXPECT_FALSE(PortWritten());
}

TEST_F(RenderCoreTest, PrintingThroughTheSpoolerAndThePrintProcessorsDc) {
  // an application prints, the spooler keeps EMF, the print processor plays
  // it into the printer DC that the render core serves
  std::vector<uint8_t> dm = Devmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, b);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 100, 200, 301, 401);
  TextOutW(dc, 100, 500, u"Hello", 5);
  SelectObject(dc, old);
  DeleteObject(b);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  std::u16string printer = kPrinter, data = printer + u", Job " + (char16_t)(u'0' + job);
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), reinterpret_cast<PDEVMODEW>(dm.data()), data.data());
  ASSERT_NE(hs, nullptr);
  HDC pdc = GdiGetDC(hs);
  ASSERT_NE(pdc, nullptr);
  ASSERT_TRUE(GdiStartDocEMF(hs, &di));
  ASSERT_TRUE(GdiStartPageEMF(hs));
  DWORD type = 0;
  HANDLE page = GdiGetPageHandle(hs, 1, &type);
  RECT all{0, 0, GetDeviceCaps(pdc, HORZRES), GetDeviceCaps(pdc, VERTRES)};
  EXPECT_EQ(all.right, 4950);
  ASSERT_TRUE(GdiPlayPageEMF(hs, page, &all, nullptr, nullptr));
  ASSERT_TRUE(GdiEndPageEMF(hs, 0));
  // a private escape reaches the plug-in's DrvEscape and its answer comes back
  DWORD answer = 0;
  EXPECT_EQ(ExtEscape(pdc, 3880, 0, nullptr, sizeof answer, (LPSTR)&answer), 4);
  EXPECT_EQ(answer, 0x3880u);
  DWORD asked = PASSTHROUGH;
  EXPECT_EQ(ExtEscape(pdc, QUERYESCSUPPORT, sizeof asked, (LPCSTR)&asked, 0, nullptr), 1);
  // escapes the plug-in hands to the core: 3884 is not the core's, bytes
  // passed through go into the job where they come
  EXPECT_EQ(ExtEscape(pdc, 3884, 0, nullptr, 0, nullptr), 0);
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DrvEscape 3884"), state_->methods.end());
  char raw[6] = {4, 0, 'R', 'A', 'W', '\n'};
  EXPECT_EQ(ExtEscape(pdc, PASSTHROUGH, sizeof raw, raw, 0, nullptr), 4);
  ASSERT_TRUE(GdiEndDocEMF(hs));
  ASSERT_TRUE(GdiDeleteSpoolFileHandle(hs));

  const TestRenderCall* box = Find("DrvBitBlt", [](const TestRenderCall& c) { return c.color == 0xFF0000; });
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->rect.left, 100, 1);
  EXPECT_NEAR(box->rect.top, 200, 1);
  EXPECT_NEAR(box->rect.right, 300, 1);
  const TestRenderCall* text = Find("DrvTextOut");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, u"Hello");
  std::string expected = state_->spooled;
  expected.insert(expected.rfind("end\n"), "RAW\n");
  EXPECT_EQ(PlugInPart(PortOutput()), expected);
  EXPECT_NE(state_->spooled.find("doc Report"), std::string::npos);
}

TEST_F(RenderCoreTest, RefusedFillsAreDrawnThroughBlitsWithAComplexClip) {
  state_->failFillPath = true;
  state_->dmsHooks &= ~HOOK_STROKEANDFILLPATH;  // areas come as fills and strokes
  ASSERT_TRUE(Print(Devmode(), {SampleDocument("shapes.emf")})) << cvx::ddi::LastRenderCoreError();
  // the white marker ellipse comes back as a blit clipped to its pixels
  const TestRenderCall* blit = Find("DrvBitBlt", [](const TestRenderCall& c) {
    return c.color == 0xFFFFFF && c.clipComplexity == DC_COMPLEX;
  });
  ASSERT_NE(blit, nullptr);
  EXPECT_GE(blit->clipBounds.left, 3700);
  EXPECT_LE(blit->clipBounds.right, 4300);
}

TEST_F(RenderCoreTest, DescriptionCommandsComeAtTheirPointsOfTheJob) {
  std::vector<uint8_t> dm = Devmode({{"Duplex", "VERTICAL"}}, 2);
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  pub->dmDuplex = DMDUP_VERTICAL;
  pub->dmFields |= DM_DUPLEX;
  ASSERT_TRUE(Print(dm, {SampleDocument("shapes.emf"), SampleDocument("text.emf")})) << cvx::ddi::LastRenderCoreError();
  // the job set-up's callbacks by their order numbers, the job-storage
  // commands (41 to 44) and the resolution's selection command (18) among them
  EXPECT_EQ(state_->callbacks, (std::vector<DWORD>{1, 3, 5, 41, 42, 43, 44, 11, 25, 18, 28, 31, 39, 20}));
  ASSERT_EQ(state_->callbackParams.size(), 14u);
  // the copies callback gets the job's copy count
  EXPECT_EQ(state_->callbackParams[13], (std::vector<DWORD>{2}));
  // paper size: length and width of a letter sheet in master units (1200 per inch)
  EXPECT_EQ(state_->callbackParams[8], (std::vector<DWORD>{13200, 10200}));
  EXPECT_TRUE(state_->callbackParams[0].empty());
  std::string port = PortOutput();
  size_t docLine = port.find('\n') + 1;
  ASSERT_EQ(port.rfind("doc Test document job ", 0), 0u);
  // after what the plug-in writes at the start of the document, before the
  // first page's own line
  std::string setup = kUel +
                      "callback 1\ncallback 3\ncallback 5\ncallback 41\ncallback 42\ncallback 43\ncallback 44\n"
                      "@PJL SET HUEGUARD=AUTOMATIC\n"
                      "@PJL SET TEXTHALFTONE=SMOOTH\n"
                      "@PJL SET TEXTNEUTRALGRAYS=BLACKONLY\n"
                      "@PJL SET TEXTRGBCOLOR=DEFAULT\n"
                      "@PJL SET GRAPHICSHALFTONE=SMOOTH\n"
                      "@PJL SET GRAPHICSNEUTRALGRAYS=BLACKONLY\n"
                      "@PJL SET GRAPHICSRGBCOLOR=DEFAULT\n"
                      "@PJL SET PHOTOHALFTONE=SMOOTH\n"
                      "@PJL SET PHOTONEUTRALGRAYS=BLACKONLY\n"
                      "@PJL SET PHOTORGBCOLOR=DEFAULT\n"
                      "@PJL SET EDGECONTROL=OFF\n"
                      "@PJL SET COLORMANAGEMENT=APPLICATIONMANAGED\n"
                      "callback 11\ncallback 25\ncallback 18\ncallback 28\ncallback 31\ncallback 39\n"
                      "@PJL SET COLORSPACE=SRGB\n@PJL SET CMYKINKS=CMYK\n@PJL SET RGBCOLOR=DEFAULT\ncallback 20\n"
                      "@PJL SET DUPLEX=ON\n@PJL SET BINDING=LONGEDGE\n"
                      "@PJL SET RENDERMODE=COLOR\n@PJL SET MEDIATYPE=PLAIN\n@PJL SET MEDIASOURCE=AUTO\n"
                      "@PJL SET OUTBIN=AUTO\n"
                      // the image options the printer applies itself, at their defaults
                      "@PJL SET ECONOMODE=OFF\n"
                      // the custom print-quality options, at their defaults
                      "@PJL SET MAXDETAIL=OFF\n@PJL SET MOREPASSES=OFF\n@PJL SET PHOTORES=OFF\n"
                      // the print modes, at their defaults
                      "@PJL SET GLOSSENHANCER=OFF\n@PJL SET TURBOMODE=ON\n@PJL SET PHOTOPAPER=CHROMALAYER\n"
                      "@PJL SET QUIETMODE=OFF\n@PJL SET TRANSPARENCYINTERLEAVE=OFF\n"
                      "@PJL SET DRYTIME=0\n@PJL SET INKVOLUME=NORMAL\n@PJL SET OVERSPRAY=NORMAL\n"
                      "@PJL SET CONTRAST=AUTO\n@PJL SET SHARPNESS=AUTO\n"
                      "@PJL SET IMAGESMOOTHING=AUTO\n@PJL SET SHADOWDETAIL=AUTO\n@PJL SET EDGEBOOST=OFF\n"
                      "@PJL SET REDEYEREMOVAL=OFF\n@PJL SET PHOTOENHANCE=OFF\n@PJL SET PHOTOREPAIR=OFF\n"
                      "@PJL SET SMOOTHING=OFF\n@PJL SET RET=MEDIUM\n@PJL SET MET=ON\n"
                      "@PJL SET NEUTRALGRAYS=BLACKONLY\n@PJL ENTER LANGUAGE=PCL3GUI\npage\n";
  EXPECT_EQ(port.substr(docLine, setup.size()), setup);
  // once per job: the second page starts with its own line only
  EXPECT_EQ(std::count(state_->callbacks.begin(), state_->callbacks.end(), 1u), 1);
  EXPECT_NE(port.find("send\npage\n"), std::string::npos);
  // the job's end follows the plug-in's own last line
  EXPECT_EQ(port.substr(port.size() - 4 - kJobEnd.size()), "end\n" + kJobEnd);
}

// The plug-in's document starts with the first page, so that what a print
// processor sends between opening the document and its first page (the
// escape saying what the pass is for, a new DEVMODE) is known to the plug-in
// when its document starts; a document without pages still starts and ends
// on it, and one abandoned before its first page never reaches it.
TEST_F(RenderCoreTest, ThePlugInsDocumentStartsWithTheFirstPage) {
  std::vector<uint8_t> dm = Devmode(), a4 = Devmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(a4.data());
  pub->dmPaperSize = DMPAPER_A4;
  pub->dmFields |= DM_PAPERSIZE;
  const DWORD kPass = 7777;
  struct Case {
    const char* name;
    int pages;
    bool reset, abort;
    std::vector<std::string> want;  // from the escape on
  } cases[] = {
      {"pages", 1, false, false, {"DrvEscape 7777", "DrvStartDoc", "DrvStartPage", "DrvSendPage", "DrvEndDoc"}},
      {"new DEVMODE before the first page",
       1,
       true,
       false,
       {"DrvEscape 7777", "DevMode 2", "EnablePDEV", "ResetPDEV", "DisablePDEV", "DriverDMS", "DrvStartDoc", "DrvStartPage",
        "DrvSendPage", "DrvEndDoc"}},
      {"no pages", 0, false, false, {"DrvEscape 7777", "DrvStartDoc", "DrvEndDoc"}},
      {"abandoned before its first page", 0, false, true, {"DrvEscape 7777"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->methods.clear();
    {
      auto dev = Device(dm);
      ASSERT_TRUE(dev->StartDoc(u"Order", u""));
      dev->Escape((int)kPass, &kPass, sizeof kPass, nullptr, 0);
      if (c.reset) { ASSERT_TRUE(dev->ResetDC(pub)); }
      for (int i = 0; i < c.pages; ++i) {
        ASSERT_TRUE(dev->StartPage(reinterpret_cast<DEVMODEW*>(c.reset ? a4.data() : dm.data())));
        ASSERT_TRUE(dev->EndPage(SampleDocument("shapes.emf"), {}));
      }
      if (c.abort) dev->AbortDoc();
      else ASSERT_TRUE(dev->EndDoc());
    }
    auto seq = Sequence(*state_);
    auto esc = std::find(seq.begin(), seq.end(), "DrvEscape 7777");
    ASSERT_NE(esc, seq.end());
    // (the device goes at the end)
    std::vector<std::string> got(esc, seq.end());
    while (!got.empty() && (got.back() == "DisablePDEV" || got.back() == "DisableDriver")) got.pop_back();
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(RenderCoreTest, NewDevmodeInTheDocumentResetsTheDevice) {
  std::vector<uint8_t> dm = Devmode(), a4 = Devmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(a4.data());
  pub->dmPaperSize = DMPAPER_A4;
  pub->dmFields |= DM_PAPERSIZE;
  auto dev = Device(dm);
  ASSERT_TRUE(dev->StartDoc(u"Two sizes", u""));
  ASSERT_TRUE(dev->StartPage(reinterpret_cast<DEVMODEW*>(dm.data())));
  ASSERT_TRUE(dev->EndPage(SampleDocument("shapes.emf"), {}));
  cvx::gdi::PrinterMetrics m = dev->Metrics(pub);
  EXPECT_EQ(m.physWidth, 4961);  // 210 mm at 600 dpi
  ASSERT_TRUE(dev->ResetDC(pub));
  EXPECT_EQ(state_->settings["PaperSize"], "A4");
  ASSERT_TRUE(dev->StartPage(pub));
  ASSERT_TRUE(dev->EndPage(SampleDocument("text.emf"), {}));
  ASSERT_TRUE(dev->EndDoc());
  dev.reset();
  auto seq = Sequence(*state_);
  auto reset = std::find(seq.begin(), seq.end(), "ResetPDEV");
  ASSERT_NE(reset, seq.end());
  // the new device is enabled before the reset; the old one goes after it,
  // then the new one gets its surface and starts the document again
  EXPECT_EQ(*(reset - 1), "EnablePDEV");
  EXPECT_EQ(std::vector<std::string>(reset + 1, std::min(reset + 4, seq.end())),
            (std::vector<std::string>{"DisablePDEV", "DriverDMS", "DrvStartDoc"}));
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "EnablePDEV"), 2);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "DisablePDEV"), 2);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "DrvStartDoc"), 2);
  // the sheet after the reset reaches the same job
  std::string port = PlugInPart(PortOutput());
  EXPECT_EQ(port, state_->spooled);
  size_t first = port.find("doc Two sizes job "), second = port.find("doc Two sizes job ", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(port.substr(first, port.find('\n', first) - first), port.substr(second, port.find('\n', second) - second));
  EXPECT_NE(port.find("text ", second), std::string::npos);
}

// The queue's print processor plays an application's job into the printer
// DC: the plug-in prints that job, and a sheet with another DEVMODE resets
// the device between the sheets.
// The sample printer's queue gets the test print processor with these
// parameters; its log is at `*log`.
void UseTestProcessor(const std::u16string& parameters, std::string* log) {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  std::string procDir = cvx::base::NativePath(dir);
  fs::create_directories(procDir);
  fs::copy_file(cvxtest::BuildLibDir() + "/cvxtest_printproc.so", procDir + "/testproc.so");
  *log = procDir + "/cvxtest_printproc.log";
  std::u16string name = kPrinter;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string proc = u"testproc", params = parameters;
  info->pPrintProcessor = proc.data();
  info->pParameters = params.data();
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  ClosePrinter(h);
}

TEST_F(RenderCoreTest, DespooledJobIsTheJobThePlugInPrints) {
  std::string logFile;
  UseTestProcessor(u"PLAY=1;", &logFile);
  if (IsSkipped() || HasFatalFailure()) return;
  DWORD needed = 0;
  std::vector<uint8_t> dm = Devmode(), a4 = Devmode();
  auto* a4pub = reinterpret_cast<DEVMODEW*>(a4.data());
  a4pub->dmPaperSize = DMPAPER_A4;
  a4pub->dmFields |= DM_PAPERSIZE;
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 200, 301, 401);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_NE(ResetDCW(dc, a4pub), nullptr);
  ASSERT_GT(StartPage(dc), 0);
  TextOutW(dc, 100, 500, u"Hello", 5);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  cvx::spooler::WaitForJobThreads();

  std::string log = ReadFile(logFile);
  EXPECT_NE(log.find("played 1\nreset 2\nplayed 2\nclose\n"), std::string::npos) << log;
  // DrvStartDoc got the submitted job's id, on each device of the job
  std::string port = PortOutput();
  std::string line = "doc Report job " + std::to_string(job) + "\n";
  EXPECT_EQ(state_->spooled.find(line), 0u) << state_->spooled;
  EXPECT_NE(state_->spooled.find(line, 1), std::string::npos);
  EXPECT_EQ(PlugInPart(port), state_->spooled);
  EXPECT_EQ(state_->settings["PaperSize"], "A4");
  // one job per print: the application's, EMF, printed
  std::u16string name = kPrinter;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD count = 0;
  EnumJobsW(h, 0, 100, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> jobs(needed);
  ASSERT_TRUE(EnumJobsW(h, 0, 100, 2, jobs.data(), needed, &needed, &count));
  ClosePrinter(h);
  ASSERT_EQ(count, 1u);
  auto* info = reinterpret_cast<JOB_INFO_2W*>(jobs.data());
  EXPECT_EQ(info->JobId, (DWORD)job);
  EXPECT_EQ(std::u16string(info->pDatatype), u"NT EMF 1.008");
  EXPECT_EQ(info->Status, DWORD(JOB_STATUS_PRINTED));
}

void RenderCoreTest::StartHeldJob(const char16_t* document, HeldJob* held) {
  UseTestProcessor(u"PLAY=1;HOLD=1;", &held->logFile);
  if (IsSkipped() || HasFatalFailure()) return;
  held->step = CreateEventW(nullptr, FALSE, FALSE, u"cvxtest-printproc-step");
  held->go = CreateEventW(nullptr, FALSE, FALSE, u"cvxtest-printproc-go");
  std::vector<uint8_t> dm = Devmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), document, nullptr, nullptr, 0};
  held->job = StartDocW(dc, &di);
  ASSERT_GT(held->job, 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 200, 301, 401);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // the first sheet is out
  ASSERT_EQ(WaitForSingleObject(held->step, 10000), WAIT_OBJECT_0);
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &held->printer, &all));
}

TEST_F(RenderCoreTest, CancelledDespooledJobLeavesNothingAtThePort) {
  HeldJob held;
  StartHeldJob(u"Stopped", &held);
  if (IsSkipped() || HasFatalFailure()) return;
  HANDLE h = held.printer, go = held.go;
  int job = held.job;
  const std::string& logFile = held.logFile;
  // cancelled from this thread
  ASSERT_TRUE(SetJobW(h, (DWORD)job, 0, nullptr, JOB_CONTROL_CANCEL));
  SetEvent(go);
  cvx::spooler::WaitForJobThreads();
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(h, (DWORD)job, 1, nullptr, 0, &needed)) << "a cancelled job is gone";
  std::string log = ReadFile(logFile);
  // the DC refused the next page: cancelled by the controlling thread
  EXPECT_NE(log.find("played 1\ncontrol 3\ncancelled 63\nclose\n"), std::string::npos) << log;
  EXPECT_EQ(std::count(state_->methods.begin(), state_->methods.end(), "DrvEndDoc(abort)"), 1);
  EXPECT_FALSE(PortWritten());
}

TEST_F(RenderCoreTest, PausedDespooledJobWaitsBeforeTheNextSheetUntilResumed) {
  HeldJob held;
  StartHeldJob(u"Held", &held);
  if (IsSkipped() || HasFatalFailure()) return;
  HANDLE h = held.printer, step = held.step, go = held.go;
  int job = held.job;
  const std::string& logFile = held.logFile;
  // paused from this thread
  ASSERT_TRUE(SetJobW(h, (DWORD)job, 0, nullptr, JOB_CONTROL_PAUSE));
  SetEvent(go);
  ASSERT_EQ(WaitForSingleObject(step, 10000), WAIT_OBJECT_0);  // waiting in its pause
  std::string log = ReadFile(logFile);
  EXPECT_NE(log.find("played 1\ncontrol 1\npaused\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("played 2"), std::string::npos) << log;
  EXPECT_EQ(std::count(state_->methods.begin(), state_->methods.end(), "DrvStartPage"), 1);
  ASSERT_TRUE(SetJobW(h, (DWORD)job, 0, nullptr, JOB_CONTROL_RESUME));
  cvx::spooler::WaitForJobThreads();
  log = ReadFile(logFile);
  EXPECT_NE(log.find("paused\ncontrol 2\nplayed 2\nclose\n"), std::string::npos) << log;
  EXPECT_EQ(std::count(state_->methods.begin(), state_->methods.end(), "DrvStartPage"), 2);
  EXPECT_EQ(PlugInPart(PortOutput()), state_->spooled);
}

TEST_F(RenderCoreTest, ThePlugInsDevmodePartIsMergedOrConverted) {
  // the plug-in's part after the core's: size, signature, version, a value
  struct Case {
    DWORD signature, version;
    const char* method;
    DWORD value;
    bool corePart = true;
  } cases[] = {{0x52545354, 0x00010002, "DevMode 4", 42},   // same version: merged
               {0x52545354, 0x00010001, "DevMode 3", 42},   // older version: converted
               {0x12345678, 0x00010002, nullptr, 7},         // not the plug-in's: its defaults
               {0x52545354, 0x00010002, nullptr, 7, false}}; // no core part before it: not taken
  for (auto& k : cases) {
    state_->Reset();
    std::vector<uint8_t> dm = Devmode();
    if (!k.corePart) {
      dm.resize(reinterpret_cast<DEVMODEW*>(dm.data())->dmSize);
      reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = 0;
    }
    DWORD part[8] = {32, k.signature, k.version, 42, 0, 0, 0, 0};
    dm.insert(dm.end(), (uint8_t*)part, (uint8_t*)part + 32);
    reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra += 32;
    ASSERT_TRUE(Print(dm, {SampleDocument("text.emf")}));
    EXPECT_EQ(state_->devmodeValue, k.value) << std::hex << k.signature << " " << k.version;
    bool merged = std::find(state_->methods.begin(), state_->methods.end(), "DevMode 4") != state_->methods.end();
    bool converted = std::find(state_->methods.begin(), state_->methods.end(), "DevMode 3") != state_->methods.end();
    EXPECT_EQ(merged, k.method && std::string(k.method) == "DevMode 4");
    EXPECT_EQ(converted, k.method && std::string(k.method) == "DevMode 3");
  }
  // the helper's answers for a feature the printer lacks and a short buffer
  EXPECT_EQ(state_->unknownFeature, E_INVALIDARG);
  EXPECT_EQ(state_->smallBuffer, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(state_->smallBufferNeed, 7u);  // "LETTER" and its terminator
}

TEST_F(RenderCoreTest, EscapesOnAnApplicationsDcAreAnsweredByThePlugInAndTheCore) {
  std::vector<uint8_t> dm = Devmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Asked", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  // the plug-in's start-of-document record
  std::vector<uint8_t> record(1676, 0);
  EXPECT_EQ(ExtEscape(dc, 3900, 0, nullptr, (int)record.size(), (LPSTR)record.data()), 1);
  DWORD mark;
  memcpy(&mark, record.data(), 4);
  EXPECT_EQ(mark, 0x3900u);
  auto enabled = [&] { return std::count(state_->methods.begin(), state_->methods.end(), "EnablePDEV"); };
  auto before = enabled();
  DWORD asked = 3902;
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, (LPCSTR)&asked, 0, nullptr), 1);
  EXPECT_NE(std::find(state_->methods.begin(), state_->methods.end(), "DrvEscape 3900"), state_->methods.end());
  EXPECT_EQ(enabled(), before) << "the DC keeps its device";
  AbortDoc(dc);

  // the paper the device took: a custom size in the printer's range is taken
  // as such; one outside it is not
  struct Case {
    short paper, width, length;
    DWORD answer;
  } cases[] = {{DMPAPER_LETTER, 0, 0, DMPAPER_LETTER},
               {DMPAPER_USER, 1500, 2000, DMPAPER_USER},
               {DMPAPER_USER, 100, 2000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper * 10000 + c.width);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmPaperSize = c.paper;
    pub->dmPaperWidth = c.width;
    pub->dmPaperLength = c.length;
    pub->dmFields |= DM_PAPERSIZE;
    if (c.width) pub->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    ASSERT_NE(ResetDCW(dc, pub), nullptr);
    DWORD answer = 0xFFFFFFFF;
    EXPECT_EQ(ExtEscape(dc, 3902, 0, nullptr, sizeof answer, (LPSTR)&answer), 1);
    EXPECT_EQ(answer, c.answer);
  }
  DeleteDC(dc);
}

TEST_F(RenderCoreTest, EscapesOfAPageReachThePlugInOnceInBitmapMode) {
  state_->bandHeight = 500;
  std::vector<uint8_t> dm = Devmode({{"CVSendJobAsBitmap", "VelvetMode24bpp"}});
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Banded", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 200, 200);
  EXPECT_EQ(ExtEscape(dc, 3884, 0, nullptr, 0, nullptr), 1);
  Rectangle(dc, 300, 300, 400, 400);
  EXPECT_EQ(ExtEscape(dc, 3885, 0, nullptr, 0, nullptr), 1);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  state_->methods.clear();

  std::u16string printer = kPrinter, data = printer + u", Job " + (char16_t)(u'0' + job);
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), reinterpret_cast<PDEVMODEW>(dm.data()), data.data());
  ASSERT_NE(hs, nullptr);
  HDC pdc = GdiGetDC(hs);
  ASSERT_NE(pdc, nullptr);
  ASSERT_TRUE(GdiStartDocEMF(hs, &di));
  ASSERT_TRUE(GdiStartPageEMF(hs));
  DWORD type = 0;
  RECT all{0, 0, GetDeviceCaps(pdc, HORZRES), GetDeviceCaps(pdc, VERTRES)};
  ASSERT_TRUE(GdiPlayPageEMF(hs, GdiGetPageHandle(hs, 1, &type), &all, nullptr, nullptr));
  ASSERT_TRUE(GdiEndPageEMF(hs, 0));
  ASSERT_TRUE(GdiEndDocEMF(hs));
  ASSERT_TRUE(GdiDeleteSpoolFileHandle(hs));
  // once each, in their order, while the first band is drawn
  auto& m = state_->methods;
  auto start = std::find(m.begin(), m.end(), "DrvStartBanding");
  auto first = std::find(m.begin(), m.end(), "DrvEscape 3884");
  auto second = std::find(m.begin(), m.end(), "DrvEscape 3885");
  auto band = std::find(m.begin(), m.end(), "DrvNextBand");
  EXPECT_TRUE(start < first && first < second && second < band);
  EXPECT_EQ(std::count(m.begin(), m.end(), "DrvEscape 3884"), 1);
  EXPECT_GT(std::count(m.begin(), m.end(), "DrvNextBand"), 1);
}

// Sheets with other settings in the middle of a document, as the print
// processor resets its DC for them: the job's set-up goes out once, the
// document's set-up again at the first page after each reset (on the back
// of a duplexed sheet only its commands that eject no sheet), the page's
// commands around every page and the document's finish once.
TEST_F(RenderCoreTest, DocumentSetUpFollowsEachResetBetweenSheets) {
  std::string logFile;
  UseTestProcessor(u"PLAY=1;", &logFile);
  if (IsSkipped() || HasFatalFailure()) return;
  // the document's set-up: a literal line and a callback marked as ejecting no sheet
  AppendToDescription(
      "*Command: CmdStartDoc { *Order: DOC_SETUP.1 *Cmd: \"@DOC<0A>\" }\n"
      "*Command: CmdDocMark { *Order: DOC_SETUP.2 *CallbackID: 77 *NoPageEject?: TRUE }\n"
      "*Command: CmdStartPage { *Order: PAGE_SETUP.1 *Cmd: \"@PAGE<0A>\" }\n"
      "*Command: CmdEndPage { *Order: PAGE_FINISH.1 *Cmd: \"@EJECT<0A>\" }\n"
      "*Command: CmdEndDoc { *Order: DOC_FINISH.1 *Cmd: \"@ENDDOC<0A>\" }\n");
  if (HasFatalFailure()) return;
  struct Sheet {
    short paper, duplex;
  } sheets[] = {{DMPAPER_LETTER, DMDUP_SIMPLEX},
                {DMPAPER_A4, DMDUP_SIMPLEX},      // reset: a front side
                {DMPAPER_A4, DMDUP_VERTICAL},     // reset: page 3 is a front side
                {DMPAPER_LETTER, DMDUP_VERTICAL}};  // reset: page 4 is a back side
  std::vector<std::vector<uint8_t>> dms;
  for (const Sheet& sheet : sheets) {
    dms.push_back(Devmode());
    auto* pub = reinterpret_cast<DEVMODEW*>(dms.back().data());
    pub->dmPaperSize = sheet.paper;
    pub->dmDuplex = sheet.duplex;
    pub->dmFields |= DM_PAPERSIZE | DM_DUPLEX;
  }
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dms[0].data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Sheets", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  for (size_t i = 0; i < dms.size(); ++i) {
    if (i) {
      ASSERT_NE(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(dms[i].data())), nullptr);
    }
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 200, 301, 401);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  cvx::spooler::WaitForJobThreads();

  std::string log = ReadFile(logFile);
  EXPECT_NE(log.find("played 1\nreset 2\nplayed 2\nreset 3\nplayed 3\nreset 4\nplayed 4\n"), std::string::npos) << log;
  std::string marks;
  std::istringstream lines(PlugInPart(PortOutput()));
  for (std::string line; std::getline(lines, line);)
    for (const char* mark : {"callback 1", "@DOC", "callback 77", "@PAGE", "page", "@EJECT", "@ENDDOC"})
      if (line == mark) marks += line + "|";
  EXPECT_EQ(marks,
            "callback 1|@DOC|callback 77|@PAGE|page|@EJECT|"  // the job's and the document's set-up
            "@DOC|callback 77|@PAGE|page|@EJECT|"             // after the reset to A4
            "@DOC|callback 77|@PAGE|page|@EJECT|"             // duplex from page 3, its front
            "callback 77|@PAGE|page|@EJECT|"                  // page 4 on the back of the same sheet
            "@ENDDOC|");
}

// A reset to the DEVMODE the device already has. Before the document
// reaches the device nothing changes; within the document the device is
// made again and the document started on it, as after every reset (a print
// processor tells the plug-in between two passes that the next one prints,
// and the pass begins with the reset), while the printer gets no document
// set-up again, its settings being the same.
TEST_F(RenderCoreTest, TheSameDevmodeWithinTheDocumentStartsTheDocumentAgainOnANewDevice) {
  AppendToDescription("*Command: CmdStartDoc { *Order: DOC_SETUP.1 *Cmd: \"@DOC<0A>\" }\n");
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> dm = Devmode();
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  struct Case {
    const char* name;
    bool betweenPages;
    long resets, documentStarts;
  } cases[] = {
      {"before the first page", false, 0, 1},
      {"between the pages", true, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->methods.clear();
    fs::remove(cvx::base::NativePath(kPort));
    {
      auto dev = Device(dm);
      ASSERT_TRUE(dev->StartDoc(u"Same settings", u""));
      for (int page = 0; page < 2; ++page) {
        if (page == (c.betweenPages ? 1 : 0)) {
          ASSERT_TRUE(dev->ResetDC(pub));
        }
        ASSERT_TRUE(dev->StartPage(pub));
        ASSERT_TRUE(dev->EndPage(SampleDocument("shapes.emf"), {}));
      }
      ASSERT_TRUE(dev->EndDoc());
    }
    const auto seq = Sequence(*state_);
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "ResetPDEV"), c.resets);
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "DrvStartDoc"), c.documentStarts);
    std::string marks;
    std::istringstream lines(PlugInPart(PortOutput()));
    for (std::string line; std::getline(lines, line);)
      if (line == "@DOC" || line == "page") marks += line + "|";
    EXPECT_EQ(marks, "@DOC|page|page|");
  }
}

TEST_F(RenderCoreTest, PrinterPropertiesAreWhatTheDriverSettingsAnswer) {
  ASSERT_TRUE(Print(Devmode(), {SampleDocument("text.emf")}));
  EXPECT_EQ(state_->settings["DuplexUnit"], "INSTALLED");  // the model's default
  std::string retention = state_->settings["JobRetention"];
  std::u16string name = kPrinter;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(h, {{"DuplexUnit", "NOTINSTALLED"}}), (DWORD)ERROR_SUCCESS);
  ClosePrinter(h);
  state_->Reset();
  ASSERT_TRUE(Print(Devmode(), {SampleDocument("text.emf")}));
  EXPECT_EQ(state_->settings["DuplexUnit"], "NOTINSTALLED");
  // also while the plug-in makes its DEVMODE part, before the device is set up
  EXPECT_EQ(state_->settings["DevMode DuplexUnit"], "NOTINSTALLED");
  EXPECT_EQ(state_->settings["JobRetention"], retention) << "the features not saved keep theirs";
}

TEST_F(RenderCoreTest, APlugInThatDoesNotJournalPrintsTheApplicationsPagesAsARawJob) {
  state_->dontJournal = true;
  std::vector<uint8_t> dm = Devmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Direct", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 200, 301, 401);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(state_->spooled.find("doc Direct job " + std::to_string(job) + "\n"), 0u);
  EXPECT_NE(Find("DrvBitBlt"), nullptr);
  EXPECT_EQ(PlugInPart(PortOutput()), state_->spooled);
  std::u16string name = kPrinter;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD needed = 0;
  GetJobW(h, (DWORD)job, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetJobW(h, (DWORD)job, 2, buf.data(), needed, &needed));
  ClosePrinter(h);
  EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_2W*>(buf.data())->pDatatype), u"RAW");
  // the next document of the DC is journaled again when the plug-in asks so
  state_->dontJournal = false;
  DeleteDC(dc);
}

TEST_F(RenderCoreTest, CancelledDcRefusesItsFollowingCalls) {
  std::vector<uint8_t> dm = Devmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Cancelled", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_TRUE(CancelDC(dc));
  SetLastError(0);
  EXPECT_FALSE(Rectangle(dc, 10, 10, 100, 100));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
  EXPECT_FALSE(TextOutA(dc, 10, 10, "x", 1));
  EXPECT_LE(EndPage(dc), 0);
  EXPECT_LE(EndDoc(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(RenderCoreTest, PrintersWithoutARenderPlugInKeepTheRecordingDevice) {
  std::u16string empty;
  EXPECT_TRUE(cvx::ddi::RenderPluginOf(u"No Such Printer").empty());
  auto dev = cvx::gdi::MakePrinterDevice(u"No Such Printer", nullptr);
  EXPECT_NE(dynamic_cast<cvx::gdi::RecordingDevice*>(dev.get()), nullptr);
}

}  // namespace
