// The dialogs of cvxevents shown in process: the job storage notice with its
// don't-show-again choice, the manual-duplex instructions and the warning
// pop-up; their right-to-left forms, and pictures of all of them.
#include <filesystem>
#include <optional>

#include "oemui/doceventdlg/tests/eventstest.h"
#include "testsupport/system_folder.h"

namespace {

using namespace eventstest;
using cvtest::Dw;
using cvtest::PutDw;
using cvtest::PutStr;
using cvtest::Str;

// Export casts the address from GetProcAddress to these types unchecked, so a signature that
// drifts from the module's own still compiles and goes wrong only when called. The records travel
// by value, which makes their size and layout part of the contract as well.
typedef HANDLE(WINAPI* JobStorageProc)(CVJOBSTORAGEDATA);
typedef BOOL(WINAPI* DisplayProc)(CVDUPLEXDATA, BOOL, HANDLE);
typedef int(WINAPI* WarningProc)(HANDLE, CVWARNINGDATA, HMODULE);

// The per-user subkey: a GUID in text form, 36 characters.
constexpr WCHAR kGuid[] = u"6B1C2A9E-0D4F-4E55-9C3B-2F1E8A7D6C10";

// Where the PNGs of the dialogs go (under the build folder).
std::string PicturePath(const std::string& name) {
  // create_directories accepts folders that already exist, so each test can ask for a path without
  // any order between them.
  std::string dir = cvxtest::BuildDir() + "/pictures/doceventdlg";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// ---------------------------------------------------------------- record

TEST(JobStorageRecordTest, FieldsLieAtTheirOffsets) {
  // Fills the record through its named fields and reads it back by byte offset, so a changed field
  // size or packing shows up. With two-byte characters the sums are 17 * 2 = 34, 34 + 34 = 68, 68
  // + 512 = 580, 1092 + 512 = 1604, 1604 + 38 * 2 = 1680, two DWORDs up to 1688, 2200, and 2712 in
  // total.
  CVJOBSTORAGEDATA d;
  std::memset(&d, 0, sizeof d);
  Put(d.szUserName, 17, u"ALICE");
  Put(d.szJobName, 17, u"Report");
  Put(d.szPrinterName, 256, u"Printer");
  Put(d.szPortName, 256, u"Port");
  Put(d.szLocation, 256, u"Room 4");
  Put(d.szUserGuid, 38, u"{guid}");
  d.dwJobNameRange1 = 0x11;
  d.dwJobNameRange2 = 0x22;
  Put(d.szStringModule, 256, u"strings");
  Put(d.szHelpFile, 256, u"help");
  ASSERT_EQ(sizeof d, 2712u);
  EXPECT_EQ(Str(&d, 0, 17), u"ALICE");
  EXPECT_EQ(Str(&d, 34, 17), u"Report");
  EXPECT_EQ(Str(&d, 68, 256), u"Printer");
  EXPECT_EQ(Str(&d, 580, 256), u"Port");
  EXPECT_EQ(Str(&d, 1092, 256), u"Room 4");
  EXPECT_EQ(Str(&d, 1604, 38), u"{guid}");
  EXPECT_EQ(Dw(&d, 1680), 0x11u);
  EXPECT_EQ(Dw(&d, 1684), 0x22u);
  EXPECT_EQ(Str(&d, 1688, 256), u"strings");
  EXPECT_EQ(Str(&d, 2200, 256), u"help");
}

// ---------------------------------------------------------------- job storage

class JobStorageTest : public EventsTest {
 protected:
  // Put cuts a text to one less than the field size, so a job name may have up to 16 characters
  // here before it loses its end.
  CVJOBSTORAGEDATA Record(const std::u16string& job, DWORD range1, DWORD range2) const {
    CVJOBSTORAGEDATA d;
    std::memset(&d, 0, sizeof d);
    Put(d.szUserName, 17, u"ALICE");
    Put(d.szJobName, 17, job);
    Put(d.szPrinterName, 256, u"CVX Office");
    Put(d.szPortName, 256, u"C:\\Out\\office.prn");
    Put(d.szLocation, 256, u"Second floor");
    // This GUID also names the registry key that ShowValue reads and ForgetValue deletes; the
    // three have to agree.
    Put(d.szUserGuid, 38, kGuid);
    d.dwJobNameRange1 = range1;
    d.dwJobNameRange2 = range2;
    Put(d.szStringModule, 256, Strings());
    return d;
  }
  // The value the notice left under the user's key, or none.
  static std::optional<std::vector<BYTE>> ShowValue() {
    HKEY key = nullptr;
    std::u16string path = std::u16string(u"Software\\Corvane\\") + kGuid;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    // cb goes in as the buffer size and comes back as the size of the value. A value of more than
    // 16 bytes makes the query fail and counts as none.
    DWORD type = 0, cb = 16;
    BYTE b[16] = {};
    LONG r = RegQueryValueExW(key, u"ShowJobStorageDlg", nullptr, &type, b, &cb);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_BINARY) return std::nullopt;
    // Returns exactly the stored bytes, so a comparison checks the length too: a DWORD-sized 1
    // would not equal the single byte 1.
    return std::vector<BYTE>(b, b + cb);
  }
  static void ForgetValue() {
    // Removes the whole per-user key. The result is ignored because the key need not exist yet.
    std::u16string path = std::u16string(u"Software\\Corvane\\") + kGuid;
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  }
};

// One way of ending the notice and what it should leave behind: OK with the box checked stores 0,
// OK with it cleared stores 1, and closing from the caption stores nothing.
struct JobStorageCase {
  const char16_t* job;
  DWORD range1, range2;
  const char16_t* shownJob;
  enum Action { kOkChecked, kOkCleared, kCaptionClose } action;
  int written;  // -1: nothing written
};

TEST_F(JobStorageTest, ShowsTheIdentificationAndKeepsTheChoice) {
  // The "(1-99)" suffix is expected when both range values are nonzero; 1 and 0 give the bare
  // name. The 16-character name fills its field completely and must still appear whole, with the
  // suffix after it.
  const JobStorageCase cases[] = {
      {u"Report", 1, 1, u"Report(1-99)", JobStorageCase::kOkCleared, 1},
      {u"Report", 1, 0, u"Report", JobStorageCase::kOkChecked, 0},
      {u"ABCDEFGHIJKLMNOP", 1, 1, u"ABCDEFGHIJKLMNOP(1-99)", JobStorageCase::kOkCleared, 1},
      {u"Report", 0, 0, u"Report", JobStorageCase::kCaptionClose, -1},
  };
  auto show = Export<JobStorageProc>("VJobStorageDialog");
  ASSERT_NE(show, nullptr);
  for (const JobStorageCase& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.job) + " case " + std::to_string(&c - cases));
    // Without this the value stored by an earlier case would still be there, and the caption case,
    // which expects none, would fail.
    ForgetValue();
    // Texts and styles are copied while the dialog is open, since its windows are gone by the time
    // the test thread compares them.
    struct Seen {
      std::u16string caption, heading, printer, port, location, user, job, check, ok;
      bool ownerless = false;
      bool rtl = false;
    };
    std::promise<Seen> seen;
    cvx::testing::PushModalScript([&](HWND dlg) {
      // The initializers follow the declaration order of Seen, so the control ids must be
      // reordered along with its members. Id 0 makes Text read the dialog's own caption.
      Seen s{Text(dlg, 0),    Text(dlg, 1024), Text(dlg, 1014), Text(dlg, 1015), Text(dlg, 1016),
             Text(dlg, 1025), Text(dlg, 1026), Text(dlg, 1017), Text(dlg, IDOK)};
      s.ownerless = GetWindow(dlg, GW_OWNER) == nullptr;
      s.rtl = (GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
      // A single case is pictured, the one with the plain job name, so the file isn't overwritten
      // by the others.
      if (&c == &cases[1]) cvx::testing::SaveWindowPicture(dlg, PicturePath("jobstorage.png"));
      if (c.action == JobStorageCase::kCaptionClose) {
        cvx::testing::CloseFromCaption(dlg);
      } else {
        // The box is set explicitly for both OK cases, so the stored value doesn't depend on the
        // state in which the dialog opens.
        cvx::testing::SetDialogControl(dlg, 1017, c.action == JobStorageCase::kOkChecked ? u"1" : u"0");
        cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
        cvx::testing::PumpMessages();
      }
      // Comes last: the test thread reads the registry as soon as the future is ready, so the
      // click must have been dealt with by then.
      seen.set_value(s);
    });
    show(Record(c.job, c.range1, c.range2));  // returns at once
    auto f = seen.get_future();
    // The dialog runs on its own thread; the time limit turns a notice that doesn't appear into a
    // failure instead of a hang.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Seen s = f.get();
    EXPECT_EQ(s.caption, u"Job Storage Identification");
    EXPECT_EQ(s.heading, u"This print Job will be stored at:");
    EXPECT_EQ(s.printer, u"CVX Office");
    EXPECT_EQ(s.port, u"C:\\Out\\office.prn");
    EXPECT_EQ(s.location, u"Second floor");
    EXPECT_EQ(s.user, u"ALICE");
    EXPECT_EQ(s.job, c.shownJob);
    EXPECT_EQ(s.check, u"In the future, do not show this information.");
    EXPECT_EQ(s.ok, u"&OK");
    EXPECT_TRUE(s.ownerless);
    EXPECT_FALSE(s.rtl);
    // The value is written before the dialog ends, on the dialog's thread.
    auto value = ShowValue();
    if (c.written < 0) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, std::vector<BYTE>{BYTE(c.written)});
    }
  }
}

TEST_F(JobStorageTest, AHebrewUserGetsTheRightToLeftTemplate) {
  cvx::testing::SetUiLanguage(0x040D);
  std::promise<std::pair<bool, bool>> seen;
  cvx::testing::PushModalScript([&](HWND dlg) {
    // Two separate styles are checked: the mirrored layout of the dialog as a whole, and the
    // right-to-left reading order of the user name control, 1025. Both are read before the click
    // that ends the dialog.
    const bool mirrored = (GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const bool rtlEdit = (GetWindowLongPtrW(GetDlgItem(dlg, 1025), GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
    cvx::testing::SaveWindowPicture(dlg, PicturePath("jobstorage-rtl.png"));
    cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
    seen.set_value({mirrored, rtlEdit});
  });
  Export<JobStorageProc>("VJobStorageDialog")(Record(u"Report", 1, 1));
  auto f = seen.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto [mirrored, rtlEdit] = f.get();
  EXPECT_TRUE(mirrored);
  EXPECT_TRUE(rtlEdit);
}

TEST_F(JobStorageTest, AThreadThatCannotStartShowsNothing) {
  bool shown = false;
  // Should run only if a dialog appears after all; it then notes the fact and closes it, so the
  // test fails on its expectation and leaves no window open.
  cvx::testing::PushModalScript([&](HWND dlg) {
    shown = true;
    EndDialog(dlg, IDOK);
  });
  cvx::testing::InjectFailure("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
  Export<JobStorageProc>("VJobStorageDialog")(Record(u"Report", 0, 0));
  cvx::testing::ClearInjectedFailures();
  EXPECT_FALSE(shown);
  // The unused script refers to a local variable of this test and must not be left for a later
  // dialog.
  cvx::testing::ClearModalScripts();
  // The module's only reference left is the test's own (dialog threads of
  // earlier tests may still be ending).
  FreeLibrary(events_);
  EXPECT_TRUE(Unloaded(eventsPath_));
  // Loaded again because TearDown frees events_; the old handle no longer stands for a reference.
  events_ = LoadLibraryW(eventsPath_.c_str());
}

// ---------------------------------------------------------------- manual duplex

class DuplexTest : public EventsTest {
 protected:
  // The base SetUp resets the simulated platform, so the version has to be set after it.
  void SetUp() override {
    EventsTest::SetUp();
    // Below version 6 the dialog is always shown in process.
    cvx::testing::SetOsVersion(5, 1, 2600);
  }
  // A record with modal 1 makes the export wait for the user, while modal 0 puts the notice on a
  // thread of its own. The intro choice selects the opening text, and step3String the text of the
  // third step.
  CVDUPLEXDATA Record(DWORD modal, DWORD intro, DWORD step3String) const {
    CVDUPLEXDATA d;
    std::memset(&d, 0, sizeof d);
    Put(d.szStringModule, 256, Strings());
    // The part after "::" is replaced by the topic: the Help button is expected to open
    // "C:\\Help\\cvxhelp.chm::/15275.html".
    Put(d.szHelpFile, 256, u"C:\\Help\\cvxhelp.chm::/cvxhelp.txt");
    Put(d.szBitmapModule, 256, Pictures());
    d.dwStep1Bitmap = 310;
    d.dwStep1String = 3180;
    // PaintsTheStepPictures loads bitmap 320 itself and compares it with control 1006, so a change
    // here must be made there too.
    d.dwStep2Bitmap = 320;
    d.dwStep2String = 9999;  // not in the string module
    d.dwStep3Bitmap = 330;
    d.dwStep3String = step3String;
    d.dwRequested = 1;
    d.dwModal = modal;
    d.dwIntroChoice = intro;
    return d;
  }
};

struct DuplexSeen {
  std::u16string caption, intro, step1, step2, step3, ok, numbers;
  HWND owner = nullptr;
  bool contextHelp = false;
  bool cancelShown = false;  // only the waiting job can be cancelled
};

// Call this from a modal script, while the dialog is still open. The initializers follow the
// member order of DuplexSeen, and the three number labels are joined into one string.
DuplexSeen SeeDuplex(HWND dlg) {
  DuplexSeen s{Text(dlg, 0), Text(dlg, 1001), Text(dlg, 1002), Text(dlg, 1003), Text(dlg, 1004), Text(dlg, IDOK),
               Text(dlg, 1021) + Text(dlg, 1022) + Text(dlg, 1023)};
  s.owner = GetWindow(dlg, GW_OWNER);
  s.contextHelp = (GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) != 0;
  // Cancel counts as offered when it is both visible and enabled; hiding or disabling it is enough
  // to make this false.
  s.cancelShown = IsWindowVisible(GetDlgItem(dlg, IDCANCEL)) && IsWindowEnabled(GetDlgItem(dlg, IDCANCEL));
  return s;
}

TEST_F(DuplexTest, TheJobWaitsForContinue) {
  HWND front = CreateWindowExW(0, u"Static", u"Application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600,
                               nullptr, nullptr, nullptr, nullptr);
  // The dialog is expected to take the foreground window as its owner, so this window must be in
  // front before the export is called.
  SetForegroundWindow(front);
  DuplexSeen s;
  bool ran = false;
  cvx::testing::PushModalScript([&](HWND dlg) {
    s = SeeDuplex(dlg);
    // Help has to be clicked before OK, which ends the dialog. The help call is recorded and
    // looked at once the export has returned.
    cvx::testing::ClickWindow(GetDlgItem(dlg, 1027));  // Help
    cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK));
    ran = true;
  });
  Export<DisplayProc>("VDisplayDialog")(Record(1, 0, 3140), TRUE, nullptr);
  // Returned once the user went on: the dialog ran on this thread.
  ASSERT_TRUE(ran);
  EXPECT_EQ(s.caption, u"Print on Both Sides Instructions");
  EXPECT_EQ(s.intro,
            u"The odd-numbered pages of your document are printing.  Remove the printed pages from the OUT tray when "
            u"printing is complete.  Follow the instructions below to print the second side of your pages.");
  EXPECT_EQ(s.numbers, u"1.2.3.");
  EXPECT_EQ(s.step1, u"Without changing the orientation, remove the paper stack from the Output Bin.  Do not discard "
                     u"blank sheets.");
  EXPECT_EQ(s.step2, u"Maintaining the same orientation, insert the paper stack into Tray 1");  // the fallback
  // Waiting, step 3 shows its string alone.
  EXPECT_EQ(s.step3, u"Insert the stack into the IN tray with the top of the pages toward the device, as shown.");
  EXPECT_EQ(s.ok, u"C&ontinue");
  EXPECT_TRUE(s.cancelShown);
  EXPECT_EQ(s.owner, front);
  EXPECT_TRUE(s.contextHelp);
  // Exactly one recorded call: the Help click opened its topic once, and Continue opened nothing.
  auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "HtmlHelpW");
  EXPECT_EQ(calls[0].args[0], u"C:\\Help\\cvxhelp.chm::/15275.html");  // the topic of the waiting job
  DestroyWindow(front);
}

TEST_F(DuplexTest, TheNoticeGoesBesideTheJob) {
  std::promise<DuplexSeen> seen;
  cvx::testing::PushModalScript([&](HWND dlg) {
    // The copy is handed over before the close because nothing that happens afterwards is checked.
    // TearDown still waits for the dialog's thread to let go of the module.
    seen.set_value(SeeDuplex(dlg));
    cvx::testing::CloseFromCaption(dlg);
  });
  Export<DisplayProc>("VDisplayDialog")(Record(0, 1, 3140), FALSE, nullptr);
  auto f = seen.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  DuplexSeen s = f.get();
  EXPECT_EQ(s.intro,
            u"After the even-numbered pages have printed, a message will appear on the printer's display instructing "
            u"you where to load the paper.  Follow the instructions below to print the odd-numbered pages (second "
            u"sides).");
  // The string id is the same 3140 as for the waiting job, but the notice adds a second line about
  // the printer's button.
  EXPECT_EQ(s.step3, u"Insert the stack into the IN tray with the top of the pages toward the device, as shown.\n"
                     u"Press the Go or Select button to continue printing.");
  EXPECT_EQ(s.ok, u"&OK");
  EXPECT_FALSE(s.cancelShown);
  EXPECT_EQ(s.owner, nullptr);
}

TEST_F(DuplexTest, FromVersion6InProcessItNeitherMovesNorOffersCaptionHelp) {
  cvx::testing::SetOsVersion(6, 1, 7601);
  DuplexSeen s;
  RECT placed{};
  cvx::testing::PushModalScript([&](HWND dlg) {
    s = SeeDuplex(dlg);
    GetWindowRect(dlg, &placed);
    EndDialog(dlg, IDOK);
  });
  Export<DisplayProc>("VDisplayDialog")(Record(1, 0, 3188), FALSE, nullptr);  // no request asked for
  // contextHelp is also false when no dialog ran; the step 3 text below is what proves that the
  // script saw one.
  EXPECT_FALSE(s.contextHelp);
  EXPECT_EQ(s.step3, u"If printing does not automatically continue, press the Go or Check button.");
  // No request was handed to the asynchronous UI, so the dialog really was shown in process.
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

// The step pictures are the UI-resource module's bitmaps, copied unscaled
// into their controls; pictures of both forms are written.
TEST_F(DuplexTest, PaintsTheStepPictures) {
  // Mapped as data, the module serves its resources without its code being run.
  HMODULE pictures = LoadLibraryExW(Pictures().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(pictures, nullptr);
  HBITMAP bitmap = LoadBitmapW(pictures, MAKEINTRESOURCEW(320));
  ASSERT_NE(bitmap, nullptr);
  // GetPixel reads from a device context, so the reference bitmap is selected into a memory one.
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bitmap);
  for (LANGID language : {LANGID(0x0409), LANGID(0x040D)}) {
    SCOPED_TRACE(language);
    cvx::testing::SetUiLanguage(language);
    const bool rtl = language == 0x040D;
    int matching = 0, compared = 0;
    cvx::testing::PushModalScript([&](HWND dlg) {
      HWND control = GetDlgItem(dlg, 1006);
      RECT rc;
      GetClientRect(control, &rc);
      // Lets the control paint before its pixels are read.
      cvx::testing::PumpMessages();
      HDC dc = GetDC(control);
      // Samples a grid inside both the control and a 184 by 100 area: y runs 5, 12 ... 96 and x
      // runs 3, 8 ... 183, at most 14 * 37 = 518 points. The same coordinates are used for both
      // languages.
      for (int y = 5; y < rc.bottom && y < 100; y += 7) {
        for (int x = 3; x < rc.right && x < 184; x += 5) {
          // Right to left too, the picture keeps its own sense.
          ++compared;
          if (GetPixel(dc, x, y) == GetPixel(mem, x, y)) ++matching;
        }
      }
      ReleaseDC(control, dc);
      cvx::testing::SaveWindowPicture(dlg, PicturePath(rtl ? "duplex-rtl.png" : "duplex.png"));
      EndDialog(dlg, IDOK);
    });
    Export<DisplayProc>("VDisplayDialog")(Record(1, 0, 3188), FALSE, nullptr);
    // Guards the ratio below, which would mean little for a tiny control. With all 518 points
    // compared, 518 * 9 / 10 is 466, so at least 467 must match.
    ASSERT_GT(compared, 100);
    EXPECT_GT(matching, compared * 9 / 10);
  }
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
  FreeLibrary(pictures);
}

// ---------------------------------------------------------------- warning

class WarningTest : public EventsTest {
 protected:
  // As for the duplex dialog, a version below 6, set after the base has reset everything, keeps
  // the pop-up in process.
  void SetUp() override {
    EventsTest::SetUp();
    cvx::testing::SetOsVersion(5, 1, 2600);
  }
  // Most fields are written by byte offset, so these numbers must follow the record's layout. ok,
  // cancel and third are string ids for the buttons, and 0 leaves that button hidden. A kind of 1
  // is the one that shows a dialog here.
  CVWARNINGDATA Record(int kind, const std::u16string& body, int ok, int cancel, int third, int checkBox) const {
    CVWARNINGDATA d;
    std::memset(&d, 0, sizeof d);
    PutDw(&d, 4, 7401);  // caption string
    PutDw(&d, 12, DWORD(kind));
    // The text starts at byte 20 and the third button's id lies at 2068, which leaves 2048 bytes,
    // or 1024 UTF-16 units.
    PutStr(&d, 20, body);
    PutDw(&d, 2068, DWORD(third));
    PutDw(&d, 2072, DWORD(checkBox));
    PutDw(&d, 2092, DWORD(ok));
    PutDw(&d, 2096, DWORD(cancel));
    Put(d.szStringModule, 256, Strings());
    return d;
  }
};

TEST_F(WarningTest, TheButtonThatClosedItIsTheResult) {
  struct Case {
    int ok, cancel, third;
    int press;  // control clicked; 0: closed from the caption
    int result;
  };
  // OK and Cancel give the standard 1 and 2, and the third button returns its own control id, 285.
  // Closing from the caption counts as Cancel, even when no Cancel button is shown.
  const Case cases[] = {
      {849, 850, 3119, IDOK, 1},
      {849, 850, 3119, IDCANCEL, 2},
      {849, 850, 3119, 285, 285},
      {849, 850, 3119, 0, 2},
      {0, 0, 0, 0, 2},  // no button: only the caption closes it
  };
  auto show = Export<WarningProc>("IShowWarningDialog");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    std::u16string caption, body, okText, cancelText, thirdText;
    bool visible[3] = {};
    cvx::testing::PushModalScript([&](HWND dlg) {
      caption = Text(dlg, 0);
      body = Text(dlg, 1033);
      okText = Text(dlg, IDOK);
      cancelText = Text(dlg, IDCANCEL);
      thirdText = Text(dlg, 285);
      const int ids[3] = {IDOK, IDCANCEL, 285};
      // Visibility is read before the click below, which ends the dialog.
      for (int i = 0; i < 3; ++i) visible[i] = IsWindowVisible(GetDlgItem(dlg, ids[i])) != FALSE;
      if (c.press == 0) cvx::testing::CloseFromCaption(dlg);
      else cvx::testing::ClickWindow(GetDlgItem(dlg, c.press));
    });
    // The export returns the result, so the dialog has ended by then and the captured locals can
    // be read without a promise.
    EXPECT_EQ(show(h_, Record(1, u"Maximum dpi takes longer.", c.ok, c.cancel, c.third, 0), nullptr), c.result);
    EXPECT_EQ(caption, u"Maximum dpi");
    EXPECT_EQ(body, u"Maximum dpi takes longer.");
    EXPECT_EQ(visible[0], c.ok != 0);
    EXPECT_EQ(visible[1], c.cancel != 0);
    EXPECT_EQ(visible[2], c.third != 0);
    // Button texts are compared just for the cases that name strings; for the last case it is
    // enough that the buttons are hidden.
    if (c.ok != 0) {
      EXPECT_EQ(okText, u"&OK");
      EXPECT_EQ(cancelText, u"Cancel");
      EXPECT_EQ(thirdText, u"More...");
    }
  }
}

TEST_F(WarningTest, OtherKindsShowNothing) {
  bool shown = false;
  cvx::testing::SetModalScript([&](HWND dlg) {
    shown = true;
    EndDialog(dlg, IDOK);
  });
  auto show = Export<WarningProc>("IShowWarningDialog");
  // Both sides of version 6 are tried, so neither the in-process dialog nor an asynchronous
  // request may appear for kinds 0 and 2.
  for (DWORD major : {5u, 6u}) {
    cvx::testing::SetOsVersion(major, 1, 7601);
    for (int kind : {0, 2}) EXPECT_EQ(show(h_, Record(kind, u"x", 849, 0, 0, 0), nullptr), 0);
  }
  EXPECT_FALSE(shown);
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

// A message of more than 150 characters makes the text and the dialog 100
// pixels taller and moves the check box and the buttons below it.
TEST_F(WarningTest, LongTextsGrowTheDialog) {
  auto show = Export<WarningProc>("IShowWarningDialog");
  struct Layout {
    // dialog, text and checkHeight are heights; the other numbers are positions in the dialog's
    // client area.
    LONG dialog = 0, text = 0, textBottom = 0, checkTop = 0, checkHeight = 0, okTop = 0;
    bool checkVisible = false;
  };
  // Shows one pop-up and returns its layout. With picture set, length is ignored and a fixed text
  // of 106 characters is used, still under the limit of 150.
  auto measure = [&](size_t length, bool picture) {
    Layout l;
    cvx::testing::PushModalScript([&](HWND dlg) {
      // Converts a control's screen rectangle to the dialog's client coordinates, so positions
      // from separate pop-ups compare wherever each one opened. The rectangle is mapped as two
      // points.
      auto client = [&](int id) {
        RECT r;
        GetWindowRect(GetDlgItem(dlg, id), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      RECT r;
      GetWindowRect(dlg, &r);
      l.dialog = r.bottom - r.top;
      r = client(1033);
      l.text = r.bottom - r.top;
      l.textBottom = r.bottom;
      r = client(475);
      l.checkTop = r.top;
      l.checkHeight = r.bottom - r.top;
      l.okTop = client(IDOK).top;
      l.checkVisible = IsWindowVisible(GetDlgItem(dlg, 475)) != FALSE;
      if (picture) cvx::testing::SaveWindowPicture(dlg, PicturePath("warning.png"));
      EndDialog(dlg, IDOK);
    });
    std::u16string body(length, u'x');
    if (picture) body = u"Maximum dpi prints at the printer's highest resolution and takes longer. Use it for photos on "
                        u"photo paper.";
    show(h_, Record(1, body, 849, 850, 3119, 1), nullptr);
    return l;
  };
  // 150 and 151 characters sit on either side of the limit: the first must keep the normal size,
  // the second must grow.
  const Layout base = measure(150, false);
  const Layout grown = measure(151, false);
  EXPECT_TRUE(base.checkVisible);
  EXPECT_EQ(measure(100, true).dialog, base.dialog);
  EXPECT_EQ(grown.dialog, base.dialog + 100);
  EXPECT_EQ(grown.text, base.text + 100);
  // The check box is expected directly under the taller text, and the OK button directly under the
  // check box. If the text ended at 120 before, the box would now start at 220 and, being 20 high,
  // put OK at 240.
  EXPECT_EQ(grown.checkTop, base.textBottom + 100);
  EXPECT_EQ(grown.checkHeight, base.checkHeight);
  EXPECT_EQ(grown.okTop, grown.checkTop + base.checkHeight);
}

TEST_F(WarningTest, RightToLeftPicture) {
  cvx::testing::SetUiLanguage(0x040D);
  // Stays false if no dialog appears, so the expectation at the end also covers that case.
  bool mirrored = false;
  cvx::testing::PushModalScript([&](HWND dlg) {
    mirrored = (GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    cvx::testing::SaveWindowPicture(dlg, PicturePath("warning-rtl.png"));
    EndDialog(dlg, IDOK);
  });
  Export<WarningProc>("IShowWarningDialog")(
      h_,
      Record(1, u"Maximum dpi prints at the printer's highest resolution and takes longer.", 849, 850, 3119, 1),
      nullptr);
  EXPECT_TRUE(mirrored);
}

}  // namespace
