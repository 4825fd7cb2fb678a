// The services page on the installed sample printer whose queue goes to the
// simulated printer's raw port: the maintenance wizards driven as a person
// would, and what reached the printer read back byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <filesystem>
#include <functional>

#include "platform/testing.h"
#include "platform/windows.h"
#include "platform/device/deviceoids.h"
#include "services/services.h"
#include "platform/unidrv/testplugin/testui.h"
#include "testsupport/document_sheet.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// One PML frame as the printer reads it: ESC "&b<n>W", "PML " and the
// request of n - 4 bytes.
std::string Frame(const std::string& request) {
  return "\x1b&b" + std::to_string(request.size() + 4) + "WPML " + request;
}

// The sample printer with the UI core and, in the UI plug-in's place, the
// recording plug-in: inside its document sheet the services DLL of the
// driver directory is bound as the plug-in binds it (CCVComponentModule,
// ServicesInit) and its page shown in a sheet of its own.
class ServicesTest : public cvxtest::SamplePrinterTest {
 protected:
  std::vector<std::string> PackageModules() override {
    std::string lib = cvxtest::BuildLibDir();
    std::string dir = root_ + "/modules";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(lib + "/unidrv_testui.so", dir + "/cvxui.so");
    std::vector<std::string> modules = {dir + "/cvxui.so"};
    for (const char* m : {"unidrvui", "cvxsvc", "cvxrender", "cvxstrings", "cvxuires"})
      modules.push_back(lib + "/" + m + ".so");
    return modules;
  }
  void SetUp() override {
    ASSERT_TRUE(device_.Start("model = CVX Office 7000\n"));
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    // The queue goes to the simulated printer's raw port.
    std::u16string port = device_.RawPortName();
    DWORD need = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), need, &need));
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    p2->pPortName = port.data();
    p2->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
    cvxtest::PointPortAt(port, device_.port());
    GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> driver(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, driver.data(), need, &need));
    std::u16string config = reinterpret_cast<DRIVER_INFO_3W*>(driver.data())->pConfigFile;
    driverDir_ = config.substr(0, config.find_last_of(u'\\'));
    core_ = LoadLibraryW(config.c_str());
    ASSERT_NE(core_, nullptr);
    plugin_ = LoadLibraryW((driverDir_ + u"\\cvxui.dll").c_str());
    ASSERT_NE(plugin_, nullptr);
    state_ = reinterpret_cast<PFN_TestUi_State>(GetProcAddress(plugin_, "TestUi_State"))();
    state_->Reset();
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::TakeMessageBoxes();
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (plugin_) FreeLibrary(plugin_);
    if (core_) FreeLibrary(core_);
    SamplePrinterTest::TearDown();
  }

  // Shows the services page and runs `onPage` on it; then the sheet is
  // cancelled. The dialogs the page opens meanwhile get a click on the
  // buttons `steps` names, one each, in order.
  void OnServicesPage(const std::function<void(HWND page)>& onPage, const std::vector<int>& steps = {},
                      const std::function<void(CCVDeviceServicesPage*)>& onObject = nullptr) {
    bool shown = false;
    cvxtest::InDocumentSheet(core_, printer_, name_, state_, [&](OEMCUIPPARAM* p) {
      CCVComponentModule binding(name_.c_str(), "cvxsvc");
      using Init = BOOL(WINAPI*)(CCVComponentModule*, OEMUIPSPARAM*, OEMCUIPPARAM*, IPrintOemDriverUI*, HINSTANCE*,
                                 DLGPROC*, LPARAM*, LPCWSTR*);
      using DeInit = BOOL(WINAPI*)(LPARAM);
      // The page object itself is made by this program's own copy of the
      // library, whose registry its methods then use.
      Init init = onObject ? ::ServicesInit : reinterpret_cast<Init>(binding.PGetProcAddress("ServicesInit"));
      DeInit deinit = onObject ? ::ServicesDeInit : reinterpret_cast<DeInit>(binding.PGetProcAddress("ServicesDeInit"));
      ASSERT_NE(init, nullptr);
      ASSERT_NE(deinit, nullptr);
      OEMUIPSPARAM params = Params(p);
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      page.dwFlags = PSP_USETITLE;
      page.pszTitle = u"Services";
      LPCWSTR pszTemplate = nullptr;
      ASSERT_TRUE(init(&binding, &params, p, state_->driverUi, &page.hInstance, &page.pfnDlgProc, &page.lParam,
                       &pszTemplate));
      page.pszTemplate = MAKEINTRESOURCEW(206);
      if (onObject) {
        onObject(reinterpret_cast<CCVDeviceServicesPage*>(page.lParam));
        EXPECT_TRUE(deinit(page.lParam));
        shown = true;
        return;
      }
      cvx::testing::PushModalScript([&](HWND sheet) {
        HWND hwndPage = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        shown = hwndPage != nullptr;
        if (hwndPage) onPage(hwndPage);
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      });
      for (int button : steps) Click(button);
      PROPSHEETHEADERW header{};
      header.dwSize = sizeof header;
      header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
      header.pszCaption = u"Services";
      header.nPages = 1;
      header.ppsp = &page;
      PropertySheetW(&header);
      EXPECT_TRUE(deinit(page.lParam));
    });
    ASSERT_TRUE(shown) << "the services page was not shown";
  }

  // The page parameters a sheet hands the plug-in.
  OEMUIPSPARAM Params(OEMCUIPPARAM* p) {
    OEMUIPSPARAM params{};
    params.cbSize = sizeof params;
    params.poemuiobj = p->poemuiobj;
    params.hPrinter = p->hPrinter;
    params.pPrinterName = name_.data();
    return params;
  }

  // A step dialog: checks its id's controls are there, then clicks.
  static void Click(int button) {
    cvx::testing::PushModalScript([button](HWND dialog) {
      EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, button, u"")) << button;
    });
  }

  // The stream `id` of the installed command-stream module.
  std::string Stream(int id) {
    std::u16string path = DriverDir() + u"\\cvxrender.dll";
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return {};
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(275));
    std::string s;
    if (r != nullptr) {
      const char* p = static_cast<const char*>(LockResource(LoadResource(h, r)));
      s.assign(p, SizeofResource(h, r));
    }
    FreeLibrary(h);
    return s;
  }
  std::u16string DriverDir() { return driverDir_; }
  // The names of the printer's jobs, oldest first.
  std::vector<std::u16string> JobNames() {
    DWORD need = 0, count = 0;
    EnumJobsW(printer_, 0, 100, 1, nullptr, 0, &need, &count);
    std::vector<BYTE> b(need ? need : 1);
    std::vector<std::u16string> names;
    if (!EnumJobsW(printer_, 0, 100, 1, b.data(), need, &need, &count)) return names;
    auto* jobs = reinterpret_cast<JOB_INFO_1W*>(b.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(jobs[i].pDocument ? jobs[i].pDocument : u"");
    return names;
  }

  cvxtest::SimulatedPrinter device_;
  std::u16string name_ = cvxtest::kSamplePrinter;
  std::u16string driverDir_;
  HANDLE printer_ = nullptr;
  HMODULE core_ = nullptr;
  HMODULE plugin_ = nullptr;
  TestUiState* state_ = nullptr;
};

// A command stream of the module goes out as one RAW job holding exactly
// its bytes, named by the job-name string; a stream the module lacks sends
// nothing.
TEST_F(ServicesTest, CommandStreamsReachThePrinterUnchanged) {
  OnServicesPage(nullptr, {}, [&](CCVDeviceServicesPage* page) {
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->BSendCommandStream(421, 61));
    EXPECT_TRUE(page->BSendCommandStream(420, 61));
    EXPECT_FALSE(page->BSendCommandStream(999, 61));
    EXPECT_TRUE(page->BSendCommandStream(17, 227));
  });
  std::vector<std::string> jobs = device_.WaitForRawJobs(3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], Stream(421));
  EXPECT_EQ(jobs[1], Stream(420));
  EXPECT_EQ(jobs[2], Stream(17));
  // Cleaning level 1 sets the service routine 1.4.1.5.1.1 to the
  // enumeration 300; the configuration page sets 1.1.5.2 to 1000.
  EXPECT_NE(jobs[0].find(Frame(Bytes({4, 0, 6, 1, 4, 1, 5, 1, 1, 4, 2, 0x01, 0x2C}))), std::string::npos);
  EXPECT_NE(jobs[2].find(Frame(Bytes({4, 0, 4, 1, 1, 5, 2, 8, 2, 0x03, 0xE8}))), std::string::npos);
  EXPECT_EQ(JobNames(), (std::vector<std::u16string>{u"Clean Printheads", u"Clean Printheads",
                                                     u"Print Configuration Page"}));
}

// The four-set alignment dialog with A3, B7, C2 and D11 picked, then the
// choices sent: four signed-integer set requests in one RAW job.
TEST_F(ServicesTest, AlignmentChoicesGoOutAsPmlSetRequests) {
  OnServicesPage(nullptr, {}, [&](CCVDeviceServicesPage* page) {
    ASSERT_NE(page, nullptr);
    // A1 is 244 (left to right), B1 265, C1 276 and D1 287 (right to left ids).
    cvx::testing::PushModalScript([](HWND dialog) {
      // Continue before every set has a choice only warns.
      EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, 200, u""));
      for (int id : {246, 259, 275, 277}) EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, id, u"")) << id;
      EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, 200, u""));
    });
    page->m_iCurrentStep = 228;
    EXPECT_EQ(page->IRunStepDialog(nullptr, 228, StepDlgProc2), 200);
    EXPECT_EQ(page->m_aiAlign[0], -36);
    EXPECT_EQ(page->m_aiAlign[1], -12);
    EXPECT_EQ(page->m_aiAlign[2], 48);
    EXPECT_EQ(page->m_aiAlign[3], -30);
    EXPECT_TRUE(page->BSelections());
  });
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Select a pattern in each of the four sets before you continue.");
  std::vector<std::string> jobs = device_.WaitForRawJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  // A = 3 * 12 - 72 = -36 (DC) to 1.4.1.5.3.2.5, B = -12 (F4) to .2.6,
  // C = 48 (30) to .1.7, D = -30 (E2) to .2.7.
  const std::string expected = Frame(Bytes({4, 0, 7, 1, 4, 1, 5, 3, 2, 5, 8, 1, 0xDC})) +
                               Frame(Bytes({4, 0, 7, 1, 4, 1, 5, 3, 2, 6, 8, 1, 0xF4})) +
                               Frame(Bytes({4, 0, 7, 1, 4, 1, 5, 3, 1, 7, 8, 1, 0x30})) +
                               Frame(Bytes({4, 0, 7, 1, 4, 1, 5, 3, 2, 7, 8, 1, 0xE2}));
  EXPECT_EQ(jobs[0], expected);
  EXPECT_EQ(JobNames(), (std::vector<std::u16string>{u"Alignment Selections"}));
}


// A second click while a wizard's step is open is ignored: the page runs
// one action at a time.
TEST_F(ServicesTest, ASecondClickWhileAWizardRunsDoesNothing) {
  int steps = 0;
  OnServicesPage([&](HWND page) {
    cvx::testing::PushModalScript([&](HWND step) {
      ++steps;
      // the configuration page button, clicked while this step is open
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 101)));
      cvx::testing::SetDialogControl(step, 2, u"");
    });
    // Had the click gone through, its step would print the page.
    cvx::testing::PushModalScript([&](HWND step) {
      ++steps;
      cvx::testing::SetDialogControl(step, 381, u"");
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, 393, u""));
  });
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(device_.WaitForRawJobs(1, 500).empty());
}

// A link label is underlined while the pointer is over it and shows the
// hand cursor; the service buttons show it too.
TEST_F(ServicesTest, LinkLabelsAreUnderlinedWhileThePointerIsOverThem) {
  OnServicesPage([&](HWND page) {
    HWND label = GetDlgItem(page, 1001);
    ASSERT_NE(label, nullptr);
    auto underlined = [&]() {
      LOGFONTW lf{};
      auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
      return font != nullptr && GetObjectW(font, sizeof lf, &lf) == sizeof lf && lf.lfUnderline != 0;
    };
    EXPECT_FALSE(underlined());
    SendMessageW(label, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(underlined());
    EXPECT_EQ(GetCapture(), label);
    SendMessageW(label, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(underlined());
    // The pointer leaves the label.
    SendMessageW(label, WM_MOUSEMOVE, 0, MAKELPARAM(3000, 3000));
    EXPECT_FALSE(underlined());
    EXPECT_NE(GetCapture(), label);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), 0), TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(GetDlgItem(page, 393), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  });
}


// A bitmap of a module as pixels (0x00BBGGRR), row by row.
struct Pixels {
  int cx = 0, cy = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[(size_t)y * cx + x]; }
};

Pixels BitmapPixels(const std::u16string& module, UINT id) {
  Pixels out;
  HMODULE h = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HBITMAP bitmap = h != nullptr ? LoadBitmapW(h, MAKEINTRESOURCEW(id)) : nullptr;
  BITMAP bm{};
  if (bitmap != nullptr && GetObjectW(bitmap, sizeof bm, &bm) == sizeof bm) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    out.cx = bm.bmWidth;
    out.cy = bm.bmHeight;
    for (int y = 0; y < out.cy; ++y)
      for (int x = 0; x < out.cx; ++x) out.px.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (h != nullptr) FreeLibrary(h);
  return out;
}

// The page's pictures: a link row's picture goes through its mask (its
// shape in its colours, the page's background where the mask is white),
// the logo has its magenta keyed out, and a maintenance step shows its
// picture. The page is written as a picture on the way.
TEST_F(ServicesTest, PicturesAreDrawnThroughTheirMasks) {
  const std::string png = cvxtest::BuildLibDir() + "/../pictures/cvxsvc_services_page.png";
  const Pixels image = BitmapPixels(DriverDir() + u"\\cvxsvc.dll", 111);
  const Pixels mask = BitmapPixels(DriverDir() + u"\\cvxsvc.dll", 113);
  const Pixels step = BitmapPixels(DriverDir() + u"\\cvxuires.dll", 281);
  ASSERT_GT(image.cx, 0);
  ASSERT_EQ(mask.cx, image.cx);
  ASSERT_GT(step.cx, 0);
  OnServicesPage([&](HWND page) {
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(GetParent(page), png));
    // the status link's picture
    HWND link = GetDlgItem(page, 216);
    ASSERT_TRUE(link != nullptr && IsWindowVisible(link));
    RECT rc;
    GetClientRect(link, &rc);
    HDC dc = GetDC(link);
    int shape = 0, background = 0;
    for (int y = 0; y < std::min<int>(rc.bottom, image.cy); ++y)
      for (int x = 0; x < std::min<int>(rc.right, image.cx); ++x) {
        const bool drawn = mask.At(x, y) == RGB(0, 0, 0);
        EXPECT_EQ(GetPixel(dc, x, y), drawn ? image.At(x, y) : GetSysColor(COLOR_BTNFACE)) << x << "," << y;
        ++(drawn ? shape : background);
      }
    ReleaseDC(link, dc);
    EXPECT_GT(shape, 0);
    EXPECT_GT(background, 0);
    // the logo: drawn, never its magenta
    HWND logo = GetDlgItem(page, 111);
    GetClientRect(logo, &rc);
    dc = GetDC(logo);
    int magenta = 0, ink = 0;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        magenta += c == RGB(255, 0, 255);
        ink += c != GetSysColor(COLOR_BTNFACE) && c != RGB(255, 0, 255);
      }
    ReleaseDC(logo, dc);
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(ink, 0);
    // the first cleaning step's picture, then Cancel
    cvx::testing::PushModalScript([&](HWND dialog) {
      RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(dialog, cvxtest::BuildLibDir() + "/../pictures/cvxsvc_clean_step.png"));
      HWND place = GetDlgItem(dialog, 903);
      ASSERT_NE(place, nullptr);
      HDC sdc = GetDC(place);
      RECT prc;
      GetClientRect(place, &prc);
      for (int y = 0; y < std::min<int>(prc.bottom, step.cy); y += 7)
        for (int x = 0; x < std::min<int>(prc.right, step.cx); x += 7)
          EXPECT_EQ(GetPixel(sdc, x, y), step.At(x, y)) << x << "," << y;
      ReleaseDC(place, sdc);
      cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
    });
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, 393, u""));
  });
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_TRUE(device_.WaitForRawJobs(1, 300).empty());
}

// The rows the page stacks for the sample printer's services: no two shown
// controls cover each other (the group boxes hold them), and every shown
// label's text fits in its own width, so a long label of the left column
// stops short of the service beside it.
TEST_F(ServicesTest, ShownRowsNeitherOverlapNorRunIntoEachOther) {
  OnServicesPage([&](HWND page) {
    struct Shown {
      int id;
      RECT rc;
    };
    std::vector<Shown> shown;
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(child);
      if (!IsWindowVisible(child) || id == 211 || id == 389) continue;
      RECT rc;
      GetWindowRect(child, &rc);
      if (rc.right <= rc.left || rc.bottom <= rc.top) continue;  // the links' zero-size key buttons
      shown.push_back({id, rc});
      // the text of a label, in its own font, within its width
      WCHAR cls[32] = {};
      GetClassNameW(child, cls, 32);
      WCHAR text[256] = {};
      const int cch = GetWindowTextW(child, text, 256);
      if (std::u16string(cls) == u"Static" && cch > 0) {
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        SIZE extent{};
        GetTextExtentPoint32W(dc, text, cch, &extent);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        EXPECT_LE(extent.cx, rc.right - rc.left) << "label " << id << " runs out of its place";
      }
    }
    EXPECT_GE(shown.size(), 20u);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        RECT both;
        EXPECT_FALSE(IntersectRect(&both, &shown[i].rc, &shown[j].rc))
            << shown[i].id << " overlaps " << shown[j].id;
      }
    const std::string png = cvxtest::BuildLibDir() + "/../pictures/cvxsvc_services_rows.png";
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(GetParent(page), png));
  });
}

// Context help: a right-click on a control opens its topic; one on a
// disabled control, which gets no clicks of its own, reaches the page and
// finds the control under the pointer all the same.
TEST_F(ServicesTest, ContextHelpFindsTheControlUnderThePointer) {
  std::vector<std::u16string> opened;
  OnServicesPage([&](HWND page) {
    cvx::testing::TakeShellCalls();
    HWND server = GetDlgItem(page, 392);  // disabled: the device's web server is not reachable
    HWND clean = GetDlgItem(page, 393);
    ASSERT_TRUE(server != nullptr && IsWindowVisible(server) && !IsWindowEnabled(server));
    auto centre = [](HWND h) {
      RECT rc;
      GetWindowRect(h, &rc);
      return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    };
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), centre(server));
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(clean), centre(clean));
    // a click on the page where no control is: nothing
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), MAKELPARAM(0, 0));
    for (const auto& call : cvx::testing::TakeShellCalls())
      if (call.function == "HtmlHelpW") opened.push_back(call.args[0]);
  });
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].find(u"::/15494.html"), std::u16string::npos);
  EXPECT_NE(opened[1].find(u"::/15286.html"), std::u16string::npos);
}

// The device's colour-usage log is kept in printer data, then the device
// is asked to print it (the object set to 2).
TEST_F(ServicesTest, ColourUsageLogLandsInPrinterData) {
  ASSERT_EQ(cvxtest::RegisterDeviceComponents(), S_OK);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const std::string object = std::string(cvx::device::kPrivateSubtree) + ".1.1.6.5.28.32";
  const struct {
    std::string state;
    DWORD type;
    std::vector<BYTE> data;
    bool set;
  } cases[] = {
      {"oid." + object + " = int:7\n", REG_DWORD, {7, 0, 0, 0}, true},
      // Roman-8 text after its symbol set
      {"oid." + object + " = hex:01 15 41 42 43\n", REG_SZ, {'A', 0, 'B', 0, 'C', 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    device_.SetState(c.state);
    const size_t logged = device_.SetLog().size();
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"hrColorUsageLog"));
    OnServicesPage(nullptr, {}, [&](CCVDeviceServicesPage* page) { EXPECT_TRUE(page->BPrintColorUsageLog()); });
    DWORD type = 0, need = 0;
    std::vector<BYTE> data(64);
    ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"hrColorUsageLog"), &type, data.data(), 64, &need),
              static_cast<DWORD>(ERROR_SUCCESS))
        << c.state;
    data.resize(need);
    EXPECT_EQ(type, c.type) << c.state;
    EXPECT_EQ(data, c.data) << c.state;
    EXPECT_EQ(device_.SetLog().find("SET " + object + " int 2", logged) != std::string::npos, c.set) << c.state;
  }
  // A device that does not answer: nothing stored.
  device_.SetState("silent = 1\n");
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"hrColorUsageLog"));
  OnServicesPage(nullptr, {}, [&](CCVDeviceServicesPage* page) { page->BPrintColorUsageLog(); });
  DWORD type = 0, need = 0;
  EXPECT_NE(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"hrColorUsageLog"), &type, nullptr, 0, &need),
            static_cast<DWORD>(ERROR_SUCCESS));
  CoUninitialize();
}

// Each link opens the address or command line its service is made of; the
// first through the browser, later ones through the shell; the support web
// site only when there is a connection.
TEST_F(ServicesTest, LaunchersOpenTheirAddresses) {
  struct Case {
    int control;
    const char16_t* target;
    const char16_t* extra;
    bool connected;
    std::string function;  // empty: nothing launched
    std::u16string what;
  };
  const Case cases[] = {
      {392, u"10.0.0.7", nullptr, true, "CreateProcessW", u"http://10.0.0.7"},
      {392, u"10.0.0.7", nullptr, true, "ShellExecuteW", u"http://10.0.0.7"},
      {208, u"10.0.0.7", u"", true, "ShellExecuteW", u"http://10.0.0.7"},
      {208, u"10.0.0.7", nullptr, true, "ShellExecuteW", u"http://10.0.0.7/?type=supplies"},
      {213, u"10.0.0.7", nullptr, true, "ShellExecuteW", u"http://10.0.0.7/cv/device/webAccess/help.htm"},
      {207, u"http://support.example/cvx", nullptr, true, "ShellExecuteW", u"http://support.example/cvx"},
      {207, u"http://support.example/cvx", nullptr, false, "", u""},
      {103, u"", nullptr, true, "CreateProcessW", u" ?name=CVX Office&tabid=overview"},
  };
  OnServicesPage(nullptr, {}, [&](CCVDeviceServicesPage* page) {
    for (const Case& c : cases) {
      cvx::testing::SetInternetConnected(c.connected);
      cvx::testing::TakeShellCalls();
      page->BLaunchService(c.control, c.target, c.extra);
      std::vector<cvx::testing::ShellCall> launched;
      for (auto& call : cvx::testing::TakeShellCalls())
        if (call.function == "CreateProcessW" || call.function == "ShellExecuteW") launched.push_back(call);
      if (c.function.empty()) {
        EXPECT_TRUE(launched.empty()) << c.control;
        continue;
      }
      ASSERT_EQ(launched.size(), 1u) << c.control;
      EXPECT_EQ(launched[0].function, c.function) << c.control;
      // CreateProcessW: the command line; ShellExecuteW: the file opened.
      EXPECT_EQ(launched[0].args[1], c.what) << c.control;
    }
  });
  cvx::testing::ResetShell();
  // The support site without a connection shows the error box.
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to perform the operation");
}

// Arabic and Hebrew users get the right-to-left page template (409); every
// other language gets the plain one (206), other right-to-left scripts too.
TEST_F(ServicesTest, OnlyArabicAndHebrewGetTheRightToLeftTemplate) {
  const struct {
    LANGID lang;
    bool rtl;
  } cases[] = {{0x0401, true}, {0x040D, true}, {0x0429, false}, {0x0409, false}};
  cvxtest::InDocumentSheet(core_, printer_, name_, state_, [&](OEMCUIPPARAM* p) {
    CCVComponentModule binding(name_.c_str(), "cvxsvc");
    OEMUIPSPARAM params = Params(p);
    for (const auto& c : cases) {
      cvx::testing::SetUiLanguage(c.lang);
      HINSTANCE instance = nullptr;
      DLGPROC proc = nullptr;
      LPARAM page = 0;
      LPCWSTR tmpl = nullptr;
      ASSERT_TRUE(ServicesInit(&binding, &params, p, state_->driverUi, &instance, &proc, &page, &tmpl)) << c.lang;
      ASSERT_NE(tmpl, nullptr);
      // DLGTEMPLATEEX: version 1, signature 0xFFFF, the help id, then the
      // extended style
      const BYTE* b = reinterpret_cast<const BYTE*>(tmpl);
      ASSERT_EQ(b[0] | b[1] << 8, 1);
      ASSERT_EQ(b[2] | b[3] << 8, 0xFFFF);
      const DWORD exStyle = b[8] | b[9] << 8 | b[10] << 16 | static_cast<DWORD>(b[11]) << 24;
      EXPECT_EQ((exStyle & WS_EX_LAYOUTRTL) != 0, c.rtl) << c.lang;
      EXPECT_TRUE(ServicesDeInit(page));
    }
  });
  cvx::testing::SetUiLanguage(0x0409);
}

// ServicesInit checks every argument before it writes anything; a page
// that is not registered cannot be destroyed twice.
TEST_F(ServicesTest, ServicesInitRefusesMissingArgumentsAndWritesNothing) {
  cvxtest::InDocumentSheet(core_, printer_, name_, state_, [&](OEMCUIPPARAM* p) {
    CCVComponentModule binding(name_.c_str(), "cvxsvc");
    CCVComponentModule empty(nullptr, nullptr);
    OEMUIPSPARAM params = Params(p);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(1);
    DLGPROC proc = reinterpret_cast<DLGPROC>(1);
    LPARAM page = 1;
    LPCWSTR tmpl = reinterpret_cast<LPCWSTR>(1);
    const struct {
      const char* what;
      CCVComponentModule* binding;
      OEMUIPSPARAM* params;
      IPrintOemDriverUI* driverUi;
      HINSTANCE* instance;
      LPARAM* page;
      LPCWSTR* tmpl;
    } cases[] = {
        {"empty binding", &empty, &params, state_->driverUi, &instance, &page, &tmpl},
        {"no parameters", &binding, nullptr, state_->driverUi, &instance, &page, &tmpl},
        {"no driver interface", &binding, &params, nullptr, &instance, &page, &tmpl},
        {"no instance output", &binding, &params, state_->driverUi, nullptr, &page, &tmpl},
        {"no page output", &binding, &params, state_->driverUi, &instance, nullptr, &tmpl},
        {"no template output", &binding, &params, state_->driverUi, &instance, &page, nullptr},
    };
    for (const auto& c : cases) {
      SetLastError(0);
      EXPECT_FALSE(ServicesInit(c.binding, c.params, p, c.driverUi, c.instance, &proc, c.page, c.tmpl)) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
      EXPECT_EQ(instance, reinterpret_cast<HINSTANCE>(1)) << c.what;
      EXPECT_EQ(proc, reinterpret_cast<DLGPROC>(1)) << c.what;
      EXPECT_EQ(page, 1) << c.what;
    }
    ASSERT_TRUE(ServicesInit(&binding, &params, p, state_->driverUi, &instance, &proc, &page, &tmpl));
    EXPECT_NE(tmpl, nullptr);
    EXPECT_EQ(proc, &ServicesProxy);
    // A message for a window no page is bound to gets FALSE.
    EXPECT_EQ(ServicesProxy(reinterpret_cast<HWND>(0x1234), WM_COMMAND, 393, 0), FALSE);
    EXPECT_TRUE(ServicesDeInit(page));
    EXPECT_FALSE(ServicesDeInit(page));
  });
}

}  // namespace
