// The printer-data tables the UI writes, on the installed sample printer:
// the slot tables against the printer's own DeviceCapabilities lists, the
// duplexable custom ranges, the resolution list, the custom-size limits of
// the helper document's macros, the combined-media status and the notify
// date. Expected bytes are worked out from the layouts and the sample's
// description (DMPAPER ids: ENV_10 20, A6 70).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Options;
using rulestest::RulesSheet;

// Gives the bytes as they are stored, low byte first: 76200 is 0x000129A8 and becomes A8 29 01 00.
std::vector<BYTE> Dword(DWORD dw) { return {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)}; }
// Each UTF-16 unit becomes two bytes, low byte first. No terminator is added, so a caller
// comparing string data must append the closing zeros itself: one for REG_SZ, and one more to end
// a REG_MULTI_SZ list.
std::vector<BYTE> Utf16(const std::u16string& s) {
  std::vector<BYTE> b;
  for (char16_t c : s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
  return b;
}

// Every test gets a freshly installed printer opened with full access, with the values listed in
// SetUp deleted. A value from that list which Data later finds was therefore written by the test
// itself, and one that reads as type 0 was not written.
class PrinterDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the tests run in this process, so that no two of them install into the same folder.
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "printerdata" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    // A failed assertion here ends SetUp with printer_ still null; TearDown runs all the same,
    // which is why it checks the handle.
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    std::u16string name = u"CVX Office";
    // Writing and deleting printer data needs more than the default access.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    // the tables are the test's to write
    for (const char16_t* v : {u"CVFormCount", u"CVFORMINFOREGDATA", u"CVCustomMinLength", u"CVCustomMaxLength",
                              u"CVCustomMaxWidth", u"CVCustomMinWidth", u"MaxPaperWidth", u"CVResolutions",
                              u"CVResolutionsCount", u"CVCustomPaperSizeCount", u"CVCustomPaperSizeDimensions"}) {
      std::u16string value = v;
      // The result is not checked, because a value that does not exist yet is as good as a deleted
      // one.
      DeletePrinterDataW(printer_, value.data());
    }
  }
  void TearDown() override {
    // Ends the fixed time of the notify date test. Done here, it also happens when that test stops
    // early.
    cvx::testing::UseHostClock();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // A printer-data value: its type and bytes; type 0 when missing.
  std::pair<DWORD, std::vector<BYTE>> Data(const std::u16string& value) {
    std::u16string v = value;
    DWORD type = 0, need = 0;
    // The call without a buffer only asks for the size; the second call fetches the bytes. A
    // missing value leaves the size at 0, so a value stored with no bytes would read as missing
    // too.
    GetPrinterDataW(printer_, v.data(), &type, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    if (need == 0 || GetPrinterDataW(printer_, v.data(), &type, b.data(), need, &need) != ERROR_SUCCESS) return {0, {}};
    return {type, b};
  }

  // A helper document with one "CustomSize" feature macro of the given body.
  std::u16string HelperDocument(const std::string& customSizeMacro) {
    std::string path = root_ + "/helper.xml";
    // The stream is a temporary that closes at the end of this statement, so the document is
    // complete on disk before its path is returned. The file name is fixed: a second call in one
    // test replaces the first document.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<device><software><component><name>Tobrin</name><helper>"
                        << "<macros><macro><name>macro_limits</name>" << customSizeMacro << "</macro></macros>"
                        << "<features><feature><name>CustomSize</name><macro_name>macro_limits</macro_name>"
                        << "</feature></features></helper></component></software></device>\n";
    return cvx::base::Utf8ToWide(path);
  }

  std::string root_;
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterDataTest, SlotTablesFollowTheConstraintOptionsThroughThePrintersPaperList) {
  // ENV_10 and A6 are papers of the printer; BOGUS is no paper option (no
  // slot); NAMELESS is a paper option whose name the printer does not list
  // (a slot of 0). The unused last slot stays 0.
  RulesSheet sheet({
      {"CVPaperSizeDuplexConstraints", Options({u"ENV_10", u"BOGUS", u"NAMELESS", u"A6"})},
      {"PaperSize",
       {{u"LETTER", u"Letter"}, {u"ENV_10", u"Envelope #10"}, {u"NAMELESS", u"No Such Paper"}, {u"A6", u"A6"}},
       DMPUB_FORMNAME},
  });
  sheet.Printer(printer_, u"CVX Office");
  EXPECT_TRUE(sheet.context.BWriteDuplexPaperConstraints());
  // The count covers all four constraint options, not the two slots that end up filled.
  EXPECT_EQ(Data(u"CVFormCount"), std::make_pair(DWORD(REG_DWORD), Dword(4)));
  // Four slots of four bytes, low byte first. ENV_10 is 20 (0x14) in slot 0; BOGUS takes no slot,
  // so NAMELESS has slot 1 with 0 and A6, 70 (0x46), moves up to slot 2.
  std::vector<BYTE> slots = {0x14, 0, 0, 0, 0, 0, 0, 0, 0x46, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Data(u"CVFORMINFOREGDATA"), std::make_pair(DWORD(REG_BINARY), slots));
}

TEST_F(PrinterDataTest, SlotTableErrorsLeaveTheEarlierValues) {
  std::u16string value = u"CVFormCount";
  // Neither sheet below has nine constraint options, so a 9 read back at the end can only be this
  // value.
  DWORD old = 9;
  SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<BYTE*>(&old), 4);
  // no constraint options; then no public paper item
  RulesSheet empty({{"PaperSize", Options({u"ENV_10"}), DMPUB_FORMNAME}});
  empty.Printer(printer_, u"CVX Office");
  EXPECT_FALSE(empty.context.BWriteDuplexPaperConstraints());
  RulesSheet noItem({{"CVPaperSizeDuplexConstraints", Options({u"ENV_10"})}});
  noItem.Printer(printer_, u"CVX Office");
  EXPECT_FALSE(noItem.context.BWriteDuplexPaperConstraints());
  EXPECT_EQ(Data(u"CVFormCount"), std::make_pair(DWORD(REG_DWORD), Dword(9)));
}

TEST_F(PrinterDataTest, CustomRangesResolutionsAndCombinedMedia) {
  RulesSheet sheet({
      {"CVCustomDUplexableRange", Options({u"3x5_8.5x14", u"4x6_8x10"})},
      {"Resolution", Options({u"300dpi", u"600dpi", u"1200x600dpi"})},
  });
  sheet.Printer(printer_, u"CVX Office");
  EXPECT_TRUE(sheet.context.BWriteCustomPaperRanges());
  EXPECT_EQ(Data(u"CVCustomPaperSizeCount"), std::make_pair(DWORD(REG_DWORD), Dword(2)));
  // The ranges share one string, joined by a caret, although the type is REG_MULTI_SZ; the count
  // beside it is therefore 2 ranges, not 2 strings. The two zeros end the string and the list.
  std::vector<BYTE> joined = Utf16(std::u16string(u"3x5_8.5x14^4x6_8x10") + u'\0' + u'\0');
  EXPECT_EQ(Data(u"CVCustomPaperSizeDimensions"), std::make_pair(DWORD(REG_MULTI_SZ), joined));
  EXPECT_TRUE(sheet.context.BWriteResolutionList());
  // Here each resolution is a string of its own, without its "dpi" ending, and an extra zero
  // closes the list.
  std::vector<BYTE> list = Utf16(std::u16string(u"300") + u'\0' + u"600" + u'\0' + u"1200x600" + u'\0' + u'\0');
  EXPECT_EQ(Data(u"CVResolutions"), std::make_pair(DWORD(REG_MULTI_SZ), list));
  EXPECT_EQ(Data(u"CVResolutionsCount"), std::make_pair(DWORD(REG_DWORD), Dword(3)));
  // "CombineMediaTypesAndInputBins" missing
  sheet.context.BWriteCombinedMediaStatus();
  // A missing setting is written as 0 rather than leaving the value out.
  EXPECT_EQ(Data(u"CombinedMediaStatus"), std::make_pair(DWORD(REG_DWORD), Dword(0)));
  sheet.extraSettings["CombineMediaTypesAndInputBins"] = "Installed";
  sheet.context.BWriteCustomPaperRanges();
  sheet.context.BWriteCombinedMediaStatus();
  EXPECT_EQ(Data(u"CombinedMediaStatus"), std::make_pair(DWORD(REG_DWORD), Dword(1)));

  // a plain setting: its one value
  RulesSheet plain({});
  plain.Printer(printer_, u"CVX Office");
  // No feature has this name now, so the value comes from the settings alone. The count of 1 and
  // the single range must also replace what the first sheet stored.
  plain.extraSettings["CVCustomDUplexableRange"] = "3x5_8.5x14";
  EXPECT_TRUE(plain.context.BWriteCustomPaperRanges());
  EXPECT_EQ(Data(u"CVCustomPaperSizeCount"), std::make_pair(DWORD(REG_DWORD), Dword(1)));
  EXPECT_EQ(Data(u"CVCustomPaperSizeDimensions"),
            std::make_pair(DWORD(REG_MULTI_SZ), Utf16(std::u16string(u"3x5_8.5x14") + u'\0' + u'\0')));
}

TEST_F(PrinterDataTest, CustomSizeLimitsAreWrittenOnlyAsTheMacrosSetThem) {
  RulesSheet sheet({});
  sheet.Printer(printer_, u"CVX Office");
  CCVXmlRules rules;
  // Each macro entry is a limit's name, a dot and its number. At 25400 to the inch these are
  // widths of 3 to 8.5 in. and lengths of 5 to 14 in.
  ASSERT_TRUE(rules.BOpen(HelperDocument("<option_name>min_width.76200</option_name>"
                                         "<option_name>max_width.215900</option_name>"
                                         "<option_name>min_length.127000</option_name>"
                                         "<option_name>max_length.355600</option_name>")
                              .c_str()));
  EXPECT_TRUE(sheet.context.BWriteCustomSizeLimits(printer_, &rules));
  EXPECT_EQ(Data(u"CVCustomMinWidth"), std::make_pair(DWORD(REG_DWORD), Dword(76200)));
  EXPECT_EQ(Data(u"CVCustomMaxWidth"), std::make_pair(DWORD(REG_DWORD), Dword(215900)));
  EXPECT_EQ(Data(u"CVCustomMinLength"), std::make_pair(DWORD(REG_DWORD), Dword(127000)));
  EXPECT_EQ(Data(u"CVCustomMaxLength"), std::make_pair(DWORD(REG_DWORD), Dword(355600)));
  // No macro entry names this value: it is the maximum width divided by 100, 215900 giving 2159,
  // which is in tenths of a millimetre.
  EXPECT_EQ(Data(u"MaxPaperWidth"), std::make_pair(DWORD(REG_DWORD), Dword(2159)));
}

TEST_F(PrinterDataTest, CustomSizeLimitsTheMacrosDoNotSetAreNotWritten) {
  RulesSheet sheet({});
  sheet.Printer(printer_, u"CVX Office");
  CCVXmlRules rules;
  // A macro entry that is not a size limit: the call still succeeds but writes none of the five
  // values.
  ASSERT_TRUE(rules.BOpen(HelperDocument("<option_name>slider_num.5</option_name>").c_str()));
  rules.m_iMaxWidth = 111;  // what a page left there stays
  EXPECT_TRUE(sheet.context.BWriteCustomSizeLimits(printer_, &rules));
  for (const char16_t* v :
       {u"CVCustomMinWidth", u"CVCustomMaxWidth", u"CVCustomMinLength", u"CVCustomMaxLength", u"MaxPaperWidth"})
    EXPECT_EQ(Data(v).first, 0u) << cvx::base::WideToUtf8(v);
  EXPECT_EQ(rules.m_iMaxWidth, 111);
  // a document that only gives the maximum width writes that and the paper width
  CCVXmlRules partial;
  // This overwrites the first document, which is already open in the other rules object. The new
  // object does not carry the 111 set above.
  ASSERT_TRUE(partial.BOpen(HelperDocument("<option_name>max_width.1066800</option_name>").c_str()));
  sheet.context.BWriteCustomSizeLimits(printer_, &partial);
  EXPECT_EQ(Data(u"CVCustomMaxWidth"), std::make_pair(DWORD(REG_DWORD), Dword(1066800)));
  EXPECT_EQ(Data(u"MaxPaperWidth"), std::make_pair(DWORD(REG_DWORD), Dword(10668)));
  EXPECT_EQ(Data(u"CVCustomMinWidth").first, 0u);
}

TEST_F(PrinterDataTest, NotifyDateIsTheUtcTime) {
  RulesSheet sheet({});
  sheet.Printer(printer_, u"CVX Office");
  SYSTEMTIME st{};
  // Month, day, hour, minute and second all differ, so swapped fields would change the text. Their
  // single digits also check the padding with zeros.
  st.wYear = 2009, st.wMonth = 1, st.wDay = 3, st.wHour = 4, st.wMinute = 5, st.wSecond = 6;
  cvx::testing::SetFixedTime(st);
  EXPECT_TRUE(sheet.context.BWriteNotifyDate(printer_));
  EXPECT_EQ(Data(u"NotifyDate"),
            std::make_pair(DWORD(REG_SZ), Utf16(std::u16string(u"01/03/2009:04:05:06") + u'\0')));
  EXPECT_FALSE(sheet.context.BWriteNotifyDate(nullptr));
}

}  // namespace
