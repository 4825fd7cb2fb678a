// Strings by UI language: lookups by block and position, the language
// fallback, one string in every built-in language, language codes.
#include <gtest/gtest.h>

#include <string>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Maps <name>.so as a data file, so that its resources can be read without running its code. The
// caller owns the handle.
HMODULE LoadDataModule(const char* name) {
  std::u16string path = cvx::base::Utf8ToWide(BuildLibDir() + "/" + name + ".so");
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Looks strings up in a German, an English and a many-language module. The lookup language is
// static state of CCVCommon and a fallback can change it, so TearDown puts 0x0409 back for the
// tests that follow.
class StringLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    german_ = LoadDataModule("cvxtest_strings_de");
    english_ = LoadDataModule("cvxtest_strings_en");
    strings_ = LoadDataModule("cvxstrings");
    ASSERT_NE(german_, nullptr);
    ASSERT_NE(english_, nullptr);
    ASSERT_NE(strings_, nullptr);
  }
  void TearDown() override {
    for (HMODULE h : {german_, english_, strings_}) {
      if (h != nullptr) FreeLibrary(h);
    }
    cvx::testing::ResetBase();
    CCVCommon::VSetUILanguage(0x0409);
  }
  // Gives an empty string when the loader answers 0. The '#' filling makes a missing terminator
  // show up in the text; the loader's own answer goes to pLength because it can exceed what
  // fitted.
  static std::u16string Load(HMODULE h, UINT id, int cch = 300, int* pLength = nullptr) {
    std::u16string buffer(size_t(cch), u'#');
    int n = CCVCommon::ILoadStringFromModule(h, id, buffer.data(), cch);
    if (pLength != nullptr) *pLength = n;
    return n == 0 ? u"" : std::u16string(buffer.c_str());
  }
  HMODULE german_ = nullptr;
  HMODULE english_ = nullptr;
  HMODULE strings_ = nullptr;
};

// An id is split into block id / 16 + 1 and entry id % 16: 874 is 54 * 16 + 10, hence block 55,
// entry 10. An empty entry and a null module both give an empty string.
TEST_F(StringLookupTest, IdsAreFoundByBlockAndPosition) {
  CCVCommon::VSetUILanguage(0x0409);
  // Id 874 is entry 10 of block 55, written as raw bytes in the test module.
  EXPECT_EQ(Load(english_, 874), u" [none]");
  EXPECT_EQ(Load(english_, 864), u"");  // entry 0 of that block is empty
  EXPECT_EQ(Load(english_, 1), u"One");
  EXPECT_EQ(Load(english_, 15), u"Fifteen");
  EXPECT_EQ(Load(english_, 2), u"");
  EXPECT_EQ(Load(nullptr, 1), u"");
  // Ids 0xFFF0 and up give block number 0.
  for (UINT id : {0xFFF0u, 0xFFF1u, 0xFFFFu}) EXPECT_EQ(Load(english_, id), u"") << id;
}

// The size counts the terminator, so 7 units hold "Fiftee" and 1 unit holds no text. The answer
// stays 7, the full length of "Fifteen", and must not be taken for the number of characters
// stored.
TEST_F(StringLookupTest, LongStringsAreCutAndAnswerTheirFullLength) {
  CCVCommon::VSetUILanguage(0x0409);
  struct Case {
    int cch;
    std::u16string text;
  };
  const Case cases[] = {{8, u"Fifteen"}, {7, u"Fiftee"}, {2, u"F"}, {1, u""}};
  for (const Case& c : cases) {
    std::u16string buffer(8, u'#');
    int n = CCVCommon::ILoadStringFromModule(english_, 15, buffer.data(), c.cch);
    EXPECT_EQ(n, c.cch > 0 ? 7 : 0) << c.cch;
    EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.cch;
  }
}

TEST_F(StringLookupTest, ABlockShorterThanItsEntriesGivesNothing) {
  CCVCommon::VSetUILanguage(0x0409);
  // Starts at -1 so that the 0 checked below must come from the loader.
  int n = -1;
  EXPECT_EQ(Load(english_, 1600, 300, &n), u"");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Load(english_, 1601), u"");
}

TEST_F(StringLookupTest, MissingLanguageFallsBackToTheSamePrimaryLanguage) {
  CCVCommon::VSetUILanguage(0x1C07);  // German (Switzerland)
  EXPECT_EQ(Load(german_, 1), u"Eins");
  // A successful fallback also stores the language it found, so the next lookup asks for 0x0407
  // directly.
  EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x0407);
  EXPECT_EQ(Load(german_, 874), u" [kein]");
}

// SetUiLanguage gives the platform's user language, VSetUILanguage the one that lookups use. The
// first lookup finds no 0x0411 string and moves only the second setting to 0x0409.
TEST_F(StringLookupTest, FallbackToEnglishLastsUntilTheUIBaseResetsTheLanguage) {
  cvx::testing::SetUiLanguage(0x0411);
  CCVCommon::VSetUILanguage(0x0411);
  EXPECT_EQ(Load(english_, 1), u"One");
  EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x0409);
  EXPECT_EQ(Load(english_, 15), u"Fifteen");
  {
    // Constructing a UI base puts the user's language back into the lookup setting, so the lookup
    // after this scope has to fall back again.
    CCVUIBase page;
    EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x0411);
    CCVUIBase helper{CVUIBASE_PLAIN{}};
    EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x0411);
  }
  EXPECT_EQ(Load(english_, 1), u"One");
  EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x0409);
  // A module without any language of the user's nor English finds nothing.
  CCVCommon::VSetUILanguage(0x040C);
  EXPECT_EQ(Load(german_, 1), u"");
}

TEST_F(StringLookupTest, NoneInEveryBuiltInLanguage) {
  cvx::testing::SetUiLanguage(0x040C);
  // Set unlike the user's language, so that the check after the load shows which one remains: the
  // user's 0x040C, not this 0x0409.
  CCVCommon::VSetUILanguage(0x0409);
  LPWSTR* texts = nullptr;
  ASSERT_TRUE(CCVUIBase::BLoadStringAllLanguages(strings_, CV_IDS_NONE, &texts));
  ASSERT_NE(texts, nullptr);
  // Rows whose words the built-in list gives in plain letters. (A module
  // with English serves every row through the fallback; one with German
  // only has no row of most languages.)
  const std::pair<int, std::u16string> rows[] = {{0, u" [none]"},   {5, u" [ingen]"},          {6, u" [kein]"},
                                                 {7, u" [ninguna]"}, {8, u" [aucun]"},         {10, u" [nessuno]"},
                                                 {13, u" [nincs]"},  {16, u" [brak]"},          {17, u" [nenhum]"},
                                                 {19, u" [ei mit\u00E4\u00E4n]"}, {22, u" [yok]"}, {24, u" [\u017Eiadny]"}};
  for (const auto& [row, text] : rows) EXPECT_EQ(std::u16string(texts[row]), text) << row;
  for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT; i++) EXPECT_NE(texts[i][0], 0) << i;
  CCVCommon::VFreeStringArray(texts, CV_BUILTIN_LANGUAGE_COUNT);
  EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x040C);

  struct Case {
    const char16_t* text;
    HMODULE module;
    BOOL none;
  };
  // Case is ignored but the leading space counts. " [kein]" is refused for the German module
  // although row 6 has that text, in line with the FALSE that loading all languages gives there.
  const Case cases[] = {
      {u" [AUCUN]", strings_, TRUE},  {u" [None]", strings_, TRUE}, {u"[aucun]", strings_, FALSE},
      {u" [rien]", strings_, FALSE},  {u" [kein]", german_, FALSE}, {u" [none]", english_, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(CCVUIBase::BIsNoneInAnyLanguage(c.text, c.module), c.none) << cvx::base::WideToUtf8(c.text);
}

// FALSE does not mean that there is no array: rows without a string hold empty text, not null, and
// the caller still has to free them. Row 6 asks for 0x1C07 and gets the 0x0407 string.
TEST_F(StringLookupTest, AllLanguagesOfAModuleWithOneLanguage) {
  LPWSTR* texts = nullptr;
  EXPECT_FALSE(CCVUIBase::BLoadStringAllLanguages(german_, 874, &texts));
  ASSERT_NE(texts, nullptr);
  // German rows find German; the others find nothing (no English either).
  EXPECT_EQ(std::u16string(texts[6]), u" [kein]");
  EXPECT_EQ(std::u16string(texts[0]), u"");
  EXPECT_EQ(std::u16string(texts[8]), u"");
  CCVCommon::VFreeStringArray(texts, CV_BUILTIN_LANGUAGE_COUNT);
}

// The low 10 bits hold the primary language, the bits above them the sublanguage. The latter
// decides for primary 0x04 (1 gives HT, 2 and 3 give HC) and 0x1A (1 gives HR, 2 and 3 give SR).
// 0x0417 and 0 fall to EN.
TEST(LanguageCodeTest, CodesByPrimaryAndSublanguage) {
  const std::pair<LANGID, std::u16string> cases[] = {
      {0x0804, u"HC"}, {0x0C04, u"HC"}, {0x0404, u"HT"}, {0x041A, u"HR"}, {0x081A, u"SR"}, {0x0C1A, u"SR"},
      {0x0417, u"EN"}, {0x0000, u"EN"}, {0x040C, u"FR"}, {0x0C07, u"DE"}, {0x0416, u"PT"}, {0x0816, u"PT"},
      {0x043F, u"KK"}, {0x042A, u"VI"}, {0x0409, u"EN"}, {0x0415, u"PL"},
  };
  for (const auto& [language, code] : cases) {
    WCHAR sz[4] = {u'#', u'#', u'#', u'#'};
    CCVCommon::VGetLanguageCode(language, sz);
    EXPECT_EQ(std::u16string(sz), code) << std::hex << language;
  }
  // A null buffer has to be accepted; the test passes if the call returns.
  CCVCommon::VGetLanguageCode(0x040C, nullptr);
}

// Installs the printer once for the suite and points the system root at its folder for each test.
// The root is shared by the whole program, so it goes back to TempRoot() afterwards.
class StringModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "strings";
    setup.modules = {"cvxstrings"};
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    // The installer reports failure through this text instead of asserting.
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    CCVCommon::VSetUILanguage(0x0409);
  }
  void TearDown() override { cvx::testing::SetSystemRoot(TempRoot()); }
  static InstalledPrinter printer_;
};
InstalledPrinter StringModuleTest::printer_;

TEST_F(StringModuleTest, TheDriversStringModuleIsLoadedOnceAndServesTheLoaders) {
  HANDLE h = nullptr;
  std::u16string name = u"CVX Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  CCVUIBase page;
  page.VLoadStringModule(h);
  ASSERT_NE(page.m_hStringModule, nullptr);
  HMODULE first = page.m_hStringModule;
  page.VLoadStringModule(h);
  EXPECT_EQ(page.m_hStringModule, first);
  WCHAR sz[512] = {};
  EXPECT_TRUE(page.BLoadString(849, sz));
  EXPECT_EQ(std::u16string(sz), u"&OK");
  EXPECT_TRUE(static_cast<CCVCommon&>(page).BLoadString(4977, sz));
  EXPECT_EQ(std::u16string(sz), u"Printed on:");
  // A failed load leaves the caller's buffer as it was.
  WCHAR untouched[300] = {u'x', 0};
  EXPECT_FALSE(page.BLoadString(2, untouched));
  EXPECT_EQ(std::u16string(untouched), u"x");
  page.VFreeStringModule();
  EXPECT_EQ(page.m_hStringModule, nullptr);
  ClosePrinter(h);

  // The module can also be reached by printer name, without an open handle. Freeing resets the
  // member to null, so the last check shows that a failed load sets nothing.
  CCVUIBase config;
  EXPECT_TRUE(config.BLoadStringResourceModule(u"CVX Office"));
  ASSERT_NE(config.m_hStringModule, nullptr);
  EXPECT_TRUE(config.BLoadString(3334, sz));
  EXPECT_EQ(std::u16string(sz), u"mm");
  config.VFreeStringModule();
  EXPECT_FALSE(config.BLoadStringResourceModule(u"No Such Printer"));
  EXPECT_EQ(config.m_hStringModule, nullptr);
}

}  // namespace

// The built-in language list in its order: primary id, sublanguage and the
// LANGID made of them (sublanguage << 10 | primary). German is primary 7
// with sublanguage 7, 0x1C07, which the string modules serve through the
// language fallback from their German (0x0407) blocks.
TEST(BuiltInLanguages, ListInItsOrder) {
  // BLoadStringAllLanguages returns its texts in this order, so moving a row changes what an index
  // means there. Row 3 works out as 2 << 10 | 4 = 0x0804.
  const struct {
    WORD primary, sub;
  } rows[CV_BUILTIN_LANGUAGE_COUNT] = {{9, 1},  {1, 1},  {5, 1},  {4, 2},  {4, 1},  {6, 1},  {7, 7},  {10, 3}, {12, 1},
                                       {13, 1}, {16, 1}, {17, 1}, {18, 1}, {14, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1},
                                       {25, 1}, {11, 1}, {29, 1}, {30, 1}, {31, 1}, {8, 1},  {27, 1}};
  for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_aBuiltInLanguages[i].wLanguage, LANGID(rows[i].sub << 10 | rows[i].primary));
  }
  EXPECT_EQ(g_aBuiltInLanguages[6].wLanguage, 0x1C07);
}
