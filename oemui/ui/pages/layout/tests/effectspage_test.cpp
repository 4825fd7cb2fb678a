// The Effects page and the watermark editor on the printing-preferences
// sheet of a sample printer whose simplified UI is off: driven as a person would, the results read back
// where the user meets them (the page after reopening the sheet with the
// DEVMODE that OK produced, the watermark pool in the printer's data).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "testsupport/captions.h"
#include "testsupport/emf_builder.h"
#include "testsupport/png_reader.h"
#include "testsupport/sample_printer.h"
#include "tools/cvx/print.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCombo = 186, kFirstPage = 187, kEdit = 188, kActual = 500, kDocOn = 499, kScaling = 501;
constexpr int kFitCombo = 197, kScaleToFit = 199, kScaleEdit = 181, kScroll = 194;
constexpr int kEmulate = 456, kSymmetric = 458, kMinimize = 463;
constexpr int kWmList = 203, kWmNew = 205, kWmMessage = 214, kWmSize = 230, kWmAngle = 238, kWmRadioAngle = 236,
              kWmRadioLevel = 221;

// ---- pool values as the stored layout defines them
std::vector<BYTE> PoolValue(const std::u16string& name, const std::u16string& message, const std::u16string& font,
                            WORD angle, WORD size, BYTE mode, BYTE shade, BYTE style, WORD colour) {
  std::vector<BYTE> b;
  for (const auto* s : {&name, &message, &font}) {
    for (char16_t c : *s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
    b.insert(b.end(), {0, 0, 0});
  }
  b.insert(b.end(), {BYTE(angle), BYTE(angle >> 8), 0, 0, BYTE(size), BYTE(size >> 8), 0, 0, mode, shade, style, 0xC0,
                     0xC0, 0xC0, 0, BYTE(colour), BYTE(colour >> 8), 0, 0, 0xC0, 0xC0, 0xC0, 0});
  b.resize(1568, 0);
  return b;
}

// The three strings and the numbers of a stored value.
struct Decoded {
  std::u16string name, message, font;
  int angle = 0, size = 0, mode = 0, shade = 0, style = 0, colour = 0;
};
Decoded Decode(const std::vector<BYTE>& v) {
  Decoded d;
  size_t at = 0;
  auto str = [&](std::u16string* out) {
    while (at + 1 < v.size() && (v[at] | v[at + 1]) != 0) {
      out->push_back(char16_t(v[at] | v[at + 1] << 8));
      at += 2;
    }
    at += 3;
  };
  str(&d.name);
  str(&d.message);
  str(&d.font);
  d.angle = v[at] | v[at + 1] << 8;
  d.size = v[at + 4] | v[at + 5] << 8;
  d.mode = v[at + 8];
  d.shade = v[at + 9];
  d.style = v[at + 10];
  d.colour = v[at + 15] | v[at + 16] << 8;
  return d;
}

std::string Narrow(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

std::u16string Num(int i) {
  std::string s = std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

std::u16string Text(HWND h) {
  WCHAR sz[512] = {};
  GetWindowTextW(h, sz, 512);
  return sz;
}

std::vector<std::u16string> ComboItems(HWND combo) {
  std::vector<std::u16string> items;
  int n = (int)SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)sz);
    items.emplace_back(sz);
  }
  return items;
}

std::u16string ComboText(HWND combo) {
  int i = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return u"<none>";
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)sz);
  return sz;
}

std::vector<std::u16string> ListItems(HWND list) {
  std::vector<std::u16string> items;
  int n = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)sz);
    items.emplace_back(sz);
  }
  return items;
}

bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

// Moves the focus away from a control, as a click elsewhere does.
void Leave(HWND dlg, int id) {
  SetFocus(GetDlgItem(dlg, id));
  SetFocus(GetDlgItem(dlg, kCombo));
  cvx::testing::PumpMessages();
}

class EffectsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "effects" + std::to_string(++n);
    setup.model = model_;
    setup.printerName = name_;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    // without the simplified UI: the document sheet carries the Effects page
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(name_);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The printer's pool holds these watermarks (index order).
  void SetPool(const std::vector<std::vector<BYTE>>& values) {
    DeletePrinterKeyW(printer_, u"CVPresetRoot\\WatermarkPoolData");
    for (size_t i = 0; i < values.size(); i++) {
      std::u16string name = u"WatermarkPool:" + Num((int)i);
      ASSERT_EQ(SetPrinterDataExW(printer_, u"CVPresetRoot\\WatermarkPoolData", name.c_str(), REG_BINARY,
                                  const_cast<BYTE*>(values[i].data()), (DWORD)values[i].size()),
                (DWORD)ERROR_SUCCESS);
    }
  }
  void StandardPool() {
    SetPool({PoolValue(u" [none]", u" [none]", u"Arial", 52, 80, 0, 1, 0, 0),
             PoolValue(u"Confidential", u"Confidential", u"Arial", 52, 90, 0, 1, 1, 0),
             PoolValue(u"Draft", u"Draft", u"Arial", 52, 220, 0, 1, 1, 0),
             PoolValue(u"SAMPLE", u"SAMPLE", u"Arial", 52, 140, 0, 1, 1, 0)});
  }
  std::vector<Decoded> Pool() {
    std::vector<Decoded> out;
    for (int i = 0; i < 40; i++) {
      std::u16string name = u"WatermarkPool:" + Num(i);
      std::vector<BYTE> v(1568);
      DWORD type = 0, need = 0;
      if (GetPrinterDataExW(printer_, u"CVPresetRoot\\WatermarkPoolData", name.c_str(), &type, v.data(), 1568,
                            &need) != ERROR_SUCCESS)
        break;
      EXPECT_EQ(need, 1568u);
      out.push_back(Decode(v));
    }
    return out;
  }

  // Opens the sheet on `in` (the printer's default when empty), shows the
  // Effects page, runs `act` on it and presses OK (or Cancel); the DEVMODE
  // that came out.
  std::vector<BYTE> OnEffectsPage(const std::function<void(HWND sheet, HWND page)>& act,
                                  const std::vector<BYTE>& in = {}, bool ok = true) {
    bool shown = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      shown = cvx::testing::SelectSheetPage(sheet, u"Effects");
      HWND page = shown ? (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) : nullptr;
      if (page != nullptr) act(sheet, page);
      cvx::testing::PressSheetButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, name_, in, &out);
    EXPECT_TRUE(shown) << "no Effects page on the sheet";
    EXPECT_EQ(rc, ok ? IDOK : IDCANCEL);
    return out;
  }

  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    std::vector<BYTE> out((size_t)size);
    DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                        DM_OUT_BUFFER);
    return out;
  }

  static void Picture(HWND window, const std::string& name) {
    std::string png = cvtest::BuildLibDir() + "/../pictures/" + name;
    fs::create_directories(fs::path(png).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(window, png)) << png;
    for (const std::string& cut : cvxtest::CutCaptions(window)) ADD_FAILURE() << name << ": " << cut;
  }

  std::string model_ = "office";
  std::u16string name_ = u"CVX Office";
  std::string root_;
  HANDLE printer_ = nullptr;
};

// The same sheet on the raster sample printer, whose stream's pages are
// read back pixel by pixel.
class EffectsPrintTest : public EffectsPageTest {
 protected:
  EffectsPrintTest() {
    model_ = "raster";
    name_ = u"CVX Raster";
  }
  // The sides printed from `pages` blank pages with the printer's defaults,
  // at 300 dots per inch.
  std::vector<pcltest::RasterSide> PrintBlankPages(int pages) {
    static int jobs = 0;
    const std::string blank = root_ + "/blank.emf";
    {
      cvxtest::EmfBuilder b(850, 1100);
      const std::vector<uint8_t> bytes = b.Finish();
      std::ofstream(blank, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    cvx::tool::PrintRequest request;
    request.printer = Narrow(name_);
    request.files.assign((size_t)pages, blank);
    request.options = {{"Resolution", "300dpi"}};
    request.outputFile = root_ + "/job" + std::to_string(++jobs) + ".prn";
    const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
    EXPECT_EQ(result.error, "");
    std::ifstream in(request.outputFile, std::ios::binary);
    return pcltest::RasterSidesOf(std::string(std::istreambuf_iterator<char>(in), {}));
  }
};

// The page lists the pool's watermarks; choosing one enables "First Page
// Only", and after OK the sheet reopened on the result shows both.
TEST_F(EffectsPageTest, ChosenWatermarkAndFirstPageOnlyComeBackWithTheDocument) {
  StandardPool();
  std::vector<std::u16string> items;
  std::vector<BYTE> out = OnEffectsPage([&](HWND sheet, HWND page) {
    items = ComboItems(GetDlgItem(page, kCombo));
    EXPECT_EQ(ComboText(GetDlgItem(page, kCombo)), u" [none]");
    EXPECT_FALSE(Enabled(page, kFirstPage));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, u"Draft"));
    EXPECT_TRUE(Enabled(page, kFirstPage));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kFirstPage, u"1"));
    Picture(sheet, "effects_page.png");
  });
  EXPECT_EQ(items, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE"}));
  std::u16string chosen;
  bool firstPage = false, firstEnabled = false;
  OnEffectsPage(
      [&](HWND, HWND page) {
        chosen = ComboText(GetDlgItem(page, kCombo));
        firstPage = Checked(page, kFirstPage);
        firstEnabled = Enabled(page, kFirstPage);
        // back to no watermark: "First Page Only" goes off and greys
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, u" [none]"));
        EXPECT_FALSE(Checked(page, kFirstPage));
        EXPECT_FALSE(Enabled(page, kFirstPage));
      },
      out, false);
  EXPECT_EQ(chosen, u"Draft");
  EXPECT_TRUE(firstPage);
  EXPECT_TRUE(firstEnabled);
}

// The editor: typing a message over the no-watermark entry makes a new
// watermark with the no-watermark entry's settings; a name in use gets
// " #2"; OK hands it to the page, and the sheet's OK writes the pool.
TEST_F(EffectsPageTest, EditorCreatesAndRenamesAndThePoolKeepsIt) {
  StandardPool();
  std::vector<std::u16string> listed, afterNew;
  cvx::testing::PushModalScript([&](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Effects"));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    cvx::testing::PushModalScript([&](HWND editor) {
      listed = ListItems(GetDlgItem(editor, kWmList));
      // typing over " [none]": a new watermark
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmMessage, u"Secret"));
      EXPECT_EQ(ListItems(GetDlgItem(editor, kWmList)),
                (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Secret"}));
      // a name in use takes the next free number
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmMessage, u"Draft"));
      EXPECT_EQ(ListItems(GetDlgItem(editor, kWmList)),
                (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"Draft #2", u"SAMPLE"}));
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmSize, u"120"));
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmRadioAngle, u""));
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmAngle, u"400"));
      EXPECT_EQ(Text(GetDlgItem(editor, kWmAngle)), u"360");
      Picture(editor, "watermark_editor.png");
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDOK, u""));
    });
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
    EXPECT_EQ(ComboText(GetDlgItem(page, kCombo)), u"Draft #2");
    EXPECT_TRUE(Enabled(page, kFirstPage));
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  EXPECT_EQ(cvxtest::PromptPreferences(printer_, name_, {}, nullptr), IDOK);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE"}));
  std::vector<Decoded> pool = Pool();
  ASSERT_EQ(pool.size(), 5u);
  EXPECT_EQ(pool[4].name, u"Draft #2");
  EXPECT_EQ(pool[4].message, u"Draft");
  EXPECT_EQ(pool[4].size, 120);
  EXPECT_EQ(pool[4].angle, 360);
  EXPECT_EQ(pool[4].mode, 2);
  EXPECT_EQ(pool[4].shade, 1);  // the no-watermark entry's settings
}

// New with thirty watermarks and more listed shows the limit; New then
// Cancel leaves the list as it was.
TEST_F(EffectsPageTest, EditorNewIsLimitedAndCancelDropsTheNewEntry) {
  std::vector<std::vector<BYTE>> values = {PoolValue(u" [none]", u" [none]", u"Arial", 52, 80, 0, 1, 0, 0)};
  for (int i = 0; i < 30; i++) {
    std::u16string n = u"W" + std::u16string(1, char16_t(u'A' + i / 10)) + std::u16string(1, char16_t(u'0' + i % 10));
    values.push_back(PoolValue(n, n, u"Arial", 52, 80, 0, 1, 0, 0));
  }
  SetPool({values.begin(), values.begin() + 3});
  std::vector<std::u16string> before, after;
  OnEffectsPage(
      [&](HWND, HWND page) {
        cvx::testing::PushModalScript([&](HWND editor) {
          before = ListItems(GetDlgItem(editor, kWmList));
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmNew, u""));
          EXPECT_EQ(Text(GetDlgItem(editor, kWmMessage)), u"Untitled");
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmNew, u""));
          EXPECT_NE(ListItems(GetDlgItem(editor, kWmList)).size(), before.size());
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDCANCEL, u""));
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
        cvx::testing::PushModalScript([&](HWND editor) {
          after = ListItems(GetDlgItem(editor, kWmList));
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDCANCEL, u""));
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
      },
      {}, false);
  // the first New is kept when the second one is made; Cancel drops only the last
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), u"Untitled"), after.end());

  SetPool(values);
  cvx::testing::TakeMessageBoxes();
  OnEffectsPage(
      [&](HWND, HWND page) {
        cvx::testing::PushModalScript([&](HWND editor) {
          cvx::testing::PushMessageBoxAnswer(IDOK);
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmNew, u""));
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDCANCEL, u""));
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
      },
      {}, false);
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"The maximum number of watermarks has been saved on your computer.  You must delete some before more can "
            u"be saved.");
}

// Resizing: the percentage keeps what is typed until the edit is left,
// then raises it to 25; the scroll bar's end is 400; an A4 document fitted
// onto Letter with Scale to Fit shows trunc(min(2159/2100, 2794/2970) x 100).
TEST_F(EffectsPageTest, ResizingChoicesFollowTheirLimits) {
  std::vector<BYTE> a4 = DefaultDevmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(a4.data());
  pub->dmPaperSize = DMPAPER_A4;
  lstrcpynW(pub->dmFormName, u"A4", 32);
  pub->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
  OnEffectsPage(
      [&](HWND, HWND page) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kScaling, u""));
        EXPECT_TRUE(Enabled(page, kScaleEdit));
        EXPECT_FALSE(Enabled(page, kFitCombo));
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kScaleEdit, u"3"));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"3");
        Leave(page, kScaleEdit);
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"25");
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kScaleEdit, u"abc"));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"100");
        SendMessageW(page, WM_HSCROLL, SB_RIGHT, (LPARAM)GetDlgItem(page, kScroll));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"400");
        SendMessageW(page, WM_HSCROLL, SB_PAGELEFT, (LPARAM)GetDlgItem(page, kScroll));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"390");
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kDocOn, u""));
        EXPECT_FALSE(Enabled(page, kScaleEdit));
        EXPECT_TRUE(Enabled(page, kFitCombo));
        std::vector<std::u16string> papers = ComboItems(GetDlgItem(page, kFitCombo));
        std::string all;
        for (const auto& p : papers) all += Narrow(p) + "|";
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kFitCombo, u"Letter")) << all;
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kScaleToFit, u"1"));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"94");
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kActual, u""));
        EXPECT_EQ(Text(GetDlgItem(page, kScaleEdit)), u"100");
        EXPECT_FALSE(Enabled(page, kScaleToFit));
      },
      a4, false);
}

// Checking one margin box unchecks and greys the other two.
TEST_F(EffectsPageTest, MarginBoxesExcludeOneAnother) {
  OnEffectsPage(
      [&](HWND, HWND page) {
        if (!IsWindowVisible(GetDlgItem(page, kEmulate))) GTEST_SKIP() << "the sample offers no margin boxes";
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEmulate, u"1"));
        EXPECT_FALSE(Checked(page, kSymmetric));
        EXPECT_FALSE(Enabled(page, kSymmetric));
        EXPECT_FALSE(Enabled(page, kMinimize));
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEmulate, u"0"));
        EXPECT_TRUE(Enabled(page, kMinimize));
      },
      {}, false);
}

// Right-to-left languages: the page and the editor come from their
// right-to-left templates (the editor's preview buttons disabled).
TEST_F(EffectsPageTest, RightToLeftPageAndEditor) {
  StandardPool();
  cvx::testing::SetUiLanguage(0x040D);
  LONG_PTR pageStyle = 0, editorStyle = 0;
  bool previewEnabled = true;
  OnEffectsPage(
      [&](HWND sheet, HWND page) {
        pageStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
        Picture(sheet, "effects_page_rtl.png");
        cvx::testing::PushModalScript([&](HWND editor) {
          editorStyle = GetWindowLongPtrW(editor, GWL_EXSTYLE);
          previewEnabled = Enabled(editor, 442);
          Picture(editor, "watermark_editor_rtl.png");
          ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDCANCEL, u""));
        });
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
      },
      {}, false);
  EXPECT_TRUE(pageStyle & WS_EX_LAYOUTRTL);
  EXPECT_TRUE(editorStyle & WS_EX_LAYOUTRTL);
  EXPECT_FALSE(previewEnabled);
}

// With no watermark chosen the page's sketch shows none in every UI
// language. The no-watermark name is stored in the UI language's text, and
// the string module holds only a few strings in the other languages, so the
// page's strings fall back to English while the sheet is open.
TEST_F(EffectsPageTest, SketchShowsNoWatermarkWhenNoneIsChosenInEveryLanguage) {
  StandardPool();
  auto sketch = [&](LANGID language, const char16_t* watermark) {
    cvx::testing::SetUiLanguage(language);
    const std::string name = "effects_sketch_" + std::to_string(language) + (watermark ? "_marked" : "") + ".png";
    RECT area{}, onPage{};
    OnEffectsPage(
        [&](HWND, HWND page) {
          if (watermark != nullptr) {
            ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, watermark));
          }
          // the page draws the sketch over its preview button
          GetWindowRect(GetDlgItem(page, IDC_BTN_PREVIEW_PORT), &area);
          GetWindowRect(page, &onPage);
          Picture(page, name);
        },
        {}, false);
    cvxtest::PngPicture picture;
    std::string why;
    EXPECT_TRUE(cvxtest::ReadPng(cvtest::BuildLibDir() + "/../pictures/" + name, &picture, &why)) << why;
    std::vector<std::array<uint8_t, 3>> pixels;
    for (LONG y = area.top - onPage.top; y < area.bottom - onPage.top && y < picture.height; y++)
      for (LONG x = area.left - onPage.left; x < area.right - onPage.left && x < picture.width; x++)
        pixels.push_back(picture.at(x, y));
    return pixels;
  };
  const auto plain = sketch(0x0409, nullptr);
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(sketch(0x0409, u"Draft") != plain) << "the sketch shows a chosen watermark";
  for (LANGID language : {0x040D, 0x0401, 0x0407, 0x0411}) {
    SCOPED_TRACE(language);
    EXPECT_TRUE(sketch(language, nullptr) == plain) << "a watermark on the sketch";
  }
}

}  // namespace

namespace {

// Help on a control opens its topic; a control whose setting the
// administrator locked opens the lock topic instead.
TEST_F(EffectsPageTest, HelpShowsTheControlsTopicOrTheLockTopic) {
  auto topicOf = [&](int id) {
    std::u16string topic;
    OnEffectsPage(
        [&](HWND, HWND page) {
          cvx::testing::TakeShellCalls();
          HELPINFO info{};
          info.cbSize = sizeof info;
          info.iContextType = HELPINFO_WINDOW;
          info.iCtrlId = id;
          info.hItemHandle = GetDlgItem(page, id);
          SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
          for (const auto& call : cvx::testing::TakeShellCalls())
            if (call.function == "HtmlHelpW" && !call.args.empty()) topic = call.args[0];
        },
        {}, false);
    return topic.substr(topic.find_last_of(u'/') + 1);
  };
  EXPECT_EQ(topicOf(kCombo), u"14089.html");
  EXPECT_EQ(topicOf(kEdit), u"14091.html");
  EXPECT_EQ(topicOf(kScaleEdit), u"14053.html");
  std::u16string lock = u"Lock";
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PCFLockData\\Printing", u"Watermarks", REG_SZ,
                              reinterpret_cast<BYTE*>(lock.data()), DWORD(2 * lock.size() + 2)),
            (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(topicOf(kCombo), u"15147.html");
  EXPECT_EQ(topicOf(kEdit), u"14091.html");
}

}  // namespace

namespace {

// The inked pixels of a side: how many, their box and their darkest channel.
struct SideInk {
  long count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int darkest = 255;
  long grays = 0;  // inked pixels whose three channels are equal
};
SideInk InkOf(const pcltest::RasterSide& side) {
  SideInk ink;
  for (long y = 0; y < (long)side.rows.size(); ++y)
    for (long x = 0; x < side.width; ++x) {
      if (!side.Inked(x, y)) continue;
      const pcltest::Pixel& p = side.rows[(size_t)y][(size_t)x];
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.darkest = std::min({ink.darkest, (int)p[0], (int)p[1], (int)p[2]});
      if (p[0] == p[1] && p[1] == p[2]) ++ink.grays;
    }
  return ink;
}

// A watermark made in the editor (a message typed over " [none]", 72
// points, at the angle chosen), kept in the printer's pool and chosen with
// "First Page Only", is printed on the first page only: its ink lies in the
// middle of the sheet, along its angle, as high as 72 points allow, in the
// gray of its darkness (darkness 1: channel value 185); the second page
// stays blank.
TEST_F(EffectsPrintTest, AWatermarkMadeInTheEditorPrintsOnTheFirstPageAtItsAngleAndSize) {
  StandardPool();
  const struct {
    const char* name;
    std::function<void(HWND)> angle;
    bool upright;
  } cases[] = {
      {"level", [](HWND e) { ASSERT_TRUE(cvx::testing::SetDialogControl(e, kWmRadioLevel, u"")); }, false},
      {"at 90 degrees",
       [](HWND e) {
         ASSERT_TRUE(cvx::testing::SetDialogControl(e, kWmRadioAngle, u""));
         ASSERT_TRUE(cvx::testing::SetDialogControl(e, kWmAngle, u"90"));
       },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string message = u"PROOF" + Num(++n);
    std::vector<BYTE> out = OnEffectsPage([&](HWND sheet, HWND page) {
      cvx::testing::PushModalScript([&](HWND editor) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmMessage, message));
        ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmSize, u"72"));
        c.angle(editor);
        if (n == 2) Picture(editor, "watermark_editor_upright.png");
        ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDOK, u""));
      });
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
      EXPECT_EQ(ComboText(GetDlgItem(page, kCombo)), message);
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kFirstPage, u"1"));
      if (n == 2) Picture(sheet, "effects_page_upright_watermark.png");
    });
    std::vector<Decoded> pool = Pool();
    EXPECT_TRUE(std::any_of(pool.begin(), pool.end(), [&](const Decoded& d) { return d.name == message; }))
        << "the new watermark is kept in the pool";
    ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));

    const std::vector<pcltest::RasterSide> sides = PrintBlankPages(2);
    ASSERT_EQ(sides.size(), 2u);
    const SideInk first = InkOf(sides[0]);
    ASSERT_GT(first.count, 1000) << "the watermark's ink on the first page";
    EXPECT_EQ(InkOf(sides[1]).count, 0) << "the second page gets none";
    const long w = sides[0].width, h = (long)sides[0].rows.size();
    EXPECT_NEAR((first.left + first.right) / 2.0, w / 2.0, w / 20.0);
    EXPECT_NEAR((first.top + first.bottom) / 2.0, h / 2.0, h / 20.0);
    // 72 points at 300 dots per inch: a font 300 dots high, whose capitals
    // and figures stand between a half and the whole of it
    const long along = c.upright ? first.bottom - first.top : first.right - first.left;
    const long across = c.upright ? first.right - first.left : first.bottom - first.top;
    EXPECT_GT(along, 3 * across);
    EXPECT_GT(across, 150);
    EXPECT_LE(across, 300);
    EXPECT_GE(first.darkest, 180) << "a light gray, not black";
    EXPECT_LE(first.darkest, 190);
    EXPECT_EQ(first.grays, first.count) << "gray ink only";
  }
}

}  // namespace

namespace {

// What the option tree shows for an item: its value and its options.
cvx::testing::OptItemRow TreeRow(HWND tree, const std::u16string& item) {
  for (const cvx::testing::OptItemRow& row : cvx::testing::OptItemRows(tree))
    if (row.name == item) return row;
  return {};
}

// A watermark the person made in the editor is one of the option tree's
// watermarks, listed as the Effects page lists them; chosen there, it is
// the watermark the settings print (the same ink as when it is chosen on the
// Effects page), and the tree shows it when the sheet is opened again.
TEST_F(EffectsPrintTest, AWatermarkOfThePersonsOwnIsChosenInTheOptionTree) {
  StandardPool();
  std::vector<std::u16string> effectsList;
  std::vector<BYTE> out = OnEffectsPage([&](HWND, HWND page) {
    cvx::testing::PushModalScript([&](HWND editor) {
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmMessage, u"MINE"));
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, kWmSize, u"72"));
      ASSERT_TRUE(cvx::testing::SetDialogControl(editor, IDOK, u""));
    });
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kEdit, u""));
    effectsList = ComboItems(GetDlgItem(page, kCombo));
    // made, but not printed for now
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, u" [none]"));
  });
  ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
  ASSERT_EQ(effectsList, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"MINE", u"SAMPLE"}));
  EXPECT_EQ(InkOf(PrintBlankPages(1).at(0)).count, 0);

  // The tree on the next sheet.
  auto onTree = [&](const std::function<void(HWND tree)>& act) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
      act((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> dm;
    EXPECT_EQ(cvxtest::PromptPreferences(printer_, name_, {}, &dm), IDOK);
    EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, dm));
  };
  cvx::testing::OptItemRow before;
  onTree([&](HWND tree) {
    before = TreeRow(tree, u"Watermarks");
    EXPECT_TRUE(cvx::testing::ChooseOptItem(tree, u"Watermarks", u"MINE"));
    Picture(GetParent(tree), "option_tree_own_watermark.png");
  });
  EXPECT_EQ(before.options, effectsList);
  EXPECT_EQ(before.value, u" [none]");
  const SideInk fromTree = InkOf(PrintBlankPages(1).at(0));
  EXPECT_GT(fromTree.count, 1000) << "the watermark chosen in the tree is printed";

  cvx::testing::OptItemRow again;
  onTree([&](HWND tree) { again = TreeRow(tree, u"Watermarks"); });
  EXPECT_EQ(again.value, u"MINE");

  // chosen on the Effects page instead: the same ink
  out = OnEffectsPage([&](HWND, HWND page) {
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, u" [none]"));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kCombo, u"MINE"));
  });
  ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
  const SideInk fromPage = InkOf(PrintBlankPages(1).at(0));
  EXPECT_EQ(fromPage.count, fromTree.count);
  EXPECT_EQ(fromPage.left, fromTree.left);
  EXPECT_EQ(fromPage.top, fromTree.top);
  EXPECT_EQ(fromPage.darkest, fromTree.darkest);

  // and back to none in the tree: nothing printed
  onTree([&](HWND tree) { EXPECT_TRUE(cvx::testing::ChooseOptItem(tree, u"Watermarks", u" [none]")); });
  EXPECT_EQ(InkOf(PrintBlankPages(1).at(0)).count, 0);
}

}  // namespace
