// The custom paper size dialog on the sample printer, driven as a person
// would: the paper it opens with, the limits of the helper document, the
// width and length checks, saving a size into the user's custom forms (and
// what the sheet's DEVMODE then names), replacing, refusing and deleting
// sizes, and the borderless mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/custompaperdlg.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

using rulestest::RulesSheet;

std::u16string TextOf(HWND h) {
  WCHAR sz[300] = {};
  GetWindowTextW(h, sz, 300);
  return sz;
}

// A person's actions on the open dialog; each is handled before the next.
void Type(HWND edit, const std::u16string& text) {
  EXPECT_TRUE(cvx::testing::ClickWindow(edit));
  cvx::testing::PumpMessages();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  EXPECT_TRUE(cvx::testing::TypeText(text));
  cvx::testing::PumpMessages();
}
void Click(HWND dlg, int id) {
  EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, id)));
  cvx::testing::PumpMessages();
}

class CustomPaperDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "custompaper" + std::to_string(++n);
    setup.modules = {"cvxstrings"};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    ASSERT_TRUE(CCVUIBase::BEnsureRestrictedUserGuid(name.c_str()));
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    module_ = LoadLibraryExW(cvx::base::Utf8ToWide(lib).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    std::string path = cvtest::SourceDir() + "/models/office/cvxoffice.xml";
    ASSERT_TRUE(rules_.BOpen(cvx::base::Utf8ToWide(path).c_str()));
    MakeSheet({});
    cvx::testing::TakeMessageBoxes();
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::TakeMessageBoxes();
    page_.reset();
    if (info_.pwPaperIds != nullptr) LocalFree(info_.pwPaperIds);
    if (info_.pPaperSizes != nullptr) LocalFree(info_.pPaperSizes);
    sheet_.reset();
    if (module_ != nullptr) FreeLibrary(module_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The sheet the page belongs to: paper Letter unless said, the features
  // given on top of the paper size.
  void MakeSheet(std::vector<rulestest::FeatureSpec> extra) {
    std::vector<rulestest::FeatureSpec> features = {
        {"PaperSize", rulestest::Options({u"LETTER", u"A4"}), DMPUB_FORMNAME, 0}};
    features.insert(features.end(), extra.begin(), extra.end());
    sheet_ = std::make_unique<RulesSheet>(features);
    sheet_->Printer(printer_, u"CVX Office");
    sheet_->work_.dwPDLType = CV_PDL_CVGL2;
    sheet_->context.m_UIState.dwPDLType = CV_PDL_CVGL2;
    sheet_->pub_.dmPaperSize = DMPAPER_LETTER;
    ASSERT_TRUE(sheet_->context.BLoadStringResourceModule(u"CVX Office"));
    SetPaperTable(DMPAPER_LETTER, POINT{2159, 2794});
    page_ = std::make_unique<CCVPaperQualityTab>();
    params_ = CVPAGEPARAMS{};
    params_.apv[0] = page_.get();
    params_.apv[1] = &sheet_->context;
    params_.apv[3] = &info_;
    params_.apv[4] = &rules_;
  }

  // The printer's paper list of the sheet: one paper.
  void SetPaperTable(WORD id, POINT size) {
    if (info_.pwPaperIds != nullptr) LocalFree(info_.pwPaperIds);
    if (info_.pPaperSizes != nullptr) LocalFree(info_.pPaperSizes);
    info_ = CVSHEETINFO{};
    info_.cPapers = 1;
    info_.pwPaperIds = static_cast<WORD*>(LocalAlloc(LPTR, sizeof(WORD)));
    info_.pwPaperIds[0] = id;
    info_.pPaperSizes = static_cast<POINT*>(LocalAlloc(LPTR, sizeof(POINT)));
    info_.pPaperSizes[0] = size;
  }

  // Opens the dialog; the script acts as the person.
  INT_PTR Open(std::function<void(HWND)> script) {
    bool ran = false;
    cvx::testing::PushModalScript([&](HWND dlg) {
      ran = true;
      script(dlg);
    });
    INT_PTR r = CCVCustomPaperSizeDlg::IShowModal(nullptr, module_, &params_);
    EXPECT_TRUE(ran);
    return r;
  }

  // The stored custom form of that name: {width, length} in micrometres,
  // its form flags, or nothing.
  struct Stored {
    bool found = false;
    LONG cx = 0, cy = 0;
    WORD flags = 0;
    SHORT id = -1;
  };
  Stored Form(const std::u16string& name) {
    Stored s;
    CCVFormStore* store = CCVFormStore::PGetInstance();
    SHORT i = store->SFindFormIndex(name.c_str(), 1, printer_);
    CVFORMENTRY e{};
    if (i >= 0 && store->BGetForm(SHORT(CV_STORED_FORM_BASE + i), printer_, &e)) {
      s = Stored{true, e.Size.cx, e.Size.cy, e.wFormFlags, SHORT(CV_STORED_FORM_BASE + i)};
    }
    return s;
  }
  void SaveForm(const std::u16string& name, LONG cx, LONG cy, WORD flags = CV_FORMFLAG_USER_CUSTOM) {
    FORM_INFO_1W form{};
    std::u16string n = name;
    form.pName = n.data();
    form.Size = SIZEL{cx, cy};
    form.ImageableArea = RECTL{0, 0, cx, cy};
    CCVFormStore::PGetInstance()->VSaveStoredForm(&form, printer_, flags);
  }
  std::string Picture(const std::string& name) {
    std::string dir = cvtest::BuildLibDir() + "/../pictures/paperquality";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }

  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
  CCVXmlRules rules_;
  std::unique_ptr<RulesSheet> sheet_;
  std::unique_ptr<CCVPaperQualityTab> page_;
  CVSHEETINFO info_{};
  CVPAGEPARAMS params_{};
};

TEST_F(CustomPaperDialogTest, OpensWithTheCurrentPaperAndTheHelperDocumentsLimits) {
  EXPECT_EQ(Open([&](HWND dlg) {
              EXPECT_EQ(TextOf(dlg), u"Custom Paper Size");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_PAPER_NAME)), u"Custom");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), u"8.50");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_LENGTH)), u"11.00");
              // 76200 to 215900 and 127000 to 355600 micrometres
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_STA_WIDTH2)), u"(3.00 - 8.50)");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_STA_LENGTH2)), u"(5.00 - 14.00)");
              EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RB_INCHES), UINT(BST_CHECKED));
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_BTN_SAVE)), u"Sa&ve");
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
              // no borderless custom sizes on this printer
              EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDC_CHK_BORDERLESS)));
              EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_TXT_PAPER_NAME, EM_GETLIMITTEXT, 0, 0), 31);
              // the person switches to millimetres
              Click(dlg, IDC_RB_MILLIMETERS);
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), u"215.90");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_LENGTH)), u"279.40");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_STA_WIDTH2)), u"(76.20 - 215.90)");
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_STA_LENGTH2)), u"(127.00 - 355.60)");
              EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("custom_paper_size.png")));
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(CCVFormStore::PGetInstance()->SGetFormCount(1, printer_), 0);
  // the limits reach the dialog only while it is open
  EXPECT_EQ(rules_.m_pCustomSizeLimits, nullptr);

  // without the rules object the dialog cannot work and ends at once
  params_.apv[4] = nullptr;
  EXPECT_EQ(CCVCustomPaperSizeDlg::IShowModal(nullptr, module_, &params_), -1);
  params_.apv[4] = &rules_;

  // a metric user sees millimetres; right-to-left languages the mirrored template
  sheet_->context.m_UIState.dwMetric = 1;
  sheet_->context.m_fRightToLeft = TRUE;
  Open([&](HWND dlg) {
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RB_MILLIMETERS), UINT(BST_CHECKED));
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), u"215.90");
    EXPECT_NE(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("custom_paper_size_rtl.png")));
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
}

TEST_F(CustomPaperDialogTest, WidthAndLengthAreKeptWithinTheLimits) {
  const struct {
    bool mm;
    const char16_t* width;
    const char16_t* after;
  } cases[] = {
      {false, u"5", u"5"},            // a plain number inside is left as typed
      {false, u"5.25", u"5.25"},
      {false, u"90000", u"8.50"},     // above the largest: the maximum
      {true, u"3000000", u"215.90"},
      {false, u"2", u"3.00"},         // below the smallest: the minimum
      {true, u"10", u"76.20"},
      {false, u"6.", u"6.00"},        // not a plain number: rewritten
      {false, u"6.5.1", u"6.50"},
      {false, u"abc", u"3.00"},       // no number is 0, the minimum
  };
  Open([&](HWND dlg) {
    for (const auto& c : cases) {
      SCOPED_TRACE(cvx::base::WideToUtf8(c.width));
      Click(dlg, c.mm ? IDC_RB_MILLIMETERS : IDC_RB_INCHES);
      Type(GetDlgItem(dlg, IDC_TXT_WIDTH), c.width);
      Click(dlg, IDC_TXT_LENGTH);  // the width loses the focus
      EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), c.after);
    }
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
  // the plain-number test itself
  for (auto [text, plain] : {std::pair{u"8.5", true}, {u".5", true}, {u"", true}, {u"8.", false},
                             {u"8.5.1", false}, {u"8,5", false}, {u"-1", false}})
    EXPECT_EQ(CCVCustomPaperSizeDlg::BIsNumberText(text) != FALSE, plain) << cvx::base::WideToUtf8(text);
}

// A size typed in millimetres is kept to the nearest 0.01 inch: 210 x 297
// mm are 8.27 x 11.69 in., that is 210058 x 296926 micrometres.
TEST_F(CustomPaperDialogTest, SaveStoresTheSizeAndOKLeavesItAsTheSheetsPaper) {
  EXPECT_EQ(Open([&](HWND dlg) {
              Type(GetDlgItem(dlg, IDC_TXT_PAPER_NAME), u"Flyer");
              Click(dlg, IDC_RB_MILLIMETERS);
              Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"210");
              Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"297");
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
              EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_BTN_SAVE)), u"Sa&ve");
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
              Click(dlg, IDC_BTN_SAVE);
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
              Click(dlg, IDOK);
            }),
            IDOK);
  EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
  Stored s = Form(u"Flyer");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.cx, 210058);
  EXPECT_EQ(s.cy, 296926);
  EXPECT_EQ(s.flags, CV_FORMFLAG_USER_CUSTOM);
  // the sheet's DEVMODE names the stored form, its size in tenths of a millimetre
  EXPECT_EQ(sheet_->pub_.dmPaperSize, s.id);
  EXPECT_EQ(std::u16string(sheet_->pub_.dmFormName), u"Flyer");
  EXPECT_EQ(sheet_->pub_.dmPaperWidth, 2100);
  EXPECT_EQ(sheet_->pub_.dmPaperLength, 2969);

  // opened again on it: the name, its size, and Delete
  SetPaperTable(WORD(s.id), POINT{2100, 2969});
  Open([&](HWND dlg) {
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_PAPER_NAME)), u"Flyer");
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), u"8.27");
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_BTN_SAVE)), u"De&lete");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
}

TEST_F(CustomPaperDialogTest, ALengthShorterThanTheWidthIsOfferedForSwapping) {
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    Open([&](HWND dlg) {
      Type(GetDlgItem(dlg, IDC_TXT_PAPER_NAME), u"Wide");
      Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"8");
      Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"6");
      cvx::testing::PushMessageBoxAnswer(answer);
      Click(dlg, IDC_BTN_SAVE);
      auto boxes = cvx::testing::TakeMessageBoxes();
      EXPECT_EQ(boxes.size(), 1u);
      if (!boxes.empty()) { EXPECT_EQ(boxes[0].caption, u"Feature tip"); }
      if (!boxes.empty()) { EXPECT_EQ(boxes[0].type, UINT(MB_OKCANCEL)); }
      const bool swapped = answer == IDOK;
      EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_WIDTH)), swapped ? u"6" : u"8");
      EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_LENGTH)), swapped ? u"8" : u"6");
      if (!swapped) { EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_TXT_WIDTH)); }
      SendMessageW(dlg, WM_CLOSE, 0, 0);
    });
    Stored s = Form(u"Wide");
    EXPECT_EQ(s.found, answer == IDOK);
    if (s.found) { EXPECT_EQ(s.cx, 6 * 25400); }
  }
}

TEST_F(CustomPaperDialogTest, NamesThatCannotBeSavedAndReplacingAUserSize) {
  SaveForm(u"Mine", 127000, 177800);
  EXPECT_EQ(Open([&](HWND dlg) {
              HWND name = GetDlgItem(dlg, IDC_TXT_PAPER_NAME), save = GetDlgItem(dlg, IDC_BTN_SAVE);
              // "Custom" in any case, blanks, and a printer form's name are never offered
              for (const char16_t* n : {u"custom", u"   ", u"Letter"}) {
                Type(name, n);
                Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"12");
                EXPECT_FALSE(IsWindowEnabled(save)) << cvx::base::WideToUtf8(n);
              }
              // a user size of that name: asked before it is replaced
              Type(name, u"Mine");
              Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"4");
              Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"6");
              EXPECT_EQ(TextOf(save), u"Sa&ve");
              EXPECT_TRUE(IsWindowEnabled(save));
              cvx::testing::PushMessageBoxAnswer(IDNO);
              Click(dlg, IDC_BTN_SAVE);
              auto boxes = cvx::testing::TakeMessageBoxes();
              EXPECT_EQ(boxes.size(), 1u);
              if (!boxes.empty()) { EXPECT_EQ(boxes[0].type, UINT(MB_YESNO)); }
              EXPECT_EQ(GetFocus(), name);
              EXPECT_EQ(Form(u"Mine").cx, 127000);
              cvx::testing::PushMessageBoxAnswer(IDYES);
              Click(dlg, IDC_BTN_SAVE);
              EXPECT_EQ(cvx::testing::TakeMessageBoxes().size(), 1u);
              EXPECT_EQ(Form(u"Mine").cx, 4 * 25400);
              EXPECT_EQ(Form(u"Mine").cy, 6 * 25400);
              Click(dlg, IDOK);
            }),
            IDOK);
  EXPECT_FALSE(Form(u"Letter").found);
  EXPECT_EQ(CCVFormStore::PGetInstance()->SGetFormCount(1, printer_), 1);

  // on the PostScript road sizes are printer forms: a built-in form's name
  // is offered, then refused
  sheet_->context.m_UIState.dwPDLType = CV_PDL_PS;
  Open([&](HWND dlg) {
    HWND name = GetDlgItem(dlg, IDC_TXT_PAPER_NAME);
    Type(name, u"Letter");
    Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"12");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
    Click(dlg, IDC_BTN_SAVE);
    auto boxes = cvx::testing::TakeMessageBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) { EXPECT_EQ(boxes[0].type, UINT(MB_OK)); }
    EXPECT_EQ(GetFocus(), name);
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
}

// With oversize papers supported a saved size gets its twin, and deleting
// a size takes its twin and the size of the same name with the oversize
// suffix with it; a declined confirmation deletes nothing.
TEST_F(CustomPaperDialogTest, DeleteTakesTheOversizeTwinsAlong) {
  MakeSheet({{"CVOversizePaperSupported", rulestest::Options({u"TRUE"}), 0, 0}});
  Open([&](HWND dlg) {
    Type(GetDlgItem(dlg, IDC_TXT_PAPER_NAME), u"Poster");
    Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"8");
    Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"12");
    Click(dlg, IDC_BTN_SAVE);
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(Form(u"Poster").found);
  Stored twin = Form(u"Oversize: Poster");
  ASSERT_TRUE(twin.found);
  EXPECT_EQ(twin.flags, CV_FORMFLAG_USER_CUSTOM | CV_FORMFLAG_BORDERLESS);
  EXPECT_EQ(twin.cx, 8 * 25400);
  SaveForm(u"Poster - oversize", 203200, 304800);

  for (int answer : {IDCANCEL, IDOK}) {
    Open([&](HWND dlg) {
      Type(GetDlgItem(dlg, IDC_TXT_PAPER_NAME), u"Poster");
      Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"8");
      Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"12");
      EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_BTN_SAVE)), u"De&lete");
      cvx::testing::PushMessageBoxAnswer(answer);
      Click(dlg, IDC_BTN_SAVE);
      auto boxes = cvx::testing::TakeMessageBoxes();
      EXPECT_EQ(boxes.size(), 1u);
      if (!boxes.empty()) { EXPECT_EQ(boxes[0].text, u"Are you sure you want to delete the selected item?"); }
      if (!boxes.empty()) { EXPECT_EQ(boxes[0].type, UINT(MB_ICONWARNING | MB_OKCANCEL)); }
      SendMessageW(dlg, WM_CLOSE, 0, 0);
    });
    const bool gone = answer == IDOK;
    for (const char16_t* n : {u"Poster", u"Oversize: Poster", u"Poster - oversize", u"Oversize: Poster - oversize"})
      if (n != std::u16string(u"Oversize: Poster - oversize")) { EXPECT_EQ(Form(n).found, !gone) << cvx::base::WideToUtf8(n); }
  }
  EXPECT_EQ(CCVFormStore::PGetInstance()->SGetFormCount(1, printer_), 0);
}

TEST_F(CustomPaperDialogTest, ABorderlessSizeIsMarkedForTheMachine) {
  MakeSheet({{"CVCustomBorderless", rulestest::Options({u"TRUE"}), 0, 0}});
  auto marked = [](const char16_t* name) {
    std::u16string key = u"Software\\Corvane\\CV Unidrv\\Borderless Forms";
    WCHAR sz[64] = {};
    DWORD cb = sizeof sz;
    return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, sz, &cb) == ERROR_SUCCESS
               ? std::u16string(sz)
               : std::u16string(u"<none>");
  };
  Open([&](HWND dlg) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_CHK_BORDERLESS)));
    Type(GetDlgItem(dlg, IDC_TXT_PAPER_NAME), u"Edge to edge");
    Type(GetDlgItem(dlg, IDC_TXT_WIDTH), u"4");
    Type(GetDlgItem(dlg, IDC_TXT_LENGTH), u"6");
    Click(dlg, IDC_CHK_BORDERLESS);
    Click(dlg, IDC_BTN_SAVE);
    Click(dlg, IDOK);
  });
  EXPECT_EQ(marked(u"Edge to edge"), u"Borderless");
  // opened on it again, the box shows the mark; saved without the box, the mark goes
  Open([&](HWND dlg) {
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_TXT_PAPER_NAME)), u"Edge to edge");
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHK_BORDERLESS), UINT(BST_CHECKED));
    Click(dlg, IDC_CHK_BORDERLESS);
    EXPECT_EQ(TextOf(GetDlgItem(dlg, IDC_BTN_SAVE)), u"Sa&ve");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_BTN_SAVE)));
    cvx::testing::PushMessageBoxAnswer(IDYES);
    Click(dlg, IDC_BTN_SAVE);
    Click(dlg, IDOK);
  });
  EXPECT_EQ(marked(u"Edge to edge"), u"<none>");
}

}  // namespace
