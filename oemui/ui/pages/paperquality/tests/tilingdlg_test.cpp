// The tiling selection dialog of the simplified sheet, driven as a person
// would: the grid the poster choice gives, tiles toggled by clicks, Select
// All and Remove All, and what OK and Cancel leave in the pending UI state.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/pages/paperquality/tilingdlg.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

using rulestest::RulesSheet;

std::u16string TileText(HWND h) {
  WCHAR sz[300] = {};
  GetWindowTextW(h, sz, 300);
  return sz;
}

class TilingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lib = cvtest::BuildLibDir() + "/cvxui.so";
    module_ = LoadLibraryExW(cvx::base::Utf8ToWide(lib).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    sheet_.reset();
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // A simplified sheet whose poster choice is the given option (1: 2 x 2,
  // 2: 3 x 3, 3: 4 x 4, 4: 5 x 5), every tile chosen in both images.
  void MakeSheet(int poster, bool simplified = true) {
    std::vector<rulestest::FeatureSpec> features = {
        {"CVPosterPrintingOptionSUI", rulestest::Options({u"OFF", u"POSTER_2", u"POSTER_3", u"POSTER_4", u"POSTER_5"}),
         0, poster}};
    if (simplified) features.push_back({"CVSimplifiedUI", rulestest::Options({u"TRUE"}), 0, 0});
    sheet_ = std::make_unique<RulesSheet>(features);
    sheet_->Param()->hModule = module_;
    for (int i = 0; i < CV_TILE_COUNT; i++) sheet_->work_.adwPosterCells[i] = sheet_->context.m_UIState.adwPosterCells[i] = 1;
    params_ = CVTILINGPARAMS{&dlg_, &sheet_->context};
  }
  INT_PTR Open(std::function<void(HWND)> script) {
    cvx::testing::PushModalScript(std::move(script));
    return CCVTilingSelectionDlg::IShowModal(nullptr, module_, &params_);
  }
  static void Click(HWND dlg, int id) {
    EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, id)));
    cvx::testing::PumpMessages();
  }
  std::vector<DWORD> Cells() {
    const DWORD* c = sheet_->context.m_UIState.adwPosterCells;
    return std::vector<DWORD>(c, c + CV_TILE_COUNT);
  }
  std::string Picture(const std::string& name) {
    std::string dir = cvtest::BuildLibDir() + "/../pictures/paperquality";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }

  HMODULE module_ = nullptr;
  std::unique_ptr<RulesSheet> sheet_;
  CCVTilingSelectionDlg dlg_;
  CVTILINGPARAMS params_{};
};

TEST_F(TilingDialogTest, ThePosterChoiceGivesTheGrid) {
  const struct {
    int poster, grid;
  } cases[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid);
    MakeSheet(c.poster);
    EXPECT_EQ(Open([&](HWND dlg) {
                EXPECT_EQ(TileText(dlg), u"Tiling Selection");
                int tiles = 0;
                for (int id = CV_TILE_BUTTON_BASE; id < CV_TILE_BUTTON_BASE + CV_TILE_COUNT; id++)
                  if (HWND h = GetDlgItem(dlg, id); h != nullptr && IsWindowVisible(h)) tiles++;
                EXPECT_EQ(tiles, c.grid * c.grid);
                // the grid keeps within the placeholders' area
                RECT area{}, last{};
                GetWindowRect(GetDlgItem(dlg, IDC_TILE25), &area);
                GetWindowRect(GetDlgItem(dlg, CV_TILE_BUTTON_BASE + c.grid * c.grid - 1), &last);
                EXPECT_LE(last.right, area.right);
                EXPECT_LE(last.bottom, area.bottom);
                EXPECT_EQ(TileText(GetDlgItem(dlg, IDC_STA_TILE_SELECTED)),
                          u"Number of tiles selected: " + cvx::base::Utf8ToWide(std::to_string(c.grid * c.grid)));
                if (c.grid == 5) {
                  Click(dlg, CV_TILE_BUTTON_BASE + 6);
                  Click(dlg, CV_TILE_BUTTON_BASE + 12);
                  EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("tiling_selection.png")));
                }
                Click(dlg, IDCANCEL);
              }),
              IDCANCEL);
    // Cancel leaves the choice
    EXPECT_EQ(Cells(), std::vector<DWORD>(CV_TILE_COUNT, 1));
  }
}

TEST_F(TilingDialogTest, ClicksChooseTheTilesAndOKKeepsThem) {
  MakeSheet(1);  // 2 x 2
  EXPECT_EQ(Open([&](HWND dlg) {
              Click(dlg, IDC_BTN_REMOVEALL);
              EXPECT_EQ(TileText(GetDlgItem(dlg, IDC_STA_TILE_SELECTED)), u"Number of tiles selected: 0");
              Click(dlg, CV_TILE_BUTTON_BASE + 0);
              Click(dlg, CV_TILE_BUTTON_BASE + 3);
              Click(dlg, CV_TILE_BUTTON_BASE + 1);
              Click(dlg, CV_TILE_BUTTON_BASE + 1);  // twice: off again
              EXPECT_EQ(TileText(GetDlgItem(dlg, IDC_STA_TILE_SELECTED)), u"Number of tiles selected: 2");
              Click(dlg, IDOK);
            }),
            IDOK);
  // Remove All cleared all 25, also those outside the 2 x 2 grid
  std::vector<DWORD> expected(CV_TILE_COUNT, 0);
  expected[0] = expected[3] = 1;
  EXPECT_EQ(Cells(), expected);
  EXPECT_TRUE(dlg_.m_fModified);
  // the working image is the sheet's, not the dialog's
  EXPECT_EQ(sheet_->work_.adwPosterCells[1], 1u);

  // OK without a change inside the grid leaves the modified flag as it was
  dlg_.m_fModified = FALSE;
  sheet_->work_.adwPosterCells[0] = 1;
  sheet_->work_.adwPosterCells[1] = 0;
  sheet_->work_.adwPosterCells[2] = 0;
  sheet_->work_.adwPosterCells[3] = 1;
  sheet_->work_.adwPosterCells[10] = 1;  // outside the grid
  Open([&](HWND dlg) { Click(dlg, IDOK); });
  EXPECT_FALSE(dlg_.m_fModified);

  // Select All chooses all 25
  Open([&](HWND dlg) {
    Click(dlg, IDC_BTN_SELECTALL);
    EXPECT_EQ(TileText(GetDlgItem(dlg, IDC_STA_TILE_SELECTED)), u"Number of tiles selected: 4");
    Click(dlg, IDOK);
  });
  EXPECT_EQ(Cells(), std::vector<DWORD>(CV_TILE_COUNT, 1));
  EXPECT_TRUE(dlg_.m_fModified);
}

TEST_F(TilingDialogTest, RightToLeftAndAnUnusableParameter) {
  MakeSheet(3);
  sheet_->context.m_fRightToLeft = TRUE;
  Open([&](HWND dlg) {
    EXPECT_NE(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    Click(dlg, CV_TILE_BUTTON_BASE + 5);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Picture("tiling_selection_rtl.png")));
    SendMessageW(dlg, WM_CLOSE, 0, 0);
  });
  // a pair without its dialog object is not taken: the dialog ends at once
  // (the full sheet's Finishing page opens it as the simplified sheet does)
  MakeSheet(3, false);
  params_.pDlg = nullptr;
  EXPECT_EQ(CCVTilingSelectionDlg::IShowModal(nullptr, module_, &params_), -1);
  EXPECT_EQ(Cells(), std::vector<DWORD>(CV_TILE_COUNT, 1));
}

}  // namespace
