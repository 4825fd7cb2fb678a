// Every page of the printing preferences of every sample printer, and every
// dialog a button of those pages opens, left to right and right to left: no
// two shown controls overlap (unless one is a group box or frame holding the
// other) and every control lies inside its window. And a choice made on a
// page of the plain sheet, kept with OK, reaches the printed job.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"
#include "tools/cvx/sample_printers.h"

namespace {

std::string Utf8(const std::u16string& w) { return cvx::base::WideToUtf8(w); }

bool IsFrame(const cvx::testing::ControlRecord& c) {
  // a tab strip holds the page it shows
  if (lstrcmpiW(c.className.c_str(), WC_TABCONTROLW) == 0) return true;
  if (lstrcmpiW(c.className.c_str(), u"Button") == 0) return (c.style & 0xF) == BS_GROUPBOX;
  if (lstrcmpiW(c.className.c_str(), u"Static") == 0) {
    const DWORD type = c.style & SS_TYPEMASK;
    return type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME || type == SS_ETCHEDFRAME;
  }
  return false;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

std::string Name(const cvx::testing::ControlRecord& c) {
  return std::to_string(c.id) + " " + Utf8(c.className) + " \"" + Utf8(c.text) + "\" (" +
         std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," + std::to_string(c.rect.right) + "," +
         std::to_string(c.rect.bottom) + ")";
}

// What is wrong with the controls a window shows once it has painted (the
// page sketch shows one of its two windows when it paints): one line a
// fault.
std::vector<std::string> LayoutFaults(HWND window) {
  UpdateWindow(window);
  cvx::testing::PumpMessages();
  std::vector<std::string> faults;
  RECT client;
  GetClientRect(window, &client);
  const auto controls = cvx::testing::VisibleControls(window);
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& a = controls[i];
    if (a.rect.right <= a.rect.left || a.rect.bottom <= a.rect.top) continue;
    if (!Contains(client, a.rect)) faults.push_back(Name(a) + " lies outside its window");
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const auto& b = controls[j];
      RECT both;
      if (!IntersectRect(&both, &a.rect, &b.rect)) continue;
      if ((IsFrame(a) && Contains(a.rect, b.rect)) || (IsFrame(b) && Contains(b.rect, a.rect))) continue;
      faults.push_back(Name(a) + " overlaps " + Name(b));
    }
  }
  return faults;
}

bool IsPushButton(const cvx::testing::ControlRecord& c) {
  if (lstrcmpiW(c.className.c_str(), u"Button") != 0) return false;
  const DWORD type = c.style & 0xF;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

class SheetPagesTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    cvxtest::SystemFolderTest::SetUp();
    const std::string built = cvxtest::BuildLibDir() + "/../models";
    const auto samples = cvx::tool::SamplePrinters(
        cvxtest::SourceDir() + "/models",
        [&](const cvx::tool::DerivedModel& m) { return built + "/" + m.folder + "/model"; });
    std::string message;
    ASSERT_EQ(cvx::tool::InstallSamplePrinters(samples, cvxtest::BuildLibDir(), &printers_, &message),
              (DWORD)ERROR_SUCCESS)
        << message;
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::TakeMessageBoxes();
    cvx::testing::SetUiLanguage(0x0409);
    cvxtest::SystemFolderTest::TearDown();
  }

  // Opens the printer's preferences; `act` works on the sheet, which is
  // then cancelled unless `act` pressed OK.
  void OnSheet(const std::u16string& printer, const std::function<void(HWND sheet)>& act,
               std::vector<BYTE>* kept = nullptr) {
    HANDLE h = cvxtest::OpenInstalledPrinter(printer);
    ASSERT_NE(h, nullptr);
    cvx::testing::PushModalScript([&](HWND sheet) {
      act(sheet);
      if (IsWindow(sheet) && IsWindowVisible(sheet)) cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(h, printer, {}, &out);
    if (kept && rc == IDOK) {
      *kept = out;
      EXPECT_TRUE(cvxtest::SetDefaultDevmode(h, out));
    }
    ClosePrinter(h);
  }

  std::vector<std::u16string> printers_;
};

// The dialogs each page's buttons open and the pages themselves, on each
// sample printer, in both reading directions.
TEST_F(SheetPagesTest, NoShownControlsOverlapOnAnyPageOrDialog) {
  for (const LANGID language : {LANGID(0x0409), LANGID(0x040D)}) {
    cvx::testing::SetUiLanguage(language);
    for (const std::u16string& printer : printers_) {
      const std::string where = Utf8(printer) + (language == 0x0409 ? "" : " (right to left)");
      int pages = 0, dialogs = 0;
      OnSheet(printer, [&](HWND sheet) {
        const auto titles = cvx::testing::SheetPages(sheet);
        for (size_t i = 0; i < titles.size(); ++i) {
          const std::string page = where + ", page \"" + Utf8(titles[i].title) + "\"";
          if (!cvx::testing::SelectSheetPage(sheet, (int)i)) {
            ADD_FAILURE() << page << " cannot be shown";
            continue;
          }
          HWND dlg = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
          ASSERT_NE(dlg, nullptr) << page;
          ++pages;
          for (const std::string& fault : LayoutFaults(dlg)) ADD_FAILURE() << page << ": " << fault;
          // each button, as the page shows it now
          std::set<int> pressed;
          for (const auto& control : cvx::testing::VisibleControls(dlg)) {
            if (!IsPushButton(control) || !IsWindowEnabled(control.hwnd) || !pressed.insert(control.id).second)
              continue;
            std::string opened;
            cvx::testing::PushModalScript([&](HWND d) {
              WCHAR caption[256] = {};
              GetWindowTextW(d, caption, 256);
              opened = Utf8(caption);
              for (const std::string& fault : LayoutFaults(d))
                ADD_FAILURE() << page << ", dialog \"" << opened << "\" of " << Name(control) << ": " << fault;
              cvx::testing::CloseFromCaption(d);
              cvx::testing::PumpMessages();
              if (IsWindow(d) && IsWindowVisible(d))
                SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(d, IDCANCEL));
            });
            cvx::testing::ClickWindow(control.hwnd);
            cvx::testing::PumpMessages();
            cvx::testing::ClearModalScripts();
            if (!opened.empty()) ++dialogs;
            // a button that turned the sheet elsewhere: back to this page
            if ((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != dlg)
              cvx::testing::SelectSheetPage(sheet, (int)i);
          }
        }
      });
      EXPECT_GE(pages, 4) << where;
      EXPECT_GE(dialogs, 1) << where;
    }
  }
}

// The first column of dark ink (text) inside `area` of the picture; -1
// when there is none.
int FirstInkColumn(const cvxtest::PngPicture& picture, const RECT& area) {
  for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, picture.width); ++x)
    for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, picture.height); ++y) {
      const auto& v = picture.at((int)x, (int)y);
      if (std::max({v[0], v[1], v[2]}) < 100) return (int)x;
    }
  return -1;
}

// The Paper/Quality page of the plain and large-format sheets stacks its
// paper rows in one column: the labels' text starts where the lists start
// ("Paper Type:" stood a few pixels left of "Paper Source:"), and every row
// it shows there has the lists' left edge.
TEST_F(SheetPagesTest, ThePaperPagesRowsStandAtTheListsLeftEdge) {
  namespace fs = std::filesystem;
  const std::string dir = cvxtest::BuildDir() + "/pictures";
  fs::create_directories(dir);
  for (const std::u16string printer : {u"CVX Workgroup", u"CVX Wide Format"}) {
    SCOPED_TRACE(Utf8(printer));
    OnSheet(printer, [&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Paper/Quality")));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      const std::string png = dir + "/paperquality_rows_" + Utf8(printer).substr(4) + ".png";
      UpdateWindow(sheet);
      cvx::testing::PumpMessages();
      ASSERT_TRUE(cvx::testing::SaveWindowPicture(sheet, png));
      cvxtest::PngPicture picture;
      std::string why;
      ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
      RECT window{};
      GetWindowRect(sheet, &window);
      auto place = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(page, id), &r);
        OffsetRect(&r, -window.left, -window.top);
        return r;
      };
      const int source = FirstInkColumn(picture, place(432)), type = FirstInkColumn(picture, place(434));
      ASSERT_GE(source, 0) << "no \"Paper Source:\" label shown, " << png;
      EXPECT_EQ(type, source) << png;
      const LONG lists = place(433).left;
      for (const int id : {432, 434, 435, 438, 436, 976, 717, 719}) {
        HWND control = GetDlgItem(page, id);
        if (control == nullptr || !IsWindowVisible(control)) continue;
        EXPECT_EQ(place(id).left, lists) << "control " << id;
      }
    });
  }
}

// A text as a person tells it from another: without the mnemonic marks,
// spaces and punctuation, and without regard to case.
std::u16string AsRead(const std::u16string& text) {
  std::u16string out;
  for (char16_t ch : text) {
    if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
    if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch > 0x7F) out.push_back(ch);
  }
  return out;
}

// The entries of every drop-down list on every page of every sample
// printer read differently from each other ("ZFold" and "Z Fold" were two
// folds that read alike), and the services of the Services page are each
// named once (the user documentation was offered as a button and as a
// link to the same page).
TEST_F(SheetPagesTest, NoListOrServicesPageOffersTwoEntriesThatReadAlike) {
  for (const std::u16string& printer : printers_) {
    OnSheet(printer, [&](HWND sheet) {
      const auto titles = cvx::testing::SheetPages(sheet);
      for (size_t i = 0; i < titles.size(); ++i) {
        const std::string where = Utf8(printer) + ", page \"" + Utf8(titles[i].title) + "\"";
        if (!cvx::testing::SelectSheetPage(sheet, (int)i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        std::set<std::u16string> labels;
        for (const auto& control : cvx::testing::VisibleControls(page)) {
          if (lstrcmpiW(control.className.c_str(), WC_COMBOBOXW) == 0) {
            std::set<std::u16string> entries;
            const LRESULT n = SendMessageW(control.hwnd, CB_GETCOUNT, 0, 0);
            for (LRESULT k = 0; k < n; ++k) {
              WCHAR text[256] = {};
              SendMessageW(control.hwnd, CB_GETLBTEXT, (WPARAM)k, reinterpret_cast<LPARAM>(text));
              if (!entries.insert(AsRead(text)).second)
                ADD_FAILURE() << where << ": the list " << control.id << " offers \"" << Utf8(text) << "\" twice";
            }
          } else if (titles[i].title == u"Services" && lstrcmpiW(control.className.c_str(), u"Static") == 0 &&
                     !AsRead(control.text).empty() &&
                     !labels.insert(AsRead(control.text)).second) {
            ADD_FAILURE() << where << ": \"" << Utf8(control.text) << "\" is shown twice";
          }
        }
      }
    });
  }
}

// The plain sheet's Special pages button opens the printer's page-exceptions
// module, which the sample's description names and its package carries: the
// module asks the user its question.
TEST_F(SheetPagesTest, ThePlainSheetsSpecialPagesButtonOpensThePageExceptionsModule) {
  cvx::testing::TakeMessageBoxes();
  OnSheet(u"CVX Workgroup", [&](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Paper/Quality")));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    HWND settings = GetDlgItem(page, 493);
    ASSERT_TRUE(settings != nullptr && IsWindowVisible(settings) && IsWindowEnabled(settings));
    cvx::testing::PushMessageBoxAnswer(IDNO);
    cvx::testing::ClickWindow(settings);
    cvx::testing::PumpMessages();
  });
  const auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Special pages");
  EXPECT_EQ(boxes[0].answer, IDNO);
}

// The plain sheet of the workgroup printer: a staple chosen on its Output
// page and kept with OK is what the next job printed with cvx asks the
// printer for.
TEST_F(SheetPagesTest, AChoiceOnAPageOfThePlainSheetReachesTheNextJob) {
  const std::u16string printer = u"CVX Workgroup";
  std::vector<BYTE> kept;
  OnSheet(
      printer,
      [&](HWND sheet) {
        ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Output")));
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        HWND staple = GetDlgItem(page, 445);
        ASSERT_TRUE(staple != nullptr && IsWindowVisible(staple) && IsWindowEnabled(staple));
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, 445, u"Two Staples, Parallel"));
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
      },
      &kept);
  ASSERT_FALSE(kept.empty()) << "the sheet did not end with OK";
  const std::string output = root_ + "/job.prn";
  cvxtest::ProgramRun run = cvxtest::RunProgram(
      {cvxtest::BuildProgram("cvx"), "--root", root_, "print", "CVX Workgroup",
       cvxtest::SourceDir() + "/models/documents/shapes.emf", "-o", output},
      root_);
  ASSERT_EQ(run.status, 0) << run.err;
  auto settings = cvxtest::PjlSettings(cvxtest::ReadAll(output));
  EXPECT_EQ(settings["STAPLE"], "2PARALLEL");
  EXPECT_EQ(settings["OUTPUTFACE"], "DOWN");
}

// The inked pixels of a raster job's one sheet side, read back from the
// stream; -1 when the job holds no raster side or more than one.
long RasterInk(const std::string& stream) {
  const std::vector<pcltest::RasterSide> sides = pcltest::RasterSidesOf(stream);
  if (sides.size() != 1) return -1;
  long inked = 0;
  for (long y = 0; y < long(sides[0].rows.size()); ++y)
    for (long x = 0; x < sides[0].width; ++x) inked += sides[0].Inked(x, y);
  return inked;
}

// The raster renderer prints only what the core draws into its bands, so a
// printer that renders with it sends its pages as bitmaps. The raster
// sample offers no other way on its sheet or to cvx print, and a job that
// asks for its pages as objects all the same (a print ticket, the stored
// defaults, or a printer set to the raster renderer on its sheet, whose
// pages go as objects by default) prints the page's ink, not blank sheets,
// and previews the whole page.
TEST_F(SheetPagesTest, APrinterWithTheRasterRendererPrintsItsPagesAsBitmapsWhateverTheJobAsks) {
  namespace fs = std::filesystem;
  const std::string cvx = cvxtest::BuildProgram("cvx");
  const std::string doc = cvxtest::SourceDir() + "/models/documents/shapes.emf";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {cvx, "--root", root_});
    return cvxtest::RunProgram(args, root_);
  };
  // The sheet's Advanced page: the row of how the job is sent, and its
  // choices as each printer offers them.
  auto sendRow = [](HWND page) {
    for (const auto& row : cvx::testing::OptItemRows(page))
      if (row.name == u"Send Job as Bitmap") return row;
    ADD_FAILURE() << "no row \"Send Job as Bitmap\"";
    return cvx::testing::OptItemRow{};
  };
  auto offered = [&](const std::u16string& printer, const std::string& picture) {
    std::vector<std::u16string> options;
    OnSheet(printer, [&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      for (const auto& row : cvx::testing::OptItemRows(page))
        if (row.name == u"Send Job as Bitmap") options = row.options;
      ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Send Job as Bitmap", u"24-bit Bitmap"));
      const std::string png = cvxtest::BuildLibDir() + "/../pictures/" + picture;
      fs::create_directories(fs::path(png).parent_path());
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
    });
    return options;
  };
  EXPECT_EQ(offered(u"CVX Raster", "cvx_raster_send_job_as_bitmap.png"), std::vector<std::u16string>{u"24-bit Bitmap"});
  EXPECT_EQ(offered(u"CVX Office", "cvx_office_send_job_as_bitmap.png"),
            (std::vector<std::u16string>{u"Objects", u"24-bit Bitmap"}));
  const cvxtest::ProgramRun help = run({"print", "CVX Raster", "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.find("CVSendJobAsBitmap"), std::string::npos) << help.out;
  const cvxtest::ProgramRun refused = run({"print", "CVX Raster", doc, "CVSendJobAsBitmap=ObjectMode"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("CVSendJobAsBitmap does not act on \"CVX Raster\": the printer sends every page as a bitmap"),
            std::string::npos)
      << refused.err;

  // Each printer's settings as a ticket with options changed (feature, from,
  // to), the preview among them: a ticket holds the printer's preview option.
  using Edits = std::vector<std::array<std::string, 3>>;
  auto ticket = [&](const std::string& printer, const std::string& name, Edits edits) {
    const std::string path = root_ + "/" + name + ".xml";
    EXPECT_EQ(run({"ticket", printer, "--out", path}).status, 0);
    std::string text = cvxtest::ReadAll(path);
    edits.push_back({"PageCVPrintPreview", "FALSE", "TRUE"});
    for (const auto& [feature, from, to] : edits) {
      const std::string option = "<psf:Feature name=\"ns0000:" + feature + "\"><psf:Option name=\"ns0000:";
      const size_t at = text.find(option + from + "\"");
      EXPECT_NE(at, std::string::npos) << option + from;
      if (at != std::string::npos) text.replace(at + option.size(), from.size(), to);
    }
    cvxtest::WriteAll(path, text);
    return path;
  };
  // A job's printed sheet side and its preview.
  struct Printed {
    long ink = -1;
    cvxtest::PngPicture preview;
  };
  int jobs = 0;
  auto print = [&](const std::string& printer, std::vector<std::string> extra) {
    Printed printed;
    const std::string out = root_ + "/job" + std::to_string(++jobs) + ".prn";
    const std::string png = root_ + "/preview" + std::to_string(jobs) + ".png";
    std::vector<std::string> args = {"print", printer, doc, "--preview-answer", "print", "--preview-png", png, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const cvxtest::ProgramRun job = run(args);
    EXPECT_EQ(job.status, 0) << job.err;
    printed.ink = RasterInk(cvxtest::ReadAll(out));
    std::string why;
    EXPECT_TRUE(cvxtest::ReadPng(png, &printed.preview, &why)) << why;
    return printed;
  };
  // The viewer's pictures alike, its status bar (the page and the zoom it
  // shows) included.
  auto samePicture = [](const cvxtest::PngPicture& a, const cvxtest::PngPicture& b) {
    return a.width == b.width && a.height == b.height && a.px == b.px;
  };
  const std::string rasterPlainTicket = ticket("CVX Raster", "raster", {});
  const std::string rasterObjects =
      ticket("CVX Raster", "raster-objects", {{"PageCVSendJobAsBitmap", "VelvetMode24bpp", "ObjectMode"}});
  const std::string officeRaster =
      ticket("CVX Office", "office-raster", {{"PageCVRenderExtension", "RENDER_CVGL2", "RENDER_PCL3"}});
  const std::string officeRasterBitmaps =
      ticket("CVX Office", "office-raster-bitmaps",
             {{"PageCVRenderExtension", "RENDER_CVGL2", "RENDER_PCL3"},
              {"PageCVSendJobAsBitmap", "ObjectMode", "VelvetMode24bpp"}});
  const Printed rasterPlain = print("CVX Raster", {"--ticket", rasterPlainTicket});
  const Printed officeBitmaps = print("CVX Office", {"--ticket", officeRasterBitmaps});
  ASSERT_GT(rasterPlain.ink, 100000);
  ASSERT_EQ(officeBitmaps.ink, rasterPlain.ink);

  // by a ticket
  const Printed rasterTicket = print("CVX Raster", {"--ticket", rasterObjects});
  EXPECT_EQ(rasterTicket.ink, rasterPlain.ink);
  EXPECT_TRUE(samePicture(rasterTicket.preview, rasterPlain.preview));
  const Printed officeTicket = print("CVX Office", {"--ticket", officeRaster});
  EXPECT_EQ(officeTicket.ink, rasterPlain.ink);
  EXPECT_TRUE(samePicture(officeTicket.preview, officeBitmaps.preview));

  // by the stored defaults: the tickets made DEVMODEs and kept as each printer's defaults
  for (const auto& [printer, path] :
       {std::pair<std::string, std::string>{"CVX Raster", rasterObjects}, {"CVX Office", officeRaster}}) {
    SCOPED_TRACE(printer);
    const std::string dm = root_ + "/stored.devmode";
    ASSERT_EQ(run({"ticket", printer, "--from", path, "--devmode-out", dm}).status, 0);
    const std::string bytes = cvxtest::ReadAll(dm);
    HANDLE h = cvxtest::OpenInstalledPrinter(cvx::base::Utf8ToWide(printer));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(cvxtest::SetDefaultDevmode(h, std::vector<BYTE>(bytes.begin(), bytes.end())));
    ClosePrinter(h);
    EXPECT_EQ(print(printer, {}).ink, rasterPlain.ink);
  }

  // by the sheet: the office printer set to the raster renderer on its Advanced page
  std::vector<BYTE> kept;
  OnSheet(
      u"CVX Office",
      [&](HWND sheet) {
        ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        // (the defaults kept above render raster: the vector renderer first)
        ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Renderer", u"CV-GL/2"));
        ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Send Job as Bitmap", u"Objects"));
        ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Renderer", u"PCL 3 Raster"));
        // the page shows what then prints: bitmaps, the one way offered
        const cvx::testing::OptItemRow send = sendRow(page);
        EXPECT_EQ(send.options, std::vector<std::u16string>{u"24-bit Bitmap"});
        EXPECT_EQ(send.value, u"24-bit Bitmap");
        const std::string png = cvxtest::BuildLibDir() + "/../pictures/cvx_office_raster_renderer_send_job.png";
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
      },
      &kept);
  ASSERT_FALSE(kept.empty()) << "the sheet did not end with OK";
  EXPECT_EQ(print("CVX Office", {}).ink, rasterPlain.ink);
  // opened again on the raster renderer, and back to the vector one, whose
  // objects are offered again
  EXPECT_EQ(offered(u"CVX Office", "cvx_office_raster_renderer_reopened.png"),
            std::vector<std::u16string>{u"24-bit Bitmap"});
  OnSheet(u"CVX Office", [&](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Advanced")));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Renderer", u"CV-GL/2"));
    EXPECT_EQ(sendRow(page).options, (std::vector<std::u16string>{u"Objects", u"24-bit Bitmap"}));
  });
}

}  // namespace
