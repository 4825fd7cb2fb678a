// Version information: the stored block, reading it from a module file and
// querying it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/base/error.h"
#include "platform/base/resource_table.h"
#include "platform/base/tests/module_test_support.h"
#include "platform/base/version.h"

namespace {

using namespace cvx::modtest;
using Bytes = std::vector<BYTE>;

// Little helpers to write the expected block out by hand.
struct Out {
  // The size of b is also the offset of the next write, so Pad aligns relative to the start of the
  // block.
  Bytes b;
  // Low byte first: U16(260) appends 04 01.
  void U16(WORD v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
  }
  // Low word first, so 0xFEEF04BD is stored as BD 04 EF FE.
  void U32(DWORD v) {
    U16(WORD(v));
    U16(WORD(v >> 16));
  }
  // Widens plain ASCII to 16-bit units and adds a terminator; "1.2" takes 8 bytes.
  void Sz(const char* s) {
    for (; *s; ++s) U16(WORD(*s));
    U16(0);
  }
  void Pad() {
    while (b.size() % 4) b.push_back(0);
  }
};

// The last two product parts are left at their defaults, which SmallBlock expects to be 0.
// Language 0x0409 with code page 1252 (0x04E4) yields the table key "040904E4".
cvx::rc::VersionInfo SmallInfo() {
  cvx::rc::VersionInfo v;
  v.fileVersion[0] = 1;
  v.fileVersion[1] = 2;
  v.fileVersion[2] = 3;
  v.fileVersion[3] = 4;
  v.productVersion[0] = 1;
  v.productVersion[1] = 2;
  v.strings = {{0x0409, 1252, {{u"FileVersion", u"1.2"}}}};
  return v;
}

// Trailing numbers are the byte offsets at which the lines start. A length covers header, key,
// padding, value and children, so nested blocks end together: 92 + 100, 128 + 64 and 152 + 40 are
// all 192. Change one text and the lengths around it must follow.
Bytes SmallBlock() {
  Out o;
  o.U16(260), o.U16(52), o.U16(0), o.Sz("VS_VERSION_INFO"), o.Pad();  // 0
  o.U32(0xFEEF04BD), o.U32(0x00010000);                               // 40: VS_FIXEDFILEINFO
  o.U32(0x00010002), o.U32(0x00030004), o.U32(0x00010002), o.U32(0);  // file and product versions
  // Flag mask, flags, system (VOS_NT_WINDOWS32), type (VFT_DLL), subtype and the two date halves.
  o.U32(0x3F), o.U32(0), o.U32(0x00040004), o.U32(2), o.U32(0), o.U32(0), o.U32(0);
  o.U16(100), o.U16(0), o.U16(1), o.Sz("StringFileInfo"), o.Pad();    // 92
  o.U16(64), o.U16(0), o.U16(1), o.Sz("040904E4"), o.Pad();           // 128
  // Type 1 counts the value in characters, so 4 is "1.2" with its terminator; the Translation
  // block has type 0, and its 4 is bytes.
  o.U16(40), o.U16(4), o.U16(1), o.Sz("FileVersion"), o.Pad();        // 152
  o.Sz("1.2"), o.Pad();                                               // 184
  o.U16(68), o.U16(0), o.U16(1), o.Sz("VarFileInfo"), o.Pad();        // 192
  o.U16(36), o.U16(4), o.U16(0), o.Sz("Translation"), o.Pad();        // 224
  o.U16(0x0409), o.U16(1252);                                         // 256
  return o.b;
}

TEST(VersionBlockTest, LayoutOfTheStoredBlock) {
  Bytes block;
  std::string error;
  ASSERT_TRUE(cvx::rc::BuildVersionResource(SmallInfo(), &block, &error)) << error;
  EXPECT_EQ(block, SmallBlock());
}

TEST(VersionBlockTest, QueriesAndDamage) {
  // Uses the handwritten block, so these queries do not depend on BuildVersionResource.
  Bytes block = SmallBlock();
  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  EXPECT_EQ(length, 52u);
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00030004u);
  // Spelled in other cases than the stored keys, which must still match.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\stringfileinfo\\040904e4\\FILEVERSION", &value, &length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::u16string(static_cast<WCHAR*>(value)), u"1.2");
  // A child claiming more room than its parent has.
  block[128] = 200;
  // Byte 128 is the low byte of the string table's length, 64. Its parent has just 100 - 36 = 64
  // bytes left for it, so 200 must be refused as damage and not reported as a missing name.
  SetLastError(0);
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904E4\\FileVersion", &value, &length));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
}

class FileVersionTest : public ::testing::Test {
 protected:
  TempRoot root_;
};

TEST_F(FileVersionTest, FixedVersionTranslationAndStringItems) {
  const std::u16string path = LibPathW("cvxtest_res.DLL");  // "name.dll" is name.so
  // Starts at 99 so that the 0 below proves the call wrote it.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  Bytes data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Two version parts per DWORD, the first in the high word: 2.3 is 0x00020003 and 4.5 is
  // 0x00040005.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00040005u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020003u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // Language in the low word, code page 1252 (0x04E4) in the high word.
  EXPECT_EQ(*static_cast<DWORD*>(value), 0x04E40409u);

  struct Item {
    const char16_t* name;
    const char16_t* text;
  } items[] = {{u"ProductName", u"Test Product"},
               {u"FileVersion", u"2.3.4.5"},
               {u"CompanyName", u"Corvane"},
               {u"FileDescription", u"Test resources"}};
  for (const Item& item : items) {
    std::u16string query = std::u16string(u"\\StringFileInfo\\040904e4\\") + item.name;
    ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), &value, &length)) << cvx::base::WideToUtf8(item.name);
    EXPECT_EQ(std::u16string(static_cast<WCHAR*>(value)), item.text);
    EXPECT_EQ(length, std::u16string(item.text).size() + 1);
  }
  // The paths fail at the item, at the table and at the top level; the error is the same for the
  // three.
  for (const char16_t* missing : {u"\\StringFileInfo\\040904e4\\Comments", u"\\StringFileInfo\\040704b0\\ProductName",
                                  u"\\NoSuchBlock"}) {
    SetLastError(0);
    EXPECT_FALSE(VerQueryValueW(data.data(), missing, &value, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  }
}

TEST_F(FileVersionTest, ACutCopyIsNeverReadPastItsEnd) {
  const std::u16string path = LibPathW("cvxtest_res.so");
  // The root's value ends at byte 92, which leaves 8 bytes of the first child: a header that
  // claims more than is there. The copy itself still succeeds.
  Bytes data(100);  // the fixed part fits, the strings do not
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, DWORD(data.size()), data.data()));
  LPVOID value = nullptr;
  UINT length = 0;
  EXPECT_TRUE(VerQueryValueW(data.data(), u"\\", &value, &length));
  EXPECT_FALSE(VerQueryValueW(data.data(), u"\\StringFileInfo\\040904e4\\ProductName", &value, &length));
}

TEST_F(FileVersionTest, FilesWithoutVersionInformation) {
  const std::string text = root_.path() + "/notes.dll";
  std::ofstream(text) << "just text\n";
  // Each row stops the lookup at a different stage, and the error tells the caller which one.
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {LibFile("cvxtest_dllmain.so"), ERROR_RESOURCE_TYPE_NOT_FOUND},  // resources, no version
      {LibFile("cvxtest_plain.so"), ERROR_RESOURCE_DATA_NOT_FOUND},    // no resources at all
      {text, ERROR_BAD_FORMAT},
      {root_.path() + "/missing.dll", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::u16string path = W(c.path);
    // Clears any error left by the previous row.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(path.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    BYTE buf[64];
    // The copying call must fail for the same files, even with a usable buffer.
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, sizeof buf, buf));
  }
}

}  // namespace
