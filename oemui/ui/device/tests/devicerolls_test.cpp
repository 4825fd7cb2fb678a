// Rolls from the device's answers: the installed-roll choice, and what is
// loaded on a roll shown in its items (name, type, width, custom width) and
// kept per user and as printer data.
#include <string>
#include <vector>

#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace device_rolls_test {
namespace {

// SetUp stores this GUID on the sample printer before any test writes an answer through config_.
constexpr const char16_t* kGuid = u"{4D5E6F70-8192-A3B4-C5D6-E7F8091A2B3C}";

// The roll sections of a helper document: types and widths as the device
// numbers them, named by strings of the string module.
constexpr const char* kRollSections =
    "<QKDDeviceSetting>"
    "<RollType>"
    "<Option><resource_id>4932</resource_id><bidi_value>1</bidi_value></Option>"
    "<Option><resource_id>4933</resource_id><bidi_value>2</bidi_value></Option>"
    "</RollType>"
    "<RollWidth>"
    "<Option><resource_id>4930</resource_id><bidi_value>24</bidi_value></Option>"
    "<Option><resource_id>4931</resource_id><bidi_value>36</bidi_value></Option>"
    "<Option><resource_id>5088</resource_id><bidi_value>-1</bidi_value></Option>"
    "</RollWidth>"
    "</QKDDeviceSetting>";

// Puts a hand-built roll 1 item list, an open printer and a rules document behind one config_, so
// a test can write device answers and then look at the items, the stored values and the printer
// data.
class RollsTest : public cvxtest::SamplePrinterTest {
 protected:
  std::vector<std::string> PackageModules() override { return {cvxtest::BuildLibDir() + "/cvxstrings.so"}; }
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the code below would run on a half-built printer.
    if (HasFatalFailure()) return;
    // Writing printer data needs administer access, which a handle opened with null defaults does
    // not carry.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(cvxtest::kSamplePrinter), &printer_, &access));
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "rolls.xml", kRollSections).c_str()));
    config_.BSetRulesObject(&rules_);
    config_.BSetPrinterHandle(printer_);
    lstrcpynW(config_.m_szPrinterName, cvxtest::kSamplePrinter, 256);
    // The plug-in's items of roll 1: name, type, width, custom width.
    OEMCUIPPARAM* p = sheet_.Param();
    p->hOEMHeap = GetProcessHeap();
    AddItem(109, TVOT_EDITBOX, {u"", u""});
    AddItem(111, TVOT_COMBOBOX, {u"Bond", u"Coated", u"Unloaded"});
    AddItem(107, TVOT_COMBOBOX, {u"24 in", u"36 in", u"Custom", u"Unloaded"});
    AddItem(105, TVOT_EDITBOX, {u"inches", u""});
    // Linked after the last AddItem because growing types_ can move its elements, which would
    // leave earlier pOptType pointers dangling. Both vectors are filled in step, so item i belongs
    // to type i.
    for (auto& item : items_) item.pOptType = &types_[&item - items_.data()];
    p->pOEMOptItems = items_.data();
    p->cOEMOptItems = DWORD(items_.size());
    config_.m_pOEMUIParam = p;
  }
  // printer_ is still null when SetUp stopped before opening it.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SamplePrinterTest::TearDown();
  }
  // OPTPARAM and OPTTYPE hold raw pointers into texts_ and params_. Those stay valid as more items
  // are added, because a growing outer vector moves its inner vectors and their heap buffers keep
  // their addresses.
  void AddItem(BYTE id, BYTE type, std::vector<std::u16string> options) {
    texts_.push_back(std::move(options));
    params_.emplace_back(texts_.back().size());
    for (size_t i = 0; i < texts_.back().size(); ++i) {
      params_.back()[i].cbSize = sizeof(OPTPARAM);
      params_.back()[i].pData = texts_.back()[i].data();
    }
    OPTTYPE t{};
    t.cbSize = sizeof t;
    t.Type = type;
    t.Count = WORD(texts_.back().size());
    t.pOptParam = params_.back().data();
    types_.push_back(t);
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.DMPubID = id;
    items_.push_back(item);
  }
  // An unknown id falls back to the first item, 109, so a mistyped id shows up as a wrong value
  // and not as a failed lookup.
  OPTITEM& Item(BYTE id) {
    for (auto& item : items_)
      if (item.DMPubID == id) return item;
    return items_[0];
  }
  // Sel is an index into the item's option list: with item 111, Sel 1 gives "Coated".
  std::u16string Choice(BYTE id) {
    OPTITEM& item = Item(id);
    return static_cast<LPCWSTR>(item.pOptType->pOptParam[item.Sel].pData);
  }
  std::u16string Stored(const char16_t* name) {
    BYTE* pb = nullptr;
    DWORD cb = 0;
    if (!config_.BReadAnswer(name, &pb, &cb) || !pb) return u"<none>";
    std::u16string s(reinterpret_cast<const char16_t*>(pb));
    LocalFree(pb);
    return s;
  }
  std::u16string PrinterText(const char16_t* name) {
    // cb counts bytes, so the call is offered 512 for 256 characters.
    WCHAR text[256] = {};
    DWORD type = 0, cb = sizeof text;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE*>(text), cb, &cb) !=
        ERROR_SUCCESS)
      return u"<none>";
    return text;
  }
  void Text(const char16_t* name, const std::u16string& text) {
    // The size is in bytes and includes the terminating null: "Acme" is written as 10 bytes.
    config_.BWriteAnswer(name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(char16_t)));
  }

  HANDLE printer_ = nullptr;
  xmltest::FakeSheet sheet_{{{"InstalledRolls", {u"None", u"Roll1", u"Sheet_Roll", u"Sheet_Roll1_Roll2"}}}};
  std::vector<std::vector<std::u16string>> texts_;
  std::vector<std::vector<OPTPARAM>> params_;
  std::vector<OPTTYPE> types_;
  std::vector<OPTITEM> items_;
  // Declared before config_, which is given a pointer to it, and therefore destroyed after it.
  CCVXmlRules rules_;
  CCVBidiAutoConfig config_;
};

TEST_F(RollsTest, TheLoadedRollFillsItsItemsAndValues) {
  // Each case starts from the roll 1 items as a sheet shows them.
  struct Case {
    // Widths are in 720ths of an inch: 17280 / 720 = 24, 25956 / 720 = 36.05 and 21700 / 720 =
    // 30.139, shown as 30.14.
    DWORD loaded, type, width;
    const char16_t *name, *typeText, *widthText, *custom;
    bool customDisabled;
  } cases[] = {
      // 24 inches exactly: the standard width, the custom width unknown and off
      {32766, 2, 17280, u"Acme Bond 80", u"Coated", u"24 in", u"Unknown", true},
      // 36.05 inches lies within a tenth of 36
      {101, 1, 25956, u"Acme Bond 80", u"Bond", u"36 in", u"Unknown", true},
      // 30.14 inches is no standard width: custom, with two decimals
      {32766, 1, 21700, u"Acme Bond 80", u"Bond", u"Custom", u"30.14", false},
      // nothing loaded
      {0, 1, 17280, u"Unloaded", u"Unloaded", u"Unloaded", u"Unloaded", false},
  };
  for (const Case& c : cases) {
    // Starts from the opposite of the expected state, so the flag check passes only if applying
    // the roll changes it.
    Item(105).Flags = c.customDisabled ? 0 : OPTIF_DISABLED;
    Item(111).Sel = 0;
    Item(107).Sel = 0;
    config_.BWriteNumber(u"TRAY1-MEDIA-SIZE-LOADED", c.loaded);
    // Vendor and name are expected joined by a space. They are written in the unloaded case too,
    // where "Unloaded" must still win.
    Text(u"TRAY1-MEDIA-VENDOR", u"Acme");
    Text(u"TRAY1-MEDIA-NAME", u"Bond 80");
    config_.BWriteNumber(u"TRAY1-MEDIA-TYPE", c.type);
    config_.BWriteNumber(u"TRAY1-CUSTOM-MEDIA-WIDTH", c.width);
    ASSERT_TRUE(config_.BApplyNumberedRolls());
    // Edit boxes keep their text in pSel, which shares a union with the Sel index used by the
    // combo boxes.
    EXPECT_EQ(std::u16string(Item(109).pSel), c.name) << c.width;
    EXPECT_EQ(Choice(111), c.typeText) << c.width;
    EXPECT_EQ(Choice(107), c.widthText) << c.width;
    EXPECT_EQ(std::u16string(Item(105).pSel), c.custom) << c.width;
    // With nothing loaded, the disabled state of the custom width is left open.
    if (c.loaded != 0) {
      EXPECT_EQ((Item(105).Flags & OPTIF_DISABLED) != 0, c.customDisabled) << c.width;
    }
    EXPECT_EQ(Stored(u"Roll1Name"), c.name);
    EXPECT_EQ(PrinterText(u"Roll1Name"), c.name);
    EXPECT_EQ(Stored(u"Roll1Type"), c.typeText);
    EXPECT_EQ(Stored(u"Roll1Width"), c.widthText);
    EXPECT_EQ(PrinterText(u"Roll1CustomWidth"), c.custom);
  }
  // A standard width takes the unit text off the custom width.
  EXPECT_EQ(Item(105).pOptType->pOptParam[0].pData, nullptr);
  // Roll 2 was not answered: nothing stored for it.
  EXPECT_EQ(Stored(u"Roll2Name"), u"<none>");
}

// Roll1 is expected with all three trays at 2. With tray 3 at 0 the numbered choice drops to None
// while the named one becomes Sheet_Roll, and with tray 1 at 0 both are None.
TEST_F(RollsTest, InstalledRollsFollowTheTraysTheDeviceReports) {
  struct Case {
    DWORD tray1, tray2, tray3;
    const char16_t* numbered;
    const char16_t* named;
  } cases[] = {
      {2, 2, 2, u"Roll1", u"Sheet_Roll1_Roll2"},
      {2, 2, 0, u"None", u"Sheet_Roll"},
      {0, 2, 2, u"None", u"None"},
  };
  for (const Case& c : cases) {
    // All three trays are rewritten for each case, so no answer carries over from the one before.
    config_.BWriteNumber(u"TRAY1-INSTALLED", c.tray1);
    config_.BWriteNumber(u"TRAY2-INSTALLED", c.tray2);
    config_.BWriteNumber(u"TRAY3-INSTALLED", c.tray3);
    config_.VSelectRollCount();
    // Checked before the next call, since both selections act on the same InstalledRolls feature.
    EXPECT_EQ(sheet_.Current("InstalledRolls"), c.numbered) << c.tray1 << c.tray2 << c.tray3;
    config_.VSelectRollSet();
    EXPECT_EQ(sheet_.Current("InstalledRolls"), c.named) << c.tray1 << c.tray2 << c.tray3;
  }
}

}  // namespace
}  // namespace device_rolls_test
