// The summary of the simplified Printing Shortcuts page on the sample
// printer's printing preferences: the items of each shortcut shown as
// controls (a labelled drop-down per item, the Copies edit), each changed
// as a person changes it, kept with OK, and found in the job printed next
// (its job header read back); choices the page refuses keep the control's
// last valid value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"
#include "commonrenderextn/render/tests/streamdecoder.h"

namespace summarytest {
namespace {

namespace fs = std::filesystem;

std::string Narrow(const std::u16string& w) { return std::string(w.begin(), w.end()); }

constexpr int kList = 956, kCopiesEdit = 655, kCopiesLabel = 608;

std::u16string WindowText(HWND h) {
  WCHAR sz[256] = {};
  GetWindowTextW(h, sz, 256);
  return sz;
}

// A label's text as a person reads it: without its mnemonic and colon.
std::u16string Bare(std::u16string text) {
  std::erase(text, u'&');
  if (!text.empty() && text.back() == u':') text.pop_back();
  return text;
}

// One summary item as the page shows it.
struct ShownItem {
  std::u16string label;
  std::vector<std::u16string> entries;  // a drop-down's entries; an edit's text
  std::u16string selected;
  bool enabled = true;
  int id = 0;  // the control
};

// The summary controls the page shows, in the order of their ids (the
// order the items were made in), the Copies edit last.
std::vector<ShownItem> Summary(HWND page) {
  std::vector<ShownItem> items;
  for (int id = 500; id < 560; ++id) {
    HWND h = GetDlgItem(page, id);
    if (h == nullptr || !IsWindowVisible(h)) continue;
    WCHAR cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (lstrcmpiW(cls, u"ComboBox") != 0) continue;
    ShownItem item;
    item.id = id;
    item.label = Bare(WindowText(GetDlgItem(page, id - 1)));
    item.enabled = IsWindowEnabled(h) != FALSE;
    const LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR sz[256] = {};
      SendMessageW(h, CB_GETLBTEXT, (WPARAM)i, (LPARAM)sz);
      item.entries.push_back(sz);
    }
    const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && sel < n) item.selected = item.entries[(size_t)sel];
    items.push_back(item);
  }
  if (HWND h = GetDlgItem(page, kCopiesEdit); h != nullptr && IsWindowVisible(h)) {
    ShownItem item;
    item.id = kCopiesEdit;
    item.label = Bare(WindowText(GetDlgItem(page, kCopiesLabel)));
    item.selected = WindowText(h);
    item.enabled = IsWindowEnabled(h) != FALSE;
    items.push_back(item);
  }
  return items;
}

const ShownItem* Find(const std::vector<ShownItem>& items, const std::u16string& label) {
  for (const ShownItem& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

class SummaryItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "summaryitems" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.descriptionEdits = DescriptionEdits();
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter();
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, u"CVX Office"));
  }
  // Changes to the sample's description for a fixture of its own.
  virtual std::vector<std::pair<std::string, std::string>> DescriptionEdits() const { return {}; }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetMessageBoxHandler(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the settings kept last, shows the
  // Printing Shortcuts page, lets `act` work on it (and writes the sheet's
  // picture when asked), presses OK and keeps what the sheet gives back as
  // the printer's defaults. The page's summary as `act` left it.
  std::vector<ShownItem> UsePage(const std::function<void(HWND page)>& act, const std::string& png = "") {
    std::vector<ShownItem> seen;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"Printing Shortcuts"))) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        if (page != nullptr && GetDlgItem(page, kList) != nullptr) {
          act(page);
          seen = Summary(page);
        }
      }
      if (!png.empty()) {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, u"CVX Office", kept_, &out);
    EXPECT_EQ(rc, IDOK);
    if (rc == IDOK) {
      kept_ = out;
      EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
    }
    return seen;
  }

  static void Pick(HWND page, const std::u16string& shortcut) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kList, shortcut)) << Narrow(shortcut);
  }
  // Chooses an entry in the summary drop-down of that label; false when the
  // page shows no such item or entry.
  static bool Choose(HWND page, const std::u16string& label, const std::u16string& entry) {
    const ShownItem* item = nullptr;
    const std::vector<ShownItem> items = Summary(page);
    item = Find(items, label);
    return item != nullptr && cvx::testing::SetDialogControl(page, item->id, entry);
  }

  std::string Printed() {
    return cvxtest::PrintedStream("CVX Office", {cvxtest::SampleDocument()},
                                  root_ + "/job" + std::to_string(++jobs_) + ".prn");
  }

  HANDLE printer_ = nullptr;
  std::string root_;
  std::vector<BYTE> kept_;
  int jobs_ = 0;
};

// Each shortcut's items as the page shows them: a labelled drop-down per
// item the printer offers, listing the shortcut's options by the names the
// printer gives them, the shortcut's own choice selected; the Copies edit
// with the shortcut's count; a hidden single-option item shows nothing.
// Each pictured.
TEST_F(SummaryItemsTest, EachShortcutShowsItsItems) {
  using Items = std::vector<std::pair<std::u16string, std::vector<std::u16string>>>;  // label: selected, entries...
  struct Case {
    const char16_t* shortcut;
    Items items;
  };
  const Case cases[] = {
      {u"General Everyday Printing",
       {{u"Paper type", {u"Plain Paper", u"Plain Paper", u"Premium Inkjet Paper", u"Brochure Paper, Matte"}},
        {u"Print quality", {u"Normal", u"Draft", u"Normal", u"Best"}},
        {u"Print on both sides", {u"None", u"None", u"Flip on Long Edge", u"Flip on Short Edge"}}}},
      {u"Two-sided (Duplex) Printing",
       {{u"Print on both sides", {u"Flip on Long Edge", u"Flip on Long Edge", u"Flip on Short Edge"}},
        {u"Paper type", {u"Plain Paper", u"Plain Paper", u"Premium Inkjet Paper"}},
        {u"Print quality", {u"Normal", u"Draft", u"Normal", u"Best"}}}},
      {u"Photo Printing",
       {{u"Paper type",
         {u"Photo Paper, Glossy", u"Photo Paper, Glossy", u"Brochure Paper, Matte", u"Premium Inkjet Paper"}},
        {u"Print quality", {u"Best", u"Normal", u"Best"}},
        {u"Color options", {u"Color", u"Color", u"Grayscale"}}}},
      {u"Envelopes",
       {{u"Paper size",
         {u"Envelope #10", u"Envelope #10", u"Envelope DL", u"Envelope C5", u"Envelope C6", u"Envelope Monarch"}}}},
      {u"Fast Draft Printing",
       {{u"Print quality", {u"Fast Draft", u"Fast Draft", u"Draft"}},
        {u"Paper type", {u"Plain Paper", u"Plain Paper"}},
        {u"Print on both sides", {u"None", u"None", u"Flip on Long Edge"}},
        {u"Pages per sheet", {u"1 page per sheet", u"1 page per sheet", u"2 pages per sheet", u"4 pages per sheet"}},
        {u"Print in grayscale", {u"Off", u"Off", u"On"}},
        {u"Copies", {u"1"}}}},
  };
  const std::string dir = cvtest::BuildLibDir() + "/..";
  for (const Case& c : cases) {
    const std::string name = Narrow(c.shortcut);
    SCOPED_TRACE(name);
    const std::string png = dir + "/cvxui_summary_" + name.substr(0, name.find(' ')) + ".png";
    fs::remove(png);
    const std::vector<ShownItem> shown = UsePage([&](HWND page) { Pick(page, c.shortcut); }, png);
    EXPECT_TRUE(fs::exists(png));
    Items got;
    for (const ShownItem& i : shown) {
      std::vector<std::u16string> v = {i.selected};
      v.insert(v.end(), i.entries.begin(), i.entries.end());
      got.emplace_back(i.label, v);
      EXPECT_TRUE(i.enabled) << Narrow(i.label);
    }
    EXPECT_EQ(got, c.items);
  }
}

// How many sides a vector stream prints, and how many times the printer
// prints each of them (its PJL copy count times the plot and its replots).
size_t SidesOf(const std::string& stream) {
  const std::vector<std::string> tokens = streamtest::Decode(stream);
  return size_t(std::count(tokens.begin(), tokens.end(), "PG;"));
}
std::vector<long> PrintsPerSide(const std::string& stream) {
  long copies = 1;
  std::vector<long> prints;
  for (const std::string& t : streamtest::Decode(stream, streamtest::Mode::PJL)) {
    if (t.rfind("@PJL SET COPIES=", 0) == 0) copies = std::strtol(t.c_str() + 16, nullptr, 10);
    if (t == "PG;") prints.push_back(copies);
    if (t.rfind("RP", 0) == 0 && !prints.empty()) prints.back() = copies * (1 + std::strtol(t.c_str() + 2, nullptr, 10));
  }
  return prints;
}

// Each item changed on the page, kept with OK, reaches the next job: its
// header (paper type, quality, two-sided and its binding, the paper's size
// in 1/720 inch, colour or grayscale), the sides it prints (two pages on
// one with 2 pages per sheet) and the copies; the next sheet shows it.
TEST_F(SummaryItemsTest, EachItemChangedReachesTheNextJob) {
  struct Case {
    const char16_t* shortcut;
    const char16_t* label;
    const char16_t* entry;
    std::function<void(const std::string& stream)> check;
  };
  auto header = [](const std::string& s) { return cvxtest::PjlSettings(s); };
  const Case cases[] = {
      {u"General Everyday Printing", u"Paper type", u"Premium Inkjet Paper", [&](const std::string& s) { EXPECT_EQ(header(s)["MEDIATYPE"], "PREMIUM"); }},
      {u"General Everyday Printing", u"Print quality", u"Best", [&](const std::string& s) { EXPECT_EQ(header(s)["PRINTQUALITY"], "BEST"); }},
      {u"General Everyday Printing", u"Print on both sides", u"Flip on Short Edge",
       [&](const std::string& s) {
         EXPECT_EQ(header(s)["DUPLEX"], "ON");
         EXPECT_EQ(header(s)["BINDING"], "SHORTEDGE");
       }},
      {u"General Everyday Printing", u"Print on both sides", u"Flip on Long Edge",
       [&](const std::string& s) {
         EXPECT_EQ(header(s)["DUPLEX"], "ON");
         EXPECT_EQ(header(s)["BINDING"], "LONGEDGE");
       }},
      // Envelope DL, 110 x 220 mm: 3118 x 6236 in 1/720 inch
      {u"Envelopes", u"Paper size", u"Envelope DL",
       [&](const std::string& s) {
         EXPECT_NEAR(cvxtest::PjlNumber(s, "PAPERWIDTH"), 3118, 2);
         EXPECT_NEAR(cvxtest::PjlNumber(s, "PAPERLENGTH"), 6236, 2);
       }},
      {u"Fast Draft Printing", u"Pages per sheet", u"2 pages per sheet", [&](const std::string& s) { EXPECT_EQ(SidesOf(s), 1u); }},
      {u"Fast Draft Printing", u"Print in grayscale", u"On", [&](const std::string& s) { EXPECT_EQ(header(s)["RENDERMODE"], "GRAYSCALE"); }},
      {u"Fast Draft Printing", u"Copies", u"3", [&](const std::string& s) { EXPECT_EQ(PrintsPerSide(s), (std::vector<long>{3, 3})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.label) + ": " + Narrow(c.entry));
    // the shortcut as it stands, then the one item changed
    UsePage([&](HWND page) {
      Pick(page, u"Photo Printing");
      Pick(page, c.shortcut);
    });
    std::vector<ShownItem> shown = UsePage([&](HWND page) {
      if (std::u16string(c.label) == u"Copies") EXPECT_TRUE(cvx::testing::SetDialogControl(page, kCopiesEdit, c.entry));
      else EXPECT_TRUE(Choose(page, c.label, c.entry));
    });
    const ShownItem* item = Find(shown, c.label);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->selected, c.entry);
    const std::string stream = cvxtest::PrintedStream("CVX Office", {cvxtest::SampleDocument(), cvxtest::SampleDocument()},
                                                      root_ + "/job" + std::to_string(++jobs_) + ".prn");
    c.check(stream);
    // the next sheet shows the choice again
    shown = UsePage([](HWND) {});
    item = Find(shown, c.label);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->selected, c.entry);
  }
}

// A Copies edit given text that is no number, 0, or more than 9999 copies
// (typed or pasted past the edit's four places): the page takes one copy
// and shows it, and the next job prints each side once.
TEST_F(SummaryItemsTest, CopiesThatAreNoCountGiveOneCopy) {
  for (const char16_t* typed : {u"12a", u"0", u"100000", u"-3"}) {
    SCOPED_TRACE(Narrow(typed));
    UsePage([&](HWND page) {
      Pick(page, u"Photo Printing");
      Pick(page, u"Fast Draft Printing");
      EXPECT_TRUE(cvx::testing::SetDialogControl(page, kCopiesEdit, u"3"));
    });
    const std::vector<ShownItem> shown =
        UsePage([&](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kCopiesEdit, typed)); });
    const ShownItem* copies = Find(shown, u"Copies");
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->selected, u"1");
    const std::string stream = cvxtest::PrintedStream("CVX Office", {cvxtest::SampleDocument(), cvxtest::SampleDocument()},
                                                      root_ + "/job" + std::to_string(++jobs_) + ".prn");
    EXPECT_EQ(PrintsPerSide(stream), (std::vector<long>{1, 1}));
  }
}

// A printer without its duplex unit: the two-sided shortcut's duplex item
// offers "None" alone (the options the printer cannot print are left out)
// and its job prints one-sided; the other items are as they were.
class NoDuplexUnitTest : public SummaryItemsTest {
 protected:
  std::vector<std::pair<std::string, std::string>> DescriptionEdits() const override {
    return {{"*Name: \"Duplex Unit\"\n    *Installable?: TRUE\n    *DefaultOption: INSTALLED",
             "*Name: \"Duplex Unit\"\n    *Installable?: TRUE\n    *DefaultOption: NOTINSTALLED"}};
  }
};

TEST_F(NoDuplexUnitTest, TheDuplexItemOffersNoneAlone) {
  const std::vector<ShownItem> shown = UsePage([](HWND page) { Pick(page, u"Two-sided (Duplex) Printing"); });
  const ShownItem* duplex = Find(shown, u"Print on both sides");
  ASSERT_NE(duplex, nullptr);
  EXPECT_EQ(duplex->entries, (std::vector<std::u16string>{u"None"}));
  EXPECT_EQ(duplex->selected, u"None");
  const ShownItem* media = Find(shown, u"Paper type");
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->entries, (std::vector<std::u16string>{u"Plain Paper", u"Premium Inkjet Paper"}));
  EXPECT_EQ(cvxtest::PjlSettings(Printed())["DUPLEX"], "OFF");
}

}  // namespace
}  // namespace summarytest
