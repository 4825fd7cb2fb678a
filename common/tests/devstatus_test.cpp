// The printer's status text: the status field found among the fields, its
// digits decoded by layout version, and the answers by query kind.
//
// Field layout used below (positions from the first character after the
// key's colon): 0-1 version, 2-6 header digits, 7 mark, 8-13 more digits,
// then the state code, the pen count and the pen words of the version.
// A 32-bit pen word carries its type in bits 29-24: type t is "0t000000".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Stored the way the spooler keeps it: single-byte text with its terminator.
int Ask(CCVCommon& common, const std::string& text, int kind) {
  return common.IQueryStatusText(reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1), kind);
}

// Version 1, header digits 2 3 4 5 6, mark 'X', state code "00".
const std::string kV1 = "VSTATUS:0123456X789ABC00";

TEST(DeviceStatusTest, AnswersByKind) {
  struct Case {
    const char* what;
    std::string text;
    int kind;
    int answer;
  };
  const std::string twoPens = kV1 + "2" + "01000000" + "02000000";
  // Pen words with other bits set around the type: C1FFFFFF is type 1,
  // 42000000 type 2.
  const std::string fourPens = kV1 + "4" + "C1FFFFFF" + "42000000" + "03000000" + "0A000000";
  const Case cases[] = {
      {"two pens, black and colour", twoPens, 30, 70},
      {"header digit at position 5", twoPens, 10, 5},
      {"header digit at position 4", twoPens, 20, 4},
      {"pen 1 kind", twoPens, 1, 120},
      {"pen 2 kind", twoPens, 2, 130},
      {"four pens have no combination code", fourPens, 30, -1},
      {"four pens: pen 1", fourPens, 1, 120},
      {"four pens: pen 2", fourPens, 2, 130},
      {"four pens: pen 3", fourPens, 3, 150},
      {"four pens: pen 4", fourPens, 4, 140},
      {"four pens: pen 5 is empty", fourPens, 5, 1},
      {"a kind outside 1-6", fourPens, 7, 1},
      {"one pen, the first slot missing: pen 2 answers", kV1 + "1" + "00000000" + "02000000" + "00000000", 30, 50},
      {"one pen in slot 1", kV1 + "1" + "03000000", 30, 60},
      {"one pen of type 11", kV1 + "1" + "0B000000", 30, 200},
      {"two pens: the first test that holds wins", kV1 + "2" + "01000000" + "02000000" + "03000000", 30, 70},
      {"two pens, colour and photo", kV1 + "2" + "02000000" + "03000000", 30, 80},
      {"two pens, colour and type 11", kV1 + "2" + "0B000000" + "02000000", 30, 190},
      {"three pens", kV1 + "3" + "01000000" + "02000000" + "03000000", 30, 90},
      {"three pens, colour, photo, grey", kV1 + "3" + "02000000" + "03000000" + "0A000000", 30, 110},
      {"three pens without a matching row", kV1 + "3" + "01000000" + "01000000" + "01000000", 30, -1},
      {"six pens", kV1 + "6" + "01000000" + "04000000" + "05000000" + "06000000" + "07000000" + "08000000", 30, 80},
      {"six pens: pen 6 kind", kV1 + "6" + "01000000" + "04000000" + "05000000" + "06000000" + "07000000" + "08000000",
       6, 340},
      {"pen count 5", kV1 + "5" + "01000000" + "02000000" + "03000000", 30, -1},
      {"pen count 7", kV1 + "7" + "01000000" + "02000000" + "03000000", 30, -1},
      {"type 12 in pen 1", kV1 + "1" + "0C000000", 1, 80},
      {"type 12 in pen 2 has no code", kV1 + "2" + "01000000" + "0C000000", 2, 1},
      // Version 0 carries two pens; the third word is not read.
      {"version 0", "VSTATUS:0023456X789ABC003" + std::string("01000000") + "02000000" + "03000000", 30, -1},
      {"version 0, two pens", "VSTATUS:0023456X789ABC002" + std::string("02000000") + "0A000000", 30, 100},
      // State code 11: no status.
      {"no status: combination", "VSTATUS:0123456X789ABC0B2" + std::string("01000000") + "02000000", 30, -1},
      {"no status: pen kind", "VSTATUS:0123456X789ABC0B2" + std::string("01000000") + "02000000", 1, 1},
      {"no status: header digits still answer", "VSTATUS:0123456X789ABC0B2", 10, 5},
      // Eight pens (version 2 has 16-bit words without a type): version 3.
      {"version 5 is not decoded", "VSTATUS:0523456X789ABC002" + std::string("01000000") + "02000000", 10, -1},
      {"version FF is not decoded", "VSTATUS:FF23456X789ABC002", 30, -1},
      // Damaged text.
      {"a header digit that is not hex reads 0", "VSTATUS:01234G6X789ABC002", 10, 0},
      {"a non-hex character inside a pen word keeps its place", kV1 + "1" + "G1000000", 1, 120},
      {"a pen word cut short", kV1 + "2" + "01000000" + "020", 30, -1},
      {"the field ends after the version", "VSTATUS:01", 30, -1},
      {"the field ends after the version: a digit", "VSTATUS:01", 10, 0},
      {"an empty field", "VSTATUS:", 10, -1},
      {"an empty text", "", 30, -1},
      {"no colon at all", "VSTATUS0123456X789ABC002", 30, -1},
  };
  CCVCommon common;  // one object for all: every answer depends on its own text only
  for (const Case& c : cases) EXPECT_EQ(Ask(common, c.text, c.kind), c.answer) << c.what << ": " << c.text;
}

TEST(DeviceStatusTest, FindsTheStatusFieldAmongTheFields) {
  const std::string status = "0123456X789ABC002" + std::string("01000000") + "02000000";
  struct Case {
    std::string text;
    int answer;  // kind 30
  } cases[] = {
      {"SN:CN1234;S:" + status + ";MODEL:x", 70},
      {"SN:CN1234;VSTATUS:" + status + ";", 70},
      {"SN:CN1234;VSTATUS:" + status, 70},  // the last field, no ";" after it
      {"SN:CN1234;s:" + status, -1},        // case matters
      {"SN:CN1234; S:" + status, -1},       // a blank before the key
      {"SS:" + status, -1},
      {"XVSTATUS:" + status, -1},
      // A field without a colon runs into the next one: "SN;S:" is its key.
      {"SN;S:" + status, -1},
      // The later of two status fields is decoded.
      {"S:" + status + ";VSTATUS:0123456X789ABC0020B000000" + "02000000", 190},
      {"S:0123456X789ABC0B;VSTATUS:" + status, 70},
  };
  CCVCommon common;
  for (const Case& c : cases) EXPECT_EQ(Ask(common, c.text, 30), c.answer) << c.text;
}

TEST(DeviceStatusTest, DecodesEachLayout) {
  struct Pen {
    int a, type, c, d, e, f, g, h;
    bool operator==(const Pen&) const = default;
  };
  struct Case {
    const char* what;
    std::string field;
    int version, state, penCount;
    Pen pens[3];
    int fourthType;
  };
  const Case cases[] = {
      // F5A5A5A5 = 11 110101 10100 101 10 1 00101 10100101
      {"32-bit pen word fields", "0123456X789ABC07" "1" "F5A5A5A5", 1, 0x07, 1,
       {{3, 0x35, 0x14, 5, 2, 1, 5, 0xA5}, {}, {}}, 0},
      // 16-bit words: F2FF = 1111 001 01 1111111
      {"version 2 16-bit pen words", "0223456X789ABC002" "F2FF" "0001", 2, 0, 2,
       {{0xF, 0, 0, 1, 1, 0, 0, 0x7F}, {0, 0, 0, 0, 0, 0, 0, 1}, {}}, 0},
      // Version 3: state at 16-17; from 19 on, words starting with bits 1 0
      // (80000000, BFFFFFFF) are passed over; then 01000000, 0, 02000000 and
      // 03000000 count three pens, so the fourth word is not taken.
      {"version 3 skips and counts", "0323456X789ABC" "00" "2A" "0" "80000000" "BFFFFFFF" "01000000" "00000000"
                                     "02000000" "03000000" "C0000000",
       3, 0x2A, 3, {{0, 1, 0, 0, 0, 0, 0, 0}, {}, {0, 2, 0, 0, 0, 0, 0, 0}}, 0},
      {"version 3 with four counted pens", "0323456X789ABC" "00" "00" "0" "01000000" "02000000" "03000000"
                                           "04000000",
       3, 0, 4, {{0, 1, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 0}}, 4},
      // Version 4: state at 20-21, pens at 23 and 31; a word of 0 counts as a
      // pen, C0000000 does not.
      {"version 4, a zero pen word counts", "0423456X789ABC" "000000" "11" "0" "00000000" "02000000", 4, 0x11, 2,
       {{}, {0, 2, 0, 0, 0, 0, 0, 0}, {}}, 0},
      {"version 4, C0000000 does not count", "0423456X789ABC" "000000" "11" "0" "02000000" "C0000000", 4, 0x11, 1,
       {{0, 2, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}, {}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVDEVSTATUS s;
    ASSERT_TRUE(CCVCommon::BParseStatusField(c.field.data(), c.field.size(), &s));
    EXPECT_EQ(s.iVersion, c.version);
    EXPECT_EQ(s.aiHeader[0], 2);
    EXPECT_EQ(s.aiHeader[4], 6);
    EXPECT_EQ(s.iMark, 'X');
    EXPECT_EQ(s.aiMore[5], 0xC);
    EXPECT_EQ(s.iState, c.state);
    EXPECT_EQ(s.iPenCount, c.penCount);
    for (int k = 0; k < 3; k++) {
      const CVPENINFO& p = s.pens[k];
      const Pen& e = c.pens[k];
      EXPECT_EQ((Pen{p.iA, p.iType, p.iC, p.iD, p.iE, p.iF, p.iG, p.iH}),
                (Pen{e.a, e.type, e.c, e.d, e.e, e.f, e.g, e.h}))
          << "pen " << k + 1;
    }
    EXPECT_EQ(s.pens[3].iType, c.fourthType);
  }
  CVDEVSTATUS s;
  EXPECT_FALSE(CCVCommon::BParseStatusField("0123", 0, &s));
  EXPECT_FALSE(CCVCommon::BParseStatusField("0523456X", 8, &s));
  // The length bounds the field even when the text goes on.
  ASSERT_TRUE(CCVCommon::BParseStatusField("0123456X789ABC0021" "01000000", 17, &s));
  EXPECT_EQ(s.iPenCount, 2);
  EXPECT_EQ(s.pens[0].iType, 0);
  EXPECT_EQ(CCVCommon::DWHexTextToNumber("C0000000FF"), 0xC0000000u);
  EXPECT_EQ(CCVCommon::DWHexTextToNumber("1f"), 0x1Fu);
}

TEST(DeviceStatusTest, OnlyTheFirst512BytesAreRead) {
  CCVCommon common;
  const std::string status = "S:0123456X789ABC002" + std::string("01000000") + "02000000";
  // The 512th byte becomes the terminator: a field ending at byte 511 is whole.
  std::string fits = "N:" + std::string(511 - status.size() - 3, 'x') + ";" + status;
  ASSERT_EQ(fits.size(), 511u);
  EXPECT_EQ(Ask(common, fits + std::string(100 * 1024, 'y'), 30), 70);
  // One byte later the last pen word loses its last digit: 0x0200000 is type 0.
  EXPECT_EQ(Ask(common, "x" + fits + std::string(100 * 1024, 'y'), 30), -1);
  EXPECT_EQ(Ask(common, "N:" + std::string(100 * 1024, 'x') + ";" + status, 30), -1);
  EXPECT_EQ(common.IQueryStatusText(nullptr, 10, 30), -1);
}

// The value as the spooler keeps it for an installed printer.
class DeviceStatusPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "devstatus";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
  }
  void TearDown() override {
    DeletePrinterDataW(h_, const_cast<LPWSTR>(u"CVSTSSTR"));
    ClosePrinter(h_);
    cvx::testing::SetSystemRoot(TempRoot());
  }
  static InstalledPrinter printer_;
  HANDLE h_ = nullptr;
};
InstalledPrinter DeviceStatusPrinterTest::printer_;

TEST_F(DeviceStatusPrinterTest, ReadsThePrinterData) {
  CCVCommon common;
  EXPECT_EQ(common.IQueryDeviceStatus(h_, 30), -1);  // no value yet
  EXPECT_EQ(common.IQueryDeviceStatus(nullptr, 30), -1);
  const std::string text = "SN:CN1234;VSTATUS:0123456X789ABC00201000000020000000;";
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"CVSTSSTR"), REG_BINARY,
                            reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str())), DWORD(text.size() + 1)),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(common.IQueryDeviceStatus(h_, 30), 70);
  EXPECT_EQ(common.IQueryDeviceStatus(h_, 2), 130);
  EXPECT_EQ(common.IQueryDeviceStatus(h_, 10), 5);
}

}  // namespace
