// Help and localized files: file names by language, extraction from the
// driver's cabinet into the temporary folder with the time-stamp refresh and
// the English fallback, the compiled help path, topics of controls, and the
// product help program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/tests/testsupport.h"
#include "common/uibase.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/paths.h"
#include "platform/base/wtime.h"
#include "platform/registry/registry.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/winuser.h"
#include "testsupport/system_folder.h"

using namespace cvtest;
namespace fs = std::filesystem;

namespace {

// Exercises the path from a language or a control to the help that opens: a template becomes a
// file name, the file is taken from the cabinet into the temporary folder, and a topic number
// becomes a page inside it. Window tests build small dialogs and read back the recorded shell
// calls, so a refused request shows up as a missing call. File tests share one installed sample
// printer, but each starts with an empty temporary folder. Recorded calls, system root, UI
// language and registry rights outlive a single call, so the fixtures set or reset them around
// each test.
std::u16string Localized(const char16_t* templ, LANGID language) {
  LPWSTR psz = nullptr;
  CCVCommon::VBuildLocalizedFileName(&psz, templ, language);
  std::u16string s = psz != nullptr ? psz : u"<null>";
  if (psz != nullptr) LocalFree(psz);
  return s;
}

TEST(LocalizedNameTest, TemplatesGiveTheLanguagesFileName) {
  struct Case {
    const char16_t* templ;
    LANGID language;
    std::u16string name;
  };
  // The text from the first underscore through the second gives way to the language's two letters,
  // so "abc_XX_def.chm" with 0x040C becomes "abc" + "FR" + "def.chm". With a single underscore
  // everything after it goes too ("a_b" gives "aFR"), later underscores stay ("a_b_c_d" gives
  // "aHCc_d"), and a name without one is unchanged. 0x0417 has no letters of its own here and gets
  // EN.
  const Case cases[] = {
      {u"abc_XX_def.chm", 0x040C, u"abcFRdef.chm"}, {u"abc_XX_def.chm", 0x0417, u"abcENdef.chm"},
      {u"cvxprn__.dat", 0x0407, u"cvxprnDE.dat"},   {u"plain.chm", 0x040C, u"plain.chm"},
      {u"a_b", 0x040C, u"aFR"},                     {u"ab_", 0x0404, u"abHT"},
      {u"a_b_c_d", 0x0C04, u"aHCc_d"},              {u"_", 0x0419, u"RU"},
  };
  for (const Case& c : cases) EXPECT_EQ(Localized(c.templ, c.language), c.name) << cvx::base::WideToUtf8(c.templ);
  // The value 1 is a marker, never dereferenced: a null template must leave the caller's pointer
  // as it was, neither cleared nor allocated.
  LPWSTR psz = reinterpret_cast<LPWSTR>(1);
  CCVCommon::VBuildLocalizedFileName(&psz, nullptr, 0x0409);
  EXPECT_EQ(psz, reinterpret_cast<LPWSTR>(1));
}

TEST(HelpPathTest, SplitAndShowTopics) {
  struct Case {
    const char16_t* path;
    std::u16string file;
  };
  // Only the part before "::" is the file. A path without "::" gives an empty string, not the
  // whole path, and so does a null path.
  const Case cases[] = {{u"C:\\t\\abcENdef.CHM::/cvxhelp.txt", u"C:\\t\\abcENdef.CHM"},
                        {u"C:\\t\\abcENdef.CHM", u""},
                        {u"", u""},
                        {nullptr, u""}};
  for (const Case& c : cases) {
    WCHAR sz[256];
    // Filling the buffer first keeps leftover zeros from passing for an empty result; the function
    // has to write the terminator itself.
    std::fill(sz, sz + 256, u'#');
    VSplitHelpFilePath(sz, c.path);
    EXPECT_EQ(std::u16string(sz), c.file);
  }
  cvx::testing::ResetShell();
  HWND owner = CreateWindowExW(0, u"Static", u"o", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(BShowHtmlHelpTopic(u"C:\\t\\a.CHM", owner, u"15802.html"));
  EXPECT_FALSE(BShowHtmlHelpTopic(nullptr, owner, u"15802.html"));
  EXPECT_FALSE(BShowHtmlHelpTopic(u"C:\\t\\a.CHM", nullptr, u"15802.html"));
  // One record for three requests: a missing file or a missing owner window is refused before the
  // shell is reached.
  auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "HtmlHelpW");
  EXPECT_EQ(calls[0].args[0], u"C:\\t\\a.CHM::/15802.html");
  // The recorded number carries the HtmlHelpW command in its upper 32 bits, hence the shift.
  EXPECT_EQ(calls[0].number >> 32, uint64_t(HH_DISPLAY_TOPIC));
  DestroyWindow(owner);
}

class TopicTest : public ::testing::Test {
 protected:
  // The buttons are children of the dialog, so destroying the dialog in TearDown destroys them as
  // well. The shell record is cleared last, leaving only calls made by the test.
  void SetUp() override {
    dialog_ = CreateWindowExW(0, u"Static", u"d", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    for (int id : {IDOK, IDCANCEL, 1001, 1002, 1003, 1004}) {
      controls_[id] = CreateWindowExW(0, u"Button", u"b", WS_CHILD, 0, 0, 10, 10, dialog_, (HMENU)(INT_PTR)id,
                                      nullptr, nullptr);
    }
    cvx::testing::ResetShell();
  }
  void TearDown() override { DestroyWindow(dialog_); }
  std::u16string Topic(int id, bool base, const int (*table)[2], int count) {
    WCHAR sz[32];
    std::fill(sz, sz + 32, u'#');
    BOOL f = base ? CCVUIBase::BGetHelpTopic(controls_[id], table, count, sz, 32)
                  : CCVCommon::BGetHelpTopicForControl(controls_[id], table, count, sz, 32);
    return f ? std::u16string(sz) : u"<none>";
  }
  HWND dialog_ = nullptr;
  std::map<int, HWND> controls_;
};

TEST_F(TopicTest, ControlsFindTheirTopicFiles) {
  // The entry after the table's count holds 1003 and must not be read.
  const int table[4][2] = {{1001, 42}, {1002, -1}, {1001, 43}, {1003, 77}};
  struct Case {
    int id;
    bool base;
    std::u16string topic;
  };
  // OK and Cancel get fixed topics from CCVUIBase without being in the table, while CCVCommon
  // finds nothing for OK. Id 1001 is listed twice and the first row wins, giving 42 and not 43. A
  // topic of -1 means no help, and 1003 stays unfound because its row lies past the count of 3.
  const Case cases[] = {
      {IDOK, true, u"15802.html"}, {IDCANCEL, true, u"15803.html"}, {IDOK, false, u"<none>"},
      {1001, true, u"42.html"},    {1001, false, u"42.html"},       {1002, true, u"<none>"},
      {1003, true, u"<none>"},     {1004, false, u"<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Topic(c.id, c.base, table, 3), c.topic) << c.id << " " << c.base;
  WCHAR sz[8];
  EXPECT_FALSE(CCVUIBase::BGetHelpTopic(nullptr, table, 3, sz, 8));
  EXPECT_FALSE(CCVUIBase::BGetHelpTopic(controls_[1001], table, 3, nullptr, 8));
  EXPECT_FALSE(CCVUIBase::BGetHelpTopic(dialog_, table, 3, sz, 8)) << "a window without an id";

  // Help opens only when the control's own id equals the id passed and the topic is not -1. The
  // second call fails on the id (1004 against 1003), the third on the topic, so a single call is
  // recorded.
  CCVCommon::VShowHelpTopicForControl(controls_[1004], 1004, 15900, u"C:\\T\\cvxENrin.CHM::/cvxhelp.txt");
  CCVCommon::VShowHelpTopicForControl(controls_[1004], 1003, 15900, u"C:\\T\\cvxENrin.CHM::/cvxhelp.txt");
  CCVCommon::VShowHelpTopicForControl(controls_[1004], 1004, -1, u"C:\\T\\cvxENrin.CHM::/cvxhelp.txt");
  auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The page after "::/" in the given path is replaced by the topic's page; only the file part is
  // kept.
  EXPECT_EQ(calls[0].args[0], u"C:\\T\\cvxENrin.CHM::/15900.html");
}

// A shown dialog whose controls a person asks help for: F1 on a control
// (WM_HELP) or a right click (WM_CONTEXTMENU) on a control, on the dialog
// over a static label, or over a group box holding a disabled control.
class HelpTargetTest : public ::testing::Test {
 protected:
  // Positions matter here: the clicks in the tests are aimed at these rectangles. Disabled control
  // 1004 lies wholly inside group box 1003, and label 1005 lies outside it.
  void SetUp() override {
    dialog_ = CreateWindowExW(0, u"Static", u"d", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    // the group box first: the child found under a point is the first made
    Make(1003, u"Button", BS_GROUPBOX, 10, 60, 200, 100);
    Make(1004, u"Button", WS_DISABLED, 20, 80, 60, 20);
    Make(1001, u"Button", 0, 10, 10, 60, 20);
    Make(1005, u"Static", 0, 220, 10, 60, 20);
    // Created directly because Make adds WS_VISIBLE, and this control has to be hidden.
    controls_[1002] = CreateWindowExW(0, u"Button", u"h", WS_CHILD, 100, 10, 60, 20, dialog_, (HMENU)(INT_PTR)1002,
                                      nullptr, nullptr);
    cvx::testing::ResetShell();
  }
  void TearDown() override { DestroyWindow(dialog_); }
  void Make(int id, const char16_t* cls, DWORD style, int x, int y, int cx, int cy) {
    controls_[id] = CreateWindowExW(0, cls, u"c", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, dialog_,
                                    (HMENU)(INT_PTR)id, nullptr, nullptr);
  }
  // The id of the control asked for (0: none).
  int Target(UINT msg, WPARAM wParam, LPARAM lParam, const int* groups) {
    // The target is turned into its id so that a failed expectation prints a number that can be
    // matched to SetUp.
    HWND h = CCVUIBase::HGetHelpTarget(dialog_, msg, wParam, lParam, groups);
    return h != nullptr ? GetDlgCtrlID(h) : 0;
  }
  // The dialog is a borderless popup at 100,100, so adding 100 to a position in the dialog gives
  // the screen position that WM_CONTEXTMENU carries: 30,90 becomes 130,190.
  LPARAM Screen(int x, int y) { return MAKELPARAM(100 + x, 100 + y); }
  HWND dialog_ = nullptr;
  std::map<int, HWND> controls_;
};

TEST_F(HelpTargetTest, HelpAndRightClicksFindTheControl) {
  // The list of group box ids carries no count; the 0 ends it.
  const int groups[] = {1003, 0};
  // Builds the record F1 sends with WM_HELP. Id 0 stands for the dialog itself, and the record
  // needs to live only until Target returns.
  auto help = [&](int id, int context) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = context;
    info.hItemHandle = id != 0 ? controls_[id] : dialog_;
    return Target(WM_HELP, 0, reinterpret_cast<LPARAM>(&info), nullptr);
  };
  EXPECT_EQ(help(1001, HELPINFO_WINDOW), 1001);
  EXPECT_EQ(help(1004, HELPINFO_WINDOW), 1004) << "disabled controls have help";
  EXPECT_EQ(help(1001, HELPINFO_MENUITEM), 0) << "help on a menu";
  EXPECT_EQ(help(1002, HELPINFO_WINDOW), 0) << "hidden";
  EXPECT_EQ(help(0, HELPINFO_WINDOW), 0) << "the dialog itself";
  // WM_HELP without a record must be answered with no target, not read through a null pointer.
  EXPECT_EQ(Target(WM_HELP, 0, 0, nullptr), 0);

  const WPARAM onDialog = reinterpret_cast<WPARAM>(dialog_);
  struct Case {
    const char* name;
    WPARAM clicked;
    int x, y;
    const int* groups;
    int id;
  };
  // When a control itself was clicked, the position plays no part: 0,0 lies on no control, yet
  // 1001 is found. When the dialog was clicked, the point decides. 30,90 is inside both box 1003
  // (10 to 210 by 60 to 160) and control 1004 (20 to 80 by 80 to 100): the box is found first, and
  // only if it is listed does the search go on to 1004. At 150,120 nothing else is under the
  // point, so the listed box itself is the answer.
  const Case cases[] = {
      {"a control", reinterpret_cast<WPARAM>(controls_[1001]), 0, 0, nullptr, 1001},
      {"a hidden control", reinterpret_cast<WPARAM>(controls_[1002]), 0, 0, nullptr, 0},
      {"a label", onDialog, 230, 15, nullptr, 1005},
      {"a disabled control in a listed group box", onDialog, 30, 90, groups, 1004},
      {"a disabled control in a box not listed", onDialog, 30, 90, nullptr, 1003},
      {"a listed group box away from its controls", onDialog, 150, 120, groups, 1003},
      {"where there is no control", onDialog, 250, 180, groups, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Target(WM_CONTEXTMENU, c.clicked, Screen(c.x, c.y), c.groups), c.id) << c.name;
  // Any other message has no help target, even if its wParam happens to hold a control's window.
  EXPECT_EQ(Target(WM_COMMAND, reinterpret_cast<WPARAM>(controls_[1001]), 0, nullptr), 0);
}

TEST_F(HelpTargetTest, ControlHelpOpensTheTopicInTheHelpFile) {
  // Three ways to end without a topic are covered: a row with -1, a control with no row, and no
  // control at all.
  const int table[][2] = {{1001, 42}, {1005, -1}, {0, 0}};
  const char16_t* path = u"C:\\T\\cvxENrin.CHM::/cvxhelp.txt";
  EXPECT_TRUE(CCVUIBase::BShowControlHelp(controls_[1001], table, 3, path));
  EXPECT_TRUE(CCVUIBase::BShowHelpTopicNumber(15147, path, dialog_));
  EXPECT_FALSE(CCVUIBase::BShowControlHelp(controls_[1005], table, 3, path)) << "no topic";
  EXPECT_FALSE(CCVUIBase::BShowControlHelp(controls_[1004], table, 3, path)) << "not listed";
  EXPECT_FALSE(CCVUIBase::BShowControlHelp(nullptr, table, 3, path));
  EXPECT_FALSE(CCVUIBase::BShowControlHelp(controls_[1001], table, 3, nullptr));
  EXPECT_FALSE(CCVUIBase::BShowHelpTopicNumber(-1, path, dialog_));
  auto calls = cvx::testing::TakeShellCalls();
  // Seven requests were made and two opened help; the five refusals must not have reached the
  // shell.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0], u"C:\\T\\cvxENrin.CHM::/42.html");
  EXPECT_EQ(calls[1].args[0], u"C:\\T\\cvxENrin.CHM::/15147.html");
}

// The sample printer with its cabinet of localized files.
class LocalizedFileTest : public ::testing::Test {
 protected:
  // Installing the printer is done once for the suite. A failure is kept in printer_.error, and
  // SetUp asserts on it so that every test reports the cause.
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "help";
    setup.modules = {"cvxstrings"};
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &all));
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    temp_ = temp;
    fs::create_directories(cvx::base::NativePath(temp_));
    // An up-to-date copy left by an earlier test would be reused and hide a failed extraction, so
    // the folder is emptied each time.
    for (const auto& entry : fs::directory_iterator(cvx::base::NativePath(temp_))) fs::remove(entry.path());
    LPWSTR cab = nullptr;
    // The cabinet's full path is kept because its time stamps are the reference for all refresh
    // checks. The returned string belongs to the caller and is released with LocalFree once
    // copied.
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(h_, &cab, u"cvxdata.cab"));
    cabinet_ = cab;
    LocalFree(cab);
    cvx::testing::ResetShell();
  }
  // Runs after a failed assertion too, so a test that stopped halfway cannot pass on its language,
  // restricted registry rights or system root to the next one.
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetRegistryStandardUser(false);
    CCVCommon::VSetUILanguage(0x0409);
    cvx::testing::SetSystemRoot(TempRoot());
  }
  static std::string Source(const std::string& name) {
    return cvxtest::ReadAll(SourceDir() + "/models/help/files/" + name);
  }
  std::string Temp(const std::u16string& name) { return cvxtest::ReadAll(cvx::base::NativePath(temp_ + name)); }
  // The times go out through the array because ASSERT macros can only be used in functions that
  // return void.
  static void Times(const std::u16string& path, FILETIME t[3]) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetFileTime(h, &t[0], &t[1], &t[2]));
    CloseHandle(h);
  }
  // Gives a file the cabinet's times moved by a number of seconds.
  void StampShifted(const std::u16string& path, int64_t seconds) {
    // Shifts creation, access and write time alike, starting from the cabinet's own times, so the
    // outcome does not depend on when the test runs.
    FILETIME t[3];
    Times(cabinet_, t);
    for (FILETIME& f : t) {
      // A FILETIME counts units of 100 nanoseconds, 10,000,000 to the second, split over two
      // 32-bit halves. A shift of -1 wraps to a huge unsigned number, and the wrapping addition
      // then takes one second off.
      uint64_t v = (uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) + uint64_t(seconds * 10000000);
      f.dwLowDateTime = DWORD(v);
      f.dwHighDateTime = DWORD(v >> 32);
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, &t[0], &t[1], &t[2]));
    CloseHandle(h);
  }
  // Last access and last write (this system keeps no creation time); read
  // before the file's contents are.
  void ExpectCabinetTimes(const std::u16string& path) {
    FILETIME a[3], b[3];
    Times(cabinet_, a);
    Times(path, b);
    for (int i = 1; i < 3; i++) {
      EXPECT_EQ(a[i].dwLowDateTime, b[i].dwLowDateTime) << i;
      EXPECT_EQ(a[i].dwHighDateTime, b[i].dwHighDateTime) << i;
    }
  }
  // The path is returned only on success, so a buffer filled before a failure is never mistaken
  // for an answer.
  std::u16string Extract(const char16_t* templ, BOOL* ok = nullptr) {
    WCHAR out[MAX_PATH] = {};
    BOOL f = CCVCommon::BExtractLocalizedFile(h_, u"cvxdata.cab", templ, out);
    if (ok != nullptr) *ok = f;
    return f ? std::u16string(out) : u"<none>";
  }
  // Counts how often the cabinet was opened for extraction. Taking the calls also empties the
  // record, so each count covers only what happened since the previous one.
  size_t CabinetWalks() {
    size_t n = 0;
    for (const auto& c : cvx::testing::TakeShellCalls()) n += c.function == "SetupIterateCabinetW";
    return n;
  }
  static InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  std::u16string temp_;
  std::u16string cabinet_;
};
InstalledPrinter LocalizedFileTest::printer_;

// Compares each source file byte for byte with the copy extracted under its own name, which
// catches a file left out of the cabinet or packed from other contents.
TEST_F(LocalizedFileTest, TheCabinetHoldsTheModelsHelpFiles) {
  std::map<std::u16string, std::string> inCabinet;
  for (const auto& entry : fs::directory_iterator(SourceDir() + "/models/help/files")) {
    std::u16string name = cvx::base::Utf8ToWide(entry.path().filename().string());
    WCHAR out[MAX_PATH] = {};
    ASSERT_TRUE(CCVCommon::BExtractLocalizedFile(h_, u"cvxdata.cab", name.c_str(), out)) << entry.path();
    EXPECT_EQ(std::u16string(out), temp_ + name);
    EXPECT_EQ(Temp(name), cvxtest::ReadAll(entry.path().string())) << entry.path();
  }
}

TEST_F(LocalizedFileTest, ExtractedOnceAndRefreshedWhenTheCabinetIsNewer) {
  CCVCommon::VSetUILanguage(0x040C);
  EXPECT_EQ(Extract(u"cvxprn__.dat"), temp_ + u"cvxprnFR.dat");
  ExpectCabinetTimes(temp_ + u"cvxprnFR.dat");
  EXPECT_EQ(Temp(u"cvxprnFR.dat"), Source("cvxprnFR.dat"));
  EXPECT_EQ(CabinetWalks(), 1u);
  // The same times: the copy stays.
  EXPECT_EQ(Extract(u"cvxprn__.dat"), temp_ + u"cvxprnFR.dat");
  // No walk means the existing copy was accepted on its times alone, without opening the cabinet.
  EXPECT_EQ(CabinetWalks(), 0u);
  // One second older than the cabinet: replaced and stamped again.
  cvxtest::WriteAll(cvx::base::NativePath(temp_ + u"cvxprnFR.dat"), "stale");
  // The stamp must follow the write, since writing sets the file's last write time to the present
  // and would make the stale copy look new.
  StampShifted(temp_ + u"cvxprnFR.dat", -1);
  EXPECT_EQ(Extract(u"cvxprn__.dat"), temp_ + u"cvxprnFR.dat");
  EXPECT_EQ(CabinetWalks(), 1u);
  ExpectCabinetTimes(temp_ + u"cvxprnFR.dat");
  EXPECT_EQ(Temp(u"cvxprnFR.dat"), Source("cvxprnFR.dat"));
  // Newer than the cabinet: kept as it is.
  cvxtest::WriteAll(cvx::base::NativePath(temp_ + u"cvxprnFR.dat"), "newer");
  StampShifted(temp_ + u"cvxprnFR.dat", 1);
  EXPECT_EQ(Extract(u"cvxprn__.dat"), temp_ + u"cvxprnFR.dat");
  // The odd contents are still there, so the decision rests on the times and the contents are not
  // compared.
  EXPECT_EQ(Temp(u"cvxprnFR.dat"), "newer");
}

TEST_F(LocalizedFileTest, LanguagesTheCabinetLacksGetEnglish) {
  CCVCommon::VSetUILanguage(0x0411);
  EXPECT_EQ(Extract(u"cvxdoc__.dat"), temp_ + u"cvxdocEN.dat");
  EXPECT_EQ(Temp(u"cvxdocEN.dat"), Source("cvxdocEN.dat"));
  // The failed attempt in Japanese must not leave an empty or partial file behind, which a later
  // request could take for a valid copy.
  EXPECT_EQ(GetFileAttributesW((temp_ + u"cvxdocJA.dat").c_str()), INVALID_FILE_ATTRIBUTES);
  // A stale copy that cannot be extracted again is not answered: it is
  // deleted and the English file takes its place.
  cvxtest::WriteAll(cvx::base::NativePath(temp_ + u"cvxprnJA.dat"), "stale");
  StampShifted(temp_ + u"cvxprnJA.dat", -1);
  EXPECT_EQ(Extract(u"cvxprn__.dat"), temp_ + u"cvxprnEN.dat");
  EXPECT_EQ(GetFileAttributesW((temp_ + u"cvxprnJA.dat").c_str()), INVALID_FILE_ATTRIBUTES);
  // Nothing in the cabinet at all, or no cabinet.
  BOOL ok = TRUE;
  // The template turns into noneJA.dat and then, as the fallback, noneEN.dat; the cabinet has
  // neither, so the call fails.
  EXPECT_EQ(Extract(u"none_XX_.dat", &ok), u"<none>");
  EXPECT_FALSE(ok);
  WCHAR out[MAX_PATH];
  EXPECT_FALSE(CCVCommon::BExtractLocalizedFile(h_, u"missing.cab", u"cvxshc__.dat", out));
}

TEST_F(LocalizedFileTest, CompiledHelpPathIsInTheTempFolderInTheUsersLanguage) {
  cvx::testing::SetUiLanguage(0x040C);
  CCVCommon::VSetUILanguage(0x0409);  // the help path follows the user's language, not the cache
  LPWSTR path = nullptr;
  ASSERT_TRUE(CCVCommon::BGetLocalizedHelpPath(h_, &path));
  EXPECT_EQ(std::u16string(path), temp_ + u"cvxFRrin.CHM::/cvxhelp.txt");
  LocalFree(path);
  // Cleared so that the check below sees only what the next call writes: BGetLocalizedHelpFile
  // reports the path it built as debug output, exactly once.
  cvx::testing::ClearDebugOutput();
  ASSERT_TRUE(CCVCommon::BGetLocalizedHelpFile(h_, &path));
  EXPECT_EQ(std::u16string(path), temp_ + u"cvxFRrin.HLP");
  EXPECT_EQ(cvx::testing::TakeDebugOutput(), std::vector<std::u16string>{temp_ + u"cvxFRrin.HLP"});
  LocalFree(path);
  // The help file itself comes from the cabinet by the document properties' template.
  CCVCommon::VSetUILanguage(0x040C);
  // Extraction, unlike the help path above, goes by the language set through VSetUILanguage, so
  // that had to be switched to French first.
  EXPECT_EQ(Extract(u"cvx_XX_rin.chm"), temp_ + u"cvxFRrin.chm");
  EXPECT_EQ(Temp(u"cvxFRrin.chm"), Source("cvxFRrin.chm"));
}

TEST_F(LocalizedFileTest, ProductHelpStartsTheRegisteredProgramReadOnly) {
  // Keywords and names are parallel arrays: the entry at one index names the setting, the other
  // holds its value, and the count passed limits both.
  const LPCWSTR keywords[] = {u"RegPath", u"DocUIHelp", u"PaperQualityHelp"};
  const LPCWSTR names[] = {u"\\CVX Printing Help\\\\Office\\", u" /topic=document", u" /topic=paperquality"};
  WCHAR key[256];
  // The registered path has a leading, a doubled and a trailing backslash; the key must come out
  // with single separators and end in the printer's name.
  ASSERT_TRUE(CCVCommon::BBuildHelpRegistryPath(h_, keywords, names, 3, key));
  EXPECT_EQ(std::u16string(key), u"SOFTWARE\\Corvane\\CVX Printing Help\\Office\\CVX Office");
  EXPECT_FALSE(CCVCommon::BIsProductHelpRegistered(h_, keywords, names, 3, CV_HELP_DOCUI));
  const std::u16string command = u"C:\\Help\\help.exe";
  // The size is in bytes and includes the terminator: 16 characters give 2 * 16 + 2 = 34.
  ASSERT_TRUE(CCVUIBase::BWriteRegistryValue(HKEY_LOCAL_MACHINE, key, u"ProductHelp", REG_SZ,
                                             reinterpret_cast<const BYTE*>(command.c_str()),
                                             DWORD(2 * command.size() + 2)));
  // A standard user may read the key.
  cvx::testing::SetRegistryStandardUser(true);
  EXPECT_TRUE(CCVCommon::BIsProductHelpRegistered(h_, keywords, names, 3, CV_HELP_DOCUI));
  EXPECT_TRUE(CCVCommon::BIsProductHelpRegistered(h_, keywords, names, 3, CV_HELP_PAPERQUALITY));
  // Registration needs a known topic as well as the stored program. 8 matches no topic, and with a
  // count of 1 the DocUIHelp entry is out of reach.
  EXPECT_FALSE(CCVCommon::BIsProductHelpRegistered(h_, keywords, names, 3, 8));
  EXPECT_FALSE(CCVCommon::BIsProductHelpRegistered(h_, keywords, names, 1, CV_HELP_DOCUI));
  cvx::testing::ResetShell();
  EXPECT_TRUE(CCVCommon::BStartProductHelp(h_, keywords, names, 3, CV_HELP_PAPERQUALITY));
  EXPECT_FALSE(CCVCommon::BStartProductHelp(h_, keywords, names, 3, 8));
  auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "CreateProcessW");
  // The command line is the stored program followed directly by the topic's text; the space
  // between them comes from the names entry.
  EXPECT_EQ(calls[0].args[1], u"C:\\Help\\help.exe /topic=paperquality");
}

TEST(TempPathTest, TempFolderAndName) {
  WCHAR temp[MAX_PATH];
  DWORD cch = GetTempPathW(MAX_PATH, temp);
  LPWSTR path = nullptr;
  ASSERT_TRUE(CCVCommon::BGetTempFilePath(&path, u"x.dat"));
  EXPECT_EQ(std::u16string(path), std::u16string(temp) + u"x.dat");
  // The buffer has a fixed size of 260 characters however short the name is, and the caller frees
  // it.
  EXPECT_EQ(LocalSize(path), 260 * sizeof(WCHAR));
  LocalFree(path);
  EXPECT_FALSE(CCVCommon::BGetTempFilePath(&path, nullptr));
  // Folder and name together make exactly 260 characters, leaving no room for the terminator. With
  // a folder of 5 characters the name has 255; dropping one gives 259 plus the terminator, which
  // just fits.
  std::u16string tooLong(260 - cch, u'a');
  EXPECT_FALSE(CCVCommon::BGetTempFilePath(&path, tooLong.c_str()));
  // After a refusal the pointer is null, so it no longer holds the block freed above.
  EXPECT_EQ(path, nullptr);
  tooLong.pop_back();
  ASSERT_TRUE(CCVCommon::BGetTempFilePath(&path, tooLong.c_str()));
  LocalFree(path);
}

}  // namespace
