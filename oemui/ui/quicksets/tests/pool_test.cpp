// The quick-set pool on the installed sample printer: the rebuild from the
// helper document's built-in sets at installation, loading at later
// openings, damaged values, the limit of 50 sets, saving and deleting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/quicksets/tests/qs_fixture.h"
#include "platform/base/codepage.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

using cvtest::Dw;
using cvtest::Sh;
using cvtest::Str;
using qstest::QuickSetTest;

// The pairs of a stored value, read from the format: UTF-16 feature, 3 zero
// bytes, '.', UTF-16 option, 3 zero bytes, '^'.
std::vector<std::pair<std::u16string, std::u16string>> StoredPairs(const std::vector<BYTE>& v) {
  // The data needs at least 2228 bytes, because the pair count at offset 2224 is read without a
  // length check. The pairs follow directly at 2228.
  std::vector<std::pair<std::u16string, std::u16string>> out;
  size_t pos = 2228;
  // Reads UTF-16 units, low byte first, up to a zero unit or the end of the data, then steps over
  // the three zero bytes. The caller skips the separator. "PaperSize" with "A4" therefore takes 18
  // + 3 + 1 and 4 + 3 + 1 bytes, 30 in all, and the next pair begins at 2258.
  auto text = [&](std::u16string* s) {
    while (pos + 1 < v.size() && (v[pos] | v[pos + 1]) != 0) {
      s->push_back(char16_t(v[pos] | v[pos + 1] << 8));
      pos += 2;
    }
    pos += 3;
  };
  // The count comes from the stored value itself. The test on the position ends the loop when the
  // count promises more pairs than there are bytes.
  for (DWORD i = 0; i < Dw(v.data(), 2224) && pos < v.size(); ++i) {
    std::u16string f, o;
    text(&f);
    ++pos;  // '.'
    text(&o);
    ++pos;  // '^'
    out.emplace_back(f, o);
  }
  return out;
}

std::u16string OptionOf(const std::vector<std::pair<std::u16string, std::u16string>>& pairs, const std::u16string& f) {
  // The first pair of a feature wins. A later pair with the same feature would go unnoticed here.
  for (auto& [feature, option] : pairs)
    if (feature == f) return option;
  // A missing feature gives a readable text instead of an empty one, so a failed comparison shows
  // that the pair was absent.
  return u"(none)";
}

TEST_F(QuickSetTest, FirstOpeningAfterInstallationRebuildsThePoolFromTheBuiltInSets) {
  CCVXmlRules rules;
  OpenModelRules(&rules);
  // This value decides the road BInitialize takes: with 1 it rebuilds the pool from the rules,
  // with 0 it loads the stored one. It has to be set before the call.
  SetInstallationComplete(1);
  CCVQuickSetManager& m = NewManager();
  ASSERT_TRUE(m.BInitialize(&rules, &sheet_->context.m_UIState));
  EXPECT_EQ(m.m_pFirstSet, nullptr);  // written, then let go

  // The manager has let its sets go, so everything checked from here on comes from the printer
  // data and not from memory.
  auto values = PoolValues();
  ASSERT_EQ(values.size(), 7u);
  // the presets (the factory set, the default print settings), then the
  // printing shortcuts
  const char16_t* names[] = {u"Factory Defaults", u" Default Print Settings", u"General Everyday Printing",
                             u"Two-sided (Duplex) Printing", u"Photo Printing", u"Envelopes",
                             u"Fast Draft Printing"};
  // The position in the list is also the number in the value's name. One digit is enough for 0 to
  // 6.
  for (size_t i = 0; i < 7; ++i) {
    const auto& [valueName, v] = values[i];
    EXPECT_EQ(valueName, u"PresetPool:" + std::u16string(1, char16_t(u'0' + i)));
    // The fixed offsets below reach up to the pair count, so a shorter value must end the test
    // before they are read.
    ASSERT_GE(v.size(), 2230u);
    EXPECT_EQ(Dw(v.data(), 0), v.size());
    EXPECT_EQ(Dw(v.data(), 4), 54u);
    EXPECT_EQ(Dw(v.data(), 8), 82u);
    EXPECT_EQ(Str(v.data(), 12, 82), names[i]);
    EXPECT_EQ(Dw(v.data(), 176), 2044u);
    // The settings block begins at 180, after four header bytes at 176. The 25 slots from block
    // offset 1736 thus lie at 1916 to 2012 in the value.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(Dw(v.data(), 180 + 1736 + 4 * k), 1u);  // poster tiles
  }
  // the two-sided set prints on both sides, flipped on the long edge
  EXPECT_EQ(Sh(values[3].second.data(), 180 + 0), 2);
  // The factory set prints on one side, which shows that the 2 above belongs to the two-sided set
  // and is not a value common to all of them.
  EXPECT_EQ(Sh(values[0].second.data(), 180 + 0), 1);
  auto photo = StoredPairs(values[4].second);
  EXPECT_EQ(OptionOf(photo, u"MediaType"), u"CV_PHOTO_GLOSSY");
  EXPECT_EQ(OptionOf(photo, u"PrintQuality"), u"Best");
  EXPECT_EQ(OptionOf(StoredPairs(values[2].second), u"MediaType"), u"PLAIN");
  // the default print settings are the printer's own
  EXPECT_EQ(StoredPairs(values[1].second), StoredPairs(values[0].second));

  // The buffer is larger than the four bytes expected. A longer value would still be read, and the
  // comparison with the returned length would then fail.
  BYTE count[8] = {};
  DWORD type = 0, cb = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"CVPresetRoot", u"PresetPoolMaxIndexCount", &type, count, 8, &cb),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(count, count + cb), (std::vector<BYTE>{7, 0, 0, 0}));

  // a later opening loads what was written
  SetInstallationComplete(0);
  // A fresh manager starts without sets, so the names it lists can only have come from the stored
  // values.
  CCVQuickSetManager& later = NewManager();
  ASSERT_TRUE(later.BInitialize(&rules, &sheet_->context.m_UIState));
  EXPECT_EQ(Names(later), std::vector<std::u16string>(std::begin(names), std::end(names)));
  EXPECT_EQ(later.m_nSetCount, 7);
  // New sets are numbered from here: the highest stored number is 6, so the next one is 7. It
  // equals the set count only as long as nothing has been deleted.
  EXPECT_EQ(later.m_nNextIndexPrinter, 7);
  // The mask leaves other flags out of the comparison. Of the two sets that come from presets,
  // only the factory set is read-only; the default print settings count as a user's set.
  EXPECT_EQ(later.m_pFirstSet->dwFlags & (QSF_READONLY | QSF_USER), QSF_READONLY);
  EXPECT_EQ(later.m_pFirstSet->pNext->dwFlags & (QSF_READONLY | QSF_USER), QSF_USER);
  // an empty name in the DEVMODE is the factory set, which is selected
  EXPECT_EQ(std::u16string(later.m_szCurrentName), u"Factory Defaults");
  EXPECT_EQ(std::u16string(sheet_->work_.szQuickSetName), u"Factory Defaults");
  EXPECT_TRUE(later.m_bSetSelected);
}

TEST_F(QuickSetTest, OpeningSelectsTheStoredNameOrShowsThePrompt) {
  CCVXmlRules rules;
  OpenModelRules(&rules);
  SetInstallationComplete(1);
  // This manager only fills the pool. The cases below each open it with a manager of their own.
  NewManager().BInitialize(&rules, &sheet_->context.m_UIState);
  SetInstallationComplete(0);
  struct Case {
    const char16_t* stored;
    const char16_t* shown;
    bool selected;
  } cases[] = {
      {u"Photo Printing", u"Photo Printing", true},
      {u"werkseinstellungen", u"Factory Defaults", true},  // the factory set stored in German
      {u"Gone", u"Type new Quick Set name here", false},
  };
  for (const Case& c : cases) {
    // The stored name must be in place before BInitialize, which looks it up in the loaded pool.
    // The 82 units match the length of a set's name and include the terminating zero.
    lstrcpynW(sheet_->work_.szQuickSetName, c.stored, 82);
    CCVQuickSetManager& m = NewManager();
    ASSERT_TRUE(m.BInitialize(&rules, &sheet_->context.m_UIState));
    EXPECT_EQ(std::u16string(m.m_szCurrentName), c.shown) << std::string(c.shown, c.shown + 0);
    EXPECT_EQ(m.m_bSetSelected != FALSE, c.selected);
  }
  // A name that is not found changes only what is shown. The DEVMODE keeps it, although the prompt
  // stands in the name field.
  EXPECT_EQ(std::u16string(sheet_->work_.szQuickSetName), u"Gone");
  // the opening also reads the sample's printing shortcuts: five settings,
  // whose features (Copies in all five) are kept once each
  CCVQuickSetManager& m = NewManager();
  ASSERT_TRUE(m.BInitialize(&rules, &sheet_->context.m_UIState));
  EXPECT_TRUE(m.m_DocUISettings.BIsLoaded());
  EXPECT_EQ(m.m_DocUISettings.ISettingCount(), 5);
  EXPECT_EQ(m.m_DocUISettings.IFeatureCount(), 3);
  // The call below fills this buffer and is given its length in characters, not in bytes.
  WCHAR sz[32] = {};
  EXPECT_TRUE(m.m_DocUISettings.BGetPersistentValue(u"Two-sided (Duplex) Printing", u"PaperSize", sz, 32));
  EXPECT_EQ(std::u16string(sz), u"LETTER");  // the sheet's current paper
}

TEST_F(QuickSetTest, PoolReadByAnotherManagerGivesTheSameSetsAndLosesOnlyADamagedOne) {
  CCVQuickSetManager& writer = NewManager();
  for (const char16_t* name : {u"One", u"Two", u"Three"}) {
    // Allocation gives an empty set, so the test fills in the header fields (version, name length,
    // block size) that go into the stored value ahead of the settings.
    CCVQuickSet* s = writer.PAllocQuickSet();
    lstrcpynW(s->szName, name, 82);
    s->dwVersion = 54;
    s->dwNameChars = 82;
    s->dwSettingsSize = 2044;
    s->Settings.sDuplex = 2;
    s->Settings.dwPagesPerSheet = 2;
    CCVQuickSetManager::VAppendPair(&s->pPairs, u"PaperSize", u"A4");
    writer.BWriteQuickSet(s, FALSE);
    // BWriteQuickSet stores a new set under the number in this counter, and the test moves the
    // counter on itself. Otherwise the three sets would aim at the same value.
    ++writer.m_nNextIndexPrinter;
  }
  // The count is a value of its own under CVPresetRoot, apart from the sets. Other tests here load
  // pools for which it was not written, so BLoadPool does not depend on it.
  writer.VWriteMaxIndexCount();
  SetInstallationComplete(0);

  CCVQuickSetManager& reader = NewManager();
  ASSERT_TRUE(reader.BLoadPool());
  ASSERT_EQ(Names(reader), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
  // Both lists are walked in step and only the writer's end is tested. The check of the names
  // above makes sure the reader has three sets, so b stays valid as long as the writer has no
  // more.
  for (CCVQuickSet *a = writer.m_pFirstSet, *b = reader.m_pFirstSet; a != nullptr; a = a->pNext, b = b->pNext) {
    // The whole block is compared, so fields the test never set must survive the round trip as
    // well.
    EXPECT_EQ(std::memcmp(&a->Settings, &b->Settings, sizeof(CVQUICKSETSETTINGS)), 0);
    ASSERT_NE(b->pPairs, nullptr);
    EXPECT_EQ(std::u16string(b->pPairs->pszOption), u"A4");
    EXPECT_EQ(b->dwFlags, QSF_USER);
    EXPECT_EQ(b->nPoolIndex, a->nPoolIndex);
  }

  // the middle value cut short
  auto values = PoolValues();
  ASSERT_EQ(values.size(), 3u);
  // 2000 bytes end inside the settings block, which runs from 180 to 2224. The size in the first
  // four bytes still states the full length, so it no longer agrees with the data.
  std::vector<BYTE> cut(values[1].second.begin(), values[1].second.begin() + 2000);
  ASSERT_EQ(SetPrinterDataExW(printer_, u"CVPresetRoot\\PresetPoolData", values[1].first.c_str(), REG_BINARY,
                              cut.data(), DWORD(cut.size())),
            DWORD(ERROR_SUCCESS));
  CCVQuickSetManager& again = NewManager();
  // A damaged value is skipped and does not make loading fail. The sets before and after it are
  // still delivered.
  ASSERT_TRUE(again.BLoadPool());
  EXPECT_EQ(Names(again), (std::vector<std::u16string>{u"One", u"Three"}));
}

TEST_F(QuickSetTest, AtMostFiftySetsAreLoadedAndASecondValueOfANameIsLeftOut) {
  CCVQuickSetManager& writer = NewManager();
  for (int i = 0; i < 53; ++i) {
    CCVQuickSet* s = writer.PAllocQuickSet();
    // The letters run through A to Z before the second one changes: 0 gives "Set Aa", 25 "Set Za",
    // 26 "Set Ab" and 51 "Set Zb". All 53 names differ, so the limit alone can leave sets out.
    std::u16string name = i == 52 ? u"Set 0" : u"Set " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                   std::u16string(1, char16_t(u'a' + i / 26));
    lstrcpynW(s->szName, name.c_str(), 82);
    s->dwNameChars = 82;
    s->dwSettingsSize = 2044;
    writer.BWriteQuickSet(s, FALSE);
    ++writer.m_nNextIndexPrinter;
  }
  CCVQuickSetManager& reader = NewManager();
  reader.BLoadPool();
  int n = 0;
  // The list itself is counted rather than the manager's counter, so the test sees how many sets
  // were really kept.
  for (CCVQuickSet* s = reader.m_pFirstSet; s != nullptr; s = s->pNext) ++n;
  EXPECT_EQ(n, 50);

  // two values of one name: the first is kept
  CCVQuickSetManager& small = NewManager();
  // The 53 values from above have to go first; otherwise they would be loaded along with the two
  // values of one name.
  DeletePrinterKeyW(printer_, u"CVPresetRoot\\PresetPoolData");
  for (int i = 0; i < 2; ++i) {
    CCVQuickSet* s = small.PAllocQuickSet();
    lstrcpynW(s->szName, u"Same", 82);
    s->dwNameChars = 82;
    s->dwSettingsSize = 2044;
    // The pages per sheet tell the two sets apart: value 0 holds 1 and value 1 holds 2. Reading 1
    // at the end means the lower number was kept.
    s->Settings.dwPagesPerSheet = DWORD(i + 1);
    // The number is set by hand so that the second set gets its own value instead of replacing the
    // first one of the same name.
    small.m_nNextIndexPrinter = i;
    small.BWriteQuickSet(s, FALSE);
  }
  CCVQuickSetManager& dup = NewManager();
  dup.BLoadPool();
  ASSERT_EQ(Names(dup), std::vector<std::u16string>{u"Same"});
  EXPECT_EQ(dup.m_pFirstSet->Settings.dwPagesPerSheet, 1u);
}

// The pool as another process reads it: the program runs itself with the
// system folder's path, and the child lists the sets it loads.
std::string DescribeSet(const CCVQuickSet* s) {
  // Parent and child both describe a set with this function, so equal text means equal sets. The
  // first set made below gives "Draft two-up|1|2|Draft|PaperSize=LETTER|Copies=2".
  std::string line = cvx::base::WideToUtf8(s->szName);
  line += "|" + std::to_string(s->Settings.sDuplex) + "|" + std::to_string(s->Settings.dwPagesPerSheet) + "|" +
          cvx::base::WideToUtf8(s->Settings.szWatermarkName);
  for (const CVQUICKSETPAIR* p = s->pPairs; p != nullptr; p = p->pNext)
    line += "|" + cvx::base::WideToUtf8(p->pszFeature) + "=" + cvx::base::WideToUtf8(p->pszOption);
  return line;
}

// In an ordinary run of the tests the variable is absent and this test skips itself. Only the
// parent test below sets it before starting the program again.
TEST(QuickSetPoolChild, ListsTheSetsItLoads) {
  const char* root = getenv("CVX_QUICKSET_CHILD_ROOT");
  if (root == nullptr) GTEST_SKIP() << "run by PoolSavedIsReadBackInANewProcess";
  // The root has to be switched before the printer is opened, so that the handle refers to the
  // parent's installation.
  cvx::testing::SetSystemRoot(root);
  std::u16string name = u"CVX Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  qstest::RulesSheet sheet(qstest::SheetFeatures());
  sheet.Printer(h, name);
  CCVQuickSetManager m;
  m.m_pOEMUIParam = sheet.Param();
  ASSERT_TRUE(m.BLoadPool());
  // The prefix lets the parent pick these lines out of the test framework's own output.
  for (const CCVQuickSet* s = m.m_pFirstSet; s != nullptr; s = s->pNext) printf("quickset: %s\n", DescribeSet(s).c_str());
  ClosePrinter(h);
}

TEST_F(QuickSetTest, PoolSavedIsReadBackInANewProcess) {
  CCVQuickSetManager& writer = NewManager();
  // The three sets differ in each of these fields, so sets that were mixed up or read at a wrong
  // offset change the described text. The second watermark name begins with a blank, which has to
  // be preserved.
  struct Made {
    const char16_t* name;
    SHORT duplex;
    DWORD pages;
    const char16_t* watermark;
    const char16_t* paper;
  } made[] = {{u"Draft two-up", 1, 2, u"Draft", u"LETTER"}, {u"A4 both sides", 2, 1, u" [none]", u"A4"},
              {u"Legal short edge", 3, 4, u"Confidential", u"LEGAL"}};
  std::vector<std::string> expected;
  for (const Made& x : made) {
    CCVQuickSet* s = writer.PAllocQuickSet();
    lstrcpynW(s->szName, x.name, 82);
    s->dwNameChars = 82;
    s->dwSettingsSize = 2044;
    s->Settings.sDuplex = x.duplex;
    s->Settings.dwPagesPerSheet = x.pages;
    lstrcpynW(s->Settings.szWatermarkName, x.watermark, 256);
    CCVQuickSetManager::VAppendPair(&s->pPairs, u"PaperSize", x.paper);
    CCVQuickSetManager::VAppendPair(&s->pPairs, u"Copies", u"2");
    writer.BWriteQuickSet(s, FALSE);
    ++writer.m_nNextIndexPrinter;
    // The expectation is taken from the set in memory, before the child reads anything.
    expected.push_back("quickset: " + DescribeSet(s));
  }
  // The parent gives up its handle before the child opens the same printer. The member is cleared
  // so that the closed handle is not used again.
  ClosePrinter(printer_);
  printer_ = nullptr;
  setenv("CVX_QUICKSET_CHILD_ROOT", cvx::testing::SystemRoot().c_str(), 1);
  cvxtest::TempFolder scratch("cvx-quickset-child");
  // /proc/self/exe is the running test program itself, and the filter limits the new process to
  // the child test.
  cvxtest::ProgramRun run =
      cvxtest::RunProgram({"/proc/self/exe", "--gtest_filter=QuickSetPoolChild.*"}, scratch.path());
  // The variable is removed at once, before the assertions can leave the test; a child test run
  // later in this process would otherwise not skip itself.
  unsetenv("CVX_QUICKSET_CHILD_ROOT");
  // The status alone is not enough: a child that skipped its test also ends with 0. The comparison
  // of the lines below catches that case, because the list would then be empty.
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> lines;
  size_t at = 0;
  // Each round takes the text from the prefix up to the line's end and goes on from there. If the
  // last line has no line break, substr takes the rest and the next search finds nothing.
  while ((at = run.out.find("quickset: ", at)) != std::string::npos) {
    size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end;
  }
  EXPECT_EQ(lines, expected);
}

// Starts each test with the seven built-in sets already stored and loaded, so the next set saved
// gets number 7.
class QuickSetSaveTest : public QuickSetTest {
 protected:
  void SetUp() override {
    QuickSetTest::SetUp();
    CCVXmlRules rules;
    OpenModelRules(&rules);
    SetInstallationComplete(1);
    // Two managers are needed: this one writes the pool and keeps no sets, and the one below loads
    // them for the tests.
    NewManager().BInitialize(&rules, &sheet_->context.m_UIState);
    SetInstallationComplete(0);
    m_ = &NewManager();
    ASSERT_TRUE(m_->BInitialize(&rules, &sheet_->context.m_UIState));
  }
  // Saves under a name; the message boxes shown (string and style).
  std::vector<cvx::testing::MessageBoxRecord> Save(const std::u16string& name, std::vector<int> answers = {}) {
    // The answers must be queued before the save, because the boxes are answered while
    // BSaveCurrentAs is running.
    for (int a : answers) cvx::testing::PushMessageBoxAnswer(a);
    m_->BSaveCurrentAs(nullptr, name.c_str(), nullptr, nullptr, &sheet_->context.m_UIState, FALSE);
    // Taking the records also empties the list, so each call returns only the boxes of its own
    // save. The save's result is not passed on; tests look at m_bSetSelected and the stored values
    // instead.
    return cvx::testing::TakeMessageBoxes();
  }
  // Points at a manager obtained from NewManager; nothing in this class deletes it.
  CCVQuickSetManager* m_ = nullptr;
};

TEST_F(QuickSetSaveTest, NewSetTakesTheNextNumberAndReplacingKeepsIt) {
  // A saved set draws on two sources: the sheet's options become feature and option pairs, while
  // the UI state fills the settings block. The test changes one of each. Option 1 of the paper
  // feature is A4, 2 is LEGAL and 0 is LETTER.
  sheet_->Select("PaperSize", 1);
  sheet_->context.m_UIState.sDuplex = 2;
  EXPECT_TRUE(Save(u"Mine").empty());
  EXPECT_TRUE(m_->m_bSetSelected);
  EXPECT_EQ(m_->m_nSetCount, 8);
  auto values = PoolValues();
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[7].first, u"PresetPool:7");
  EXPECT_EQ(Str(values[7].second.data(), 12, 82), u"Mine");
  EXPECT_EQ(Sh(values[7].second.data(), 180), 2);
  EXPECT_EQ(OptionOf(StoredPairs(values[7].second), u"PaperSize"), u"A4");
  BYTE count[4] = {};
  DWORD type = 0, cb = 0;
  GetPrinterDataExW(printer_, u"CVPresetRoot", u"PresetPoolMaxIndexCount", &type, count, 4, &cb);
  // The new set took number 7, so the stored count moves from 7 to 8, one past the highest number
  // in use.
  EXPECT_EQ(Dw(count, 0), 8u);

  // the same name again: asked, replaced in place on Yes
  sheet_->Select("PaperSize", 2);
  auto boxes = Save(u"Mine", {IDYES});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Printing Shortcuts");
  EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  values = PoolValues();
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[7].first, u"PresetPool:7");
  EXPECT_EQ(OptionOf(StoredPairs(values[7].second), u"PaperSize"), u"LEGAL");
  EXPECT_EQ(m_->m_nSetCount, 8);

  // No leaves it
  sheet_->Select("PaperSize", 0);
  Save(u"Mine", {IDNO});
  // After No nothing counts as selected, although a set of that name exists. The stored paper also
  // stays LEGAL and does not become the LETTER now on the sheet.
  EXPECT_FALSE(m_->m_bSetSelected);
  EXPECT_EQ(OptionOf(StoredPairs(PoolValues()[7].second), u"PaperSize"), u"LEGAL");
}

TEST_F(QuickSetSaveTest, RefusedNamesAndTheFiftyFirstSet) {
  struct Case {
    const char16_t* name;
    const char16_t* message;
    UINT style;
  } cases[] = {
      {u"Factory Defaults",
       u"A Print Task Quick Set with that name already exists and cannot be renamed. Please use another name.",
       MB_ICONERROR},
      {u"Werkseinstellungen",
       u"This name can not be saved because the name is either reserved, in use or zero-length.", MB_ICONWARNING},
      {u"Neuen Namen hier eingeben",
       u"This name can not be saved because the name is either reserved, in use or zero-length.", MB_ICONWARNING},
  };
  // The built-in name gets its own message as an error. The German factory name and the German
  // prompt are reserved and give a warning, even though the sets here have English names.
  for (const Case& c : cases) {
    auto boxes = Save(c.name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].type, c.style);
    EXPECT_FALSE(m_->m_bSetSelected);
  }
  EXPECT_EQ(PoolValues().size(), 7u);

  // The loop ends because each save raises the set count. From 7 sets it takes 43 names, "Extra
  // Aa" up to "Extra Qb"; all differ, so no question about replacing comes up.
  for (int i = 0; m_->m_nSetCount < 50; ++i) Save(u"Extra " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                 std::u16string(1, char16_t(u'a' + i / 26)));
  auto boxes = Save(u"One too many");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"The maximum number of Printing Shortcuts has been saved on your computer. You must delete some before "
            u"more can be saved.");
  EXPECT_EQ(PoolValues().size(), 50u);
  EXPECT_EQ(m_->PFindQuickSet(u"One too many"), nullptr);
  // replacing an existing set still works at the limit
  EXPECT_EQ(Save(u"Extra Aa", {IDYES}).size(), 1u);
  EXPECT_TRUE(m_->m_bSetSelected);
}

TEST_F(QuickSetSaveTest, DeletingWithoutAskingRemovesTheValue) {
  Save(u"Short lived");
  ASSERT_EQ(PoolValues().size(), 8u);
  // No answer is queued, since this way of deleting shows no question.
  m_->VDeleteSelectedSUI(nullptr, u"Short lived");
  EXPECT_EQ(PoolValues().size(), 7u);
  EXPECT_EQ(m_->PFindQuickSet(u"Short lived"), nullptr);
  EXPECT_EQ(m_->m_nSetCount, 7);
  EXPECT_TRUE(m_->m_bSetDeleted);
  // numbers are not reused
  Save(u"Next");
  // The deleted set had number 7. Although seven sets are left, the next one takes 8, because the
  // counter does not go back when a set is deleted.
  EXPECT_EQ(PoolValues().back().first, u"PresetPool:8");
}

}  // namespace

namespace {

// Built-in sets of a helper document of the test's making: the default set
// (named by its string, which begins with a blank) takes only the administrator's values (as the option keywords they stand
// for), and layout items of the other sets go into their settings block.
TEST_F(QuickSetTest, DefaultSetTakesTheAdministratorsValuesAndLayoutItemsReachTheBlock) {
  const std::string path = cvtest::BuildLibDir() + "/../quickset_layout_presets.xml";
  {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The default set's own settings are there to be ignored: neither LETTER nor Best may turn up
    // in its stored pairs. The other two sets reach the layout by different roads, one through a
    // preset and one through a document setting.
    std::fputs(
        "<?xml version=\"1.0\"?>\n<device><software><component><name>Tobrin</name><helper><macros/><features/>"
        "<presets>"
        "<presetenglish><name>Default Print Settings</name><resource_id>3041</resource_id>"
        "<setting>PaperSize.LETTER</setting><setting>PrintQuality.Best</setting></presetenglish>"
        "<presetenglish><name>Two Up</name><setting>NUpChoice.TwoUp</setting></presetenglish>"
        "</presets><DocUISettings><DocSetting><name>Four Up</name>"
        "<DocFeature><name>NUpChoice</name><select_option>FourUp</select_option></DocFeature>"
        "</DocSetting></DocUISettings></helper></component></software></device>\n",
        f);
    // The file has to be closed before the rules open it, so that the buffered text is on disk.
    std::fclose(f);
  }
  CCVXmlRules rules;
  // Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
  std::u16string wide(path.begin(), path.end());
  ASSERT_TRUE(rules.BOpen(wide.c_str()));
  // the administrator's preferences are applied; B4 is the configuration's
  // name of the ISO paper
  DWORD three = 3;
  std::u16string status = u"PCFStatus";
  ASSERT_EQ(SetPrinterDataW(printer_, status.data(), REG_DWORD, reinterpret_cast<BYTE*>(&three), 4),
            DWORD(ERROR_SUCCESS));
  std::u16string b4 = u"B4";
  // The length of a string value is in bytes and includes the terminating zero: for "B4" it is (2
  // + 1) * 2 = 6.
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PCFDriverData\\Printing\\OptItems", u"PaperSize", REG_SZ,
                              reinterpret_cast<BYTE*>(b4.data()), DWORD((b4.size() + 1) * 2)),
            DWORD(ERROR_SUCCESS));
  SetInstallationComplete(1);
  CCVQuickSetManager& m = NewManager();
  ASSERT_TRUE(m.BInitialize(&rules, &sheet_->context.m_UIState));
  std::remove(path.c_str());

  auto values = PoolValues();
  ASSERT_EQ(values.size(), 3u);
  ASSERT_EQ(Str(values[0].second.data(), 12, 82), u" Default Print Settings");
  auto defaults = StoredPairs(values[0].second);
  // The administrator's B4 is stored as the option keyword B4_ISO and takes the place of the
  // LETTER in the preset.
  EXPECT_EQ(OptionOf(defaults, u"PaperSize"), u"B4_ISO");
  EXPECT_EQ(OptionOf(defaults, u"PrintQuality"), u"Normal");  // no value of the administrator's: left as it was
  // pages per sheet (settings block offset 68): one as the sheet has it,
  // two and four (code 3) from the layout items
  const char16_t* names[] = {u" Default Print Settings", u"Two Up", u"Four Up"};
  const DWORD perSheet[] = {1, 2, 3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Str(values[i].second.data(), 12, 82), names[i]);
    // The stored value has the block at 180, so pages per sheet is read at 248. The layout items
    // change this field, while the default set keeps the sheet's 1.
    EXPECT_EQ(Dw(values[i].second.data(), 180 + 68), perSheet[i]) << i;
  }
}

}  // namespace
