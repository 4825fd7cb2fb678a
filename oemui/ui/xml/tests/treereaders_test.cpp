// The tree-view pop-up readers: the groups of the helper document as the
// paper-size and media-type trees show them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "common/formstore.h"
#include "platform/spooler/winspool.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

class TreeReaderTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "groups.xml", R"(<macros/><features/>
      <groups>
        <group><groupname>PaperType</groupname><resource_id>882</resource_id>
          <name>GLOSSY</name><name>NO_SUCH_MEDIA</name>
          <subgroup><resource_id>885</resource_id><name>PLAIN</name></subgroup>
        </group>
        <group><groupname>PaperSize</groupname>
          <subgroup><resource_id>882</resource_id><name type="All">LETTER</name><name type="Big">OSZ_A3</name>
            <name>A4</name></subgroup>
          <subgroup><resource_id>885</resource_id><name type="Big">A4</name></subgroup>
          <subgroup><Name type="All">A4</Name></subgroup>
        </group>
        <group><groupname>Other</groupname><subgroup><name type="All">A5</name></subgroup></group>
      </groups>)")
                                 .c_str()));
    std::u16string strings = cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxstrings.dll");
    rules_.m_hStringModule = LoadLibraryExW(strings.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(rules_.m_hStringModule, nullptr);
    for (auto [feature, option, shown] :
         {std::tuple{"MediaType", u"PLAIN", u"Plain Paper"}, std::tuple{"MediaType", u"GLOSSY", u"Glossy Photo"},
          std::tuple{"PaperSize", u"LETTER", u"Letter"}, std::tuple{"PaperSize", u"A3", u"A3 (297 x 420 mm)"}})
      sheet_.Option(feature, option).pData = const_cast<LPWSTR>(shown);
    ui_.m_pOEMUIParam = sheet_.Param();
    data_ = CVTREEPOPUPDATA{&ui_, 0, nullptr, 0, [](void*, OEMCUIPPARAM*, LPCWSTR, BOOL*) { return FALSE; }, nullptr};
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 200, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(tree_);
    FreeLibrary(rules_.m_hStringModule);
    rules_.m_hStringModule = nullptr;
    SystemFolderTest::TearDown();
  }
  // The tree as text: one line per item, two blanks per level.
  std::string Dump(HTREEITEM first = nullptr, int level = 0) {
    std::string out;
    HTREEITEM h = first != nullptr ? first
                                   : reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; h != nullptr;
         h = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
      WCHAR sz[128] = {};
      TVITEMW item{};
      item.mask = TVIF_TEXT;
      item.hItem = h;
      item.pszText = sz;
      item.cchTextMax = 128;
      SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      out += std::string(size_t(level) * 2, ' ') + cvx::base::WideToUtf8(sz) + "\n";
      auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(h)));
      if (child != nullptr) out += Dump(child, level + 1);
    }
    return out;
  }

  xmltest::FakeSheet sheet_{{{"MediaType", {u"PLAIN", u"GLOSSY"}},
                             {"PaperSize", {u"LETTER", u"A4", u"A3"}},
                             {"CVPaperSizeTreeviewPopup", {u"Small", u"Big"}}}};
  CCVUIBase ui_{CVUIBASE_PLAIN{}};
  CVTREEPOPUPDATA data_{};
  CCVXmlRules rules_;
  HWND tree_ = nullptr;
};

TEST_F(TreeReaderTest, MediaTypesUnderTheirTitles) {
  EXPECT_TRUE(rules_.BFillMediaTypeTree(tree_, &data_));
  // An option the feature lacks is left out; the paper-size group adds nothing.
  EXPECT_EQ(Dump(), "Color Settings\n  Glossy Photo\n  Untitled\n    Plain Paper\n");
}

TEST_F(TreeReaderTest, PaperSizesFollowTheShownType) {
  // "Small": only the names of type "All"; a subgroup with nothing to show
  // inserts no title, a name without type and an element written in another
  // case are not read.
  EXPECT_TRUE(rules_.BFillPaperSizeTree(&data_, tree_));
  EXPECT_EQ(Dump(), "Color Settings\n  Letter\n");

  SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  sheet_.SetCurrent("CVPaperSizeTreeviewPopup", u"Big");
  EXPECT_TRUE(rules_.BFillPaperSizeTree(&data_, tree_));
  EXPECT_EQ(Dump(), "Color Settings\n  Letter\n  Oversize: A3 (297 x 420 mm)\nUntitled\n  A4\n");

  LPWSTR name = nullptr;
  EXPECT_EQ(rules_.IGetOptionDisplayName(&data_, u"PaperSize", u"letter", &name), 0);
  EXPECT_EQ(std::u16string(name), u"Letter");
  LocalFree(name);
  EXPECT_EQ(rules_.IGetOptionDisplayName(&data_, u"PaperSize", u"B5", &name), 10);
  CVTREEPOPUPDATA none{};
  EXPECT_EQ(rules_.IGetOptionDisplayName(&none, u"PaperSize", u"A4", &name), 5);
}

// The user's own sizes under their title, on an installed printer whose form
// store holds: an oversize paper that is borderless only, two custom sizes of
// the user, one of them also a form of the spooler.
class OtherPaperSizesTest : public TreeReaderTest {
 protected:
  void SetUp() override {
    TreeReaderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(cvxtest::SamplePrinterSetup{}, root_ + "/scratch", nullptr), "");
    std::u16string name = cvxtest::kSamplePrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    sheet_.Param()->hPrinter = printer_;
    FORM_INFO_1W shared{FORM_USER, const_cast<LPWSTR>(u"Shared"), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&shared)));
    // a user of its own: the store reads a user's lists once per process
    static int s_user = 0;
    std::u16string guid = u"{00000000-0000-4000-8000-00000000" + std::u16string(1, char16_t(u'0' + ++s_user)) + u"000}";
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, guid), DWORD(ERROR_SUCCESS));
    CCVFormStore* store = CCVFormStore::PGetInstance();
    FORM_INFO_1W twin{FORM_USER, const_cast<LPWSTR>(u"Twin"), {210000, 297000}, {0, 0, 210000, 297000}};
    FORM_INFO_1W card{FORM_USER, const_cast<LPWSTR>(u"My Card"), {90000, 50000}, {0, 0, 90000, 50000}};
    store->VSaveStoredForm(&twin, printer_, CV_FORMFLAG_BORDERLESS);  // 5000, an oversize paper
    store->VSaveStoredForm(&card, printer_, CV_FORMFLAG_USER_CUSTOM);  // 5001
    store->VSaveStoredForm(&shared, printer_, CV_FORMFLAG_USER_CUSTOM);  // 5002
    ASSERT_EQ(store->SFindFormIndex(u"Shared", 1, printer_), 2);
    const SHORT letter = store->SFindFormIndex(u"Letter", 0, printer_);
    const SHORT spooled = store->SFindFormIndex(u"Shared", 0, printer_);
    ASSERT_GE(letter, 0);
    ASSERT_GE(spooled, 0);
    // printer forms are counted from one
    ids_ = {WORD(letter + 1), WORD(spooled + 1), 5000, 5001, 5002};
    data_.pwPaperIds = ids_.data();
    data_.cPapers = DWORD(ids_.size());
    // the page's lookup knows the three stored names, all as the user's forms
    data_.pfnFindStoredSize = [](void*, OEMCUIPPARAM*, LPCWSTR pszName, BOOL* pfUserForm) {
      const std::u16string n = pszName;
      *pfUserForm = TRUE;
      return n == u"Twin" || n == u"My Card" || n == u"Shared" ? TRUE : FALSE;
    };
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    TreeReaderTest::TearDown();
  }

  HANDLE printer_ = nullptr;
  std::vector<WORD> ids_;
};

TEST_F(OtherPaperSizesTest, UserSizesAreListedOnceAndBorderlessOnlyPapersNot) {
  // Letter is not a stored size; Twin is borderless only; Shared, a form of
  // the spooler too, is listed once, under its stored form.
  EXPECT_TRUE(rules_.BFillPaperSizeTree(&data_, tree_));
  EXPECT_EQ(Dump(), "Color Settings\n  Letter\nCustom\n  My Card\n  Shared\n");
}

TEST_F(OtherPaperSizesTest, NothingCountedGivesNoTitle) {
  data_.pfnFindStoredSize = [](void*, OEMCUIPPARAM*, LPCWSTR pszName, BOOL* pfUserForm) {
    // Twin counts, but is borderless only; My Card is known but not the user's
    *pfUserForm = std::u16string(pszName) == u"Twin" ? TRUE : FALSE;
    return TRUE;
  };
  EXPECT_TRUE(rules_.BFillPaperSizeTree(&data_, tree_));
  EXPECT_EQ(Dump(), "Color Settings\n  Letter\n");
}

}  // namespace
