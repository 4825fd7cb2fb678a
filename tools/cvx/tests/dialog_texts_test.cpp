// cvx dialog on the package's own templates: the templates hold no texts,
// so the picture is taken where the printers' preferences show the page or
// dialog, its texts set by its own code. A text label of the template then
// carries ink in the picture where the template drawn bare has none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

INT_PTR CALLBACK DoesNothing(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The places of a template's text labels (left-aligned, centred or
// right-aligned statics) in its window, as the window manager builds it.
std::vector<RECT> LabelPlaces(const std::string& module, int id) {
  std::vector<RECT> places;
  HMODULE mod = LoadLibraryExW(cvx::base::Utf8ToWide(module).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) return places;
  HWND host = nullptr;
  HWND dlg = CreateDialogParamW(mod, MAKEINTRESOURCEW(id), nullptr, DoesNothing, 0);
  if (!dlg) {
    // a property page: inside a plain window, at its top left
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 1280, 1024, nullptr, nullptr, nullptr, nullptr);
    dlg = CreateDialogParamW(mod, MAKEINTRESOURCEW(id), host, DoesNothing, 0);
  }
  if (dlg) {
    RECT frame;
    GetWindowRect(dlg, &frame);
    for (const auto& c : cvx::testing::VisibleControls(dlg)) {
      const DWORD type = c.style & SS_TYPEMASK;
      if (lstrcmpiW(c.className.c_str(), u"Static") != 0 || (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT))
        continue;
      RECT r;
      GetWindowRect(c.hwnd, &r);
      OffsetRect(&r, -frame.left, -frame.top);
      places.push_back(r);
    }
  }
  if (host) DestroyWindow(host);
  else if (dlg) DestroyWindow(dlg);
  FreeLibrary(mod);
  return places;
}

int DarkPixels(const cvxtest::PngPicture& picture, const RECT& r) {
  int n = 0;
  for (int y = std::max(0, (int)r.top); y < std::min(picture.height, (int)r.bottom); ++y)
    for (int x = std::max(0, (int)r.left); x < std::min(picture.width, (int)r.right); ++x) {
      const auto& p = picture.at(x, y);
      n += p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
  return n;
}

TEST(CvxDialogTexts, PackageDialogsArePicturedWithTheirTexts) {
  cvxtest::TempFolder scratch("cvx-dialog-texts");
  const std::string lib = cvxtest::BuildLibDir();
  struct Case {
    std::string module;
    int id;
    std::string shownAs;
  } cases[] = {
      {lib + "/cvxui.so", 288, "the dialog \"Custom Paper Size\" of the button \"Custom...\" on the page \"Paper/Quality\""},
      {lib + "/cvxui.so", 381, "the page \"Output\" of \"CVX Workgroup\"'s printing preferences"},
      {lib + "/cvxui.so", 108, "the dialog \"Watermark Details\""},
      {lib + "/cvxui.so", 915, "the dialog \"Image Shift\""},
      {lib + "/cvxui.so", 324, "the dialog \"Layout And Margins options\""},
      {lib + "/cvxsvc.so", 227, "the dialog \"Calibrate the Device\""},
      // the right-to-left twin, shown in a right-to-left UI language
      {lib + "/cvxui.so", 291, "the dialog \"Custom Paper Size\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + std::to_string(c.id));
    const std::string png = scratch.path() + "/" + std::to_string(c.id) + ".png";
    cvxtest::ProgramRun run = cvxtest::RunProgram({cvxtest::BuildProgram("cvx"), "--root", scratch.path() + "/system",
                                                   "dialog", c.module, std::to_string(c.id), "--png", png},
                                                  scratch.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("as " + c.shownAs), std::string::npos) << run.out;
    cvxtest::PngPicture picture;
    std::string why;
    ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
    const std::vector<RECT> labels = LabelPlaces(c.module, c.id);
    ASSERT_FALSE(labels.empty());
    int inked = 0;
    for (const RECT& r : labels) inked += DarkPixels(picture, r) >= 10;
    EXPECT_GE(inked, 2) << "of " << labels.size() << " labels";
  }
}

}  // namespace
