// The tree-view slider dialog driven as a person would: the options as
// trackbar stops with the end labels, a stop chosen and OK or Cancel, what
// the sheet is told, and the push of the option tree's change button that
// opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/rules/treesliderdlg.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/user/prsht.h"

namespace {

using rulestest::RulesSheet;

std::u16string TsText(HWND h) {
  WCHAR sz[300] = {};
  GetWindowTextW(h, sz, 300);
  return sz;
}

// The trackbar the dialog made over its placeholder.
HWND TsTrackbar(HWND dlg) {
  for (HWND h = GetWindow(dlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    WCHAR sz[64] = {};
    GetClassNameW(h, sz, 64);
    if (std::u16string(sz) == u"msctls_trackbar32") return h;
  }
  return nullptr;
}

// What the sheet hears from the page that holds the option tree.
std::vector<UINT>* g_tsSheetMessages = nullptr;
LRESULT CALLBACK TsSheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == PSM_CHANGED || msg == PSM_UNCHANGED) && g_tsSheetMessages != nullptr) g_tsSheetMessages->push_back(msg);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct TsSeen {
  std::u16string caption, group, less, more, ok;
  LRESULT low = -1, high = -1, pos = -1;
};

class TreeSliderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    module_ = LoadLibraryExW(cvx::base::Utf8ToWide(lib).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TsSheetProc;
    wc.lpszClassName = u"TsSheet";
    RegisterClassW(&wc);
    sheet_ = CreateWindowExW(0, u"TsSheet", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
    page_ = CreateWindowExW(0, u"STATIC", u"Page", WS_CHILD, 0, 0, 300, 200, sheet_, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
    g_tsSheetMessages = &messages_;
  }
  void TearDown() override {
    g_tsSheetMessages = nullptr;
    cvx::testing::ClearModalScripts();
    if (sheet_ != nullptr) DestroyWindow(sheet_);
    rules_.reset();
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Drying time in 5 s steps, the current option "0", taken over as the
  // sheet's; the printer language as given.
  void MakeSheet(DWORD pdl, const char* feature) {
    rules_ = std::make_unique<RulesSheet>(std::vector<rulestest::FeatureSpec>{
        {feature,
         {{u"-5", u"-5 s"}, {u"0", u"0 s"}, {u"5", u"5 s"}, {u"10", u"10 s"}},
         0,
         1}});
    rules_->work_.dwPDLType = pdl;
    rules_->context.m_UIState.dwPDLType = pdl;
    rules_->Param()->hModule = module_;
    rules_->context.VCacheOptionSelections();
    feature_ = cvx::base::Utf8ToWide(feature);
    callback_ = CPSUICBPARAM{};
    callback_.cbSize = sizeof callback_;
    callback_.hDlg = page_;
    params_ = CVTREESLIDERPARAMS{&dlg_, &rules_->context, feature_.c_str(), &callback_, nullptr};
  }
  INT_PTR Open(TsSeen* seen, std::function<void(HWND)> act, const std::string& png = "") {
    cvx::testing::PushModalScript([=](HWND dlg) {
      seen->caption = TsText(dlg);
      seen->group = TsText(GetDlgItem(dlg, IDC_GB_TREEVIEWSLIDER));
      seen->less = TsText(GetDlgItem(dlg, IDC_STA_LESS));
      seen->more = TsText(GetDlgItem(dlg, IDC_STA_MORE));
      seen->ok = TsText(GetDlgItem(dlg, IDOK));
      HWND bar = TsTrackbar(dlg);
      seen->low = SendMessageW(bar, TBM_GETRANGEMIN, 0, 0);
      seen->high = SendMessageW(bar, TBM_GETRANGEMAX, 0, 0);
      seen->pos = SendMessageW(bar, TBM_GETPOS, 0, 0);
      if (!png.empty()) {
        std::filesystem::create_directories(std::filesystem::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, png)) << png;
      }
      act(dlg);
    });
    return CCVTreeViewSliderDlg::IShowModal(module_, &params_);
  }
  // A person drags the thumb to the stop: the trackbar moves and tells
  // its dialog.
  static void Drag(HWND dlg, int stop) {
    HWND bar = TsTrackbar(dlg);
    SendMessageW(bar, TBM_SETPOS, TRUE, stop);
    SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, stop), reinterpret_cast<LPARAM>(bar));
  }
  static void Click(HWND dlg, int id) {
    EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, id)));
    cvx::testing::PumpMessages();
  }
  std::u16string Current() { return rules_->context.SCurrentOption(feature_.c_str()); }

  HMODULE module_ = nullptr;
  HWND sheet_ = nullptr, page_ = nullptr;
  std::unique_ptr<RulesSheet> rules_;
  std::u16string feature_;
  CPSUICBPARAM callback_{};
  CCVTreeViewSliderDlg dlg_;
  CVTREESLIDERPARAMS params_{};
  std::vector<UINT> messages_;
};

// One stop per option at the current one, the ends named after the first
// and last option; a stop chosen and OK selects its option and tells the
// sheet of the change.
TEST_F(TreeSliderDialogTest, TheChosenStopIsSelectedOnOK) {
  MakeSheet(CV_PDL_PCL3, "CVDryTime");
  TsSeen seen;
  const INT_PTR rc = Open(&seen, [](HWND dlg) {
    Drag(dlg, 4);
    Click(dlg, IDOK);
  }, cvtest::BuildLibDir() + "/../pictures/paperquality/tree_slider.png");
  EXPECT_EQ(rc, IDOK);
  EXPECT_EQ(seen.low, 1);
  EXPECT_EQ(seen.high, 4);
  EXPECT_EQ(seen.pos, 2);
  EXPECT_EQ(seen.less, u"-5 s");
  EXPECT_EQ(seen.more, u"10 s");
  EXPECT_EQ(seen.ok, u"OK");
  EXPECT_EQ(Current(), u"10");
  EXPECT_EQ(messages_, std::vector<UINT>{PSM_CHANGED});
  // the choice is now the one taken over
  EXPECT_EQ(rules_->context.ICachedSelection(u"CVDryTime"), 3);
}

// PostScript's last option is no stop; OK without moving reports no change
// and keeps the option; Cancel after a move changes nothing and says nothing.
TEST_F(TreeSliderDialogTest, PostScriptStopsShortAndOKOrCancelWithoutAChange) {
  MakeSheet(CV_PDL_PS, "JCLCVDryTime");
  TsSeen seen;
  EXPECT_EQ(Open(&seen, [](HWND dlg) { Click(dlg, IDOK); }), IDOK);
  EXPECT_EQ(seen.high, 3);
  EXPECT_EQ(seen.more, u"5 s");
  EXPECT_EQ(Current(), u"0");
  EXPECT_EQ(messages_, std::vector<UINT>{PSM_UNCHANGED});

  messages_.clear();
  EXPECT_EQ(Open(&seen, [](HWND dlg) {
              Drag(dlg, 1);
              Click(dlg, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(Current(), u"0");
  EXPECT_TRUE(messages_.empty());
}

// The right-to-left template; a block without the callback record opens
// nothing.
TEST_F(TreeSliderDialogTest, RightToLeftAndAnUnusableBlock) {
  MakeSheet(CV_PDL_PCL3, "CVInkVolume");
  rules_->context.m_fRightToLeft = TRUE;
  TsSeen seen;
  LONG_PTR exStyle = 0;
  EXPECT_EQ(Open(&seen, [&](HWND dlg) {
              exStyle = GetWindowLongPtrW(dlg, GWL_EXSTYLE);
              Click(dlg, IDCANCEL);
            }, cvtest::BuildLibDir() + "/../pictures/paperquality/tree_slider_rtl.png"),
            IDCANCEL);
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);

  params_.pCallback = nullptr;
  EXPECT_EQ(CCVTreeViewSliderDlg::IShowModal(module_, &params_), -1);
}

}  // namespace
