// Message boxes, file dialogs and pop-up menus answered by script.
#include <cstdio>
#include <fstream>

#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::UserTest;

// Runs message boxes, the save dialog and pop-up menus with no person present. A test queues an
// answer through cvx::testing, makes the Win32 call, then checks both the returned value and the
// record kept of what was shown. The answer has to be queued before the call, because the call
// returns only once it is answered. The record counts hold only if a test starts with none left
// over.
TEST_F(UserTest, MessageBoxRecordsTextAndFlagsAndAnswersFromTheScript) {
  cvx::testing::PushMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Delete the shortcut?", u"Shortcuts", MB_YESNO | MB_ICONWARNING), IDNO);
  // no script left: the default button
  EXPECT_EQ(MessageBoxW(nullptr, u"Save?", u"Quick sets", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  // A null caption is allowed; the record below shows it as "Error".
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", nullptr, MB_OK), IDOK);
  // Records come in call order, and boxes answered without a script are among them, hence three.
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Delete the shortcut?");
  EXPECT_EQ(boxes[0].caption, u"Shortcuts");
  EXPECT_EQ(boxes[0].type, (UINT)(MB_YESNO | MB_ICONWARNING));
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[2].caption, u"Error");
  // a scripted button the box does not have is a failure, not an answer
  cvx::testing::PushMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), 0);
  // The handler picks the button from the box's own text, so no answer needs to be queued for the
  // next call.
  cvx::testing::SetMessageBoxHandler([](const cvx::testing::MessageBoxRecord& r) {
    return r.text == u"retry?" ? IDRETRY : IDCANCEL;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"retry?", u"c", MB_RETRYCANCEL), IDRETRY);
}

TEST_F(UserTest, SaveDialogAnswersFromTheScriptAndAsksBeforeReplacing) {
  std::string dir = ::testing::TempDir();
  std::string existing = dir + "cvx_existing.bmp";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // dialog looks for it.
  std::ofstream(existing) << "x";
  std::u16string wexisting(existing.begin(), existing.end());
  // The buffer works both ways: "page" goes in as the suggested name and the chosen path comes
  // out.
  WCHAR file[MAX_PATH] = u"page";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  // The list ends with two nulls: the written one and the literal's own terminator.
  ofn.lpstrFilter = u"Bitmaps\0*.bmp\0";
  ofn.lpstrDefExt = u"bmp";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  // the first pick exists and the person says No to replacing it; the second is new
  cvx::testing::PushFileDialogAnswer(wexisting);
  // Saying No sends the dialog back for another pick, so one call uses both file answers and
  // leaves two dialog records but one message box.
  cvx::testing::PushMessageBoxAnswer(IDNO);
  // "cvx_existing.bmp" has 16 characters, so cutting 16 leaves the directory. The new name has no
  // extension, which lets lpstrDefExt add ".bmp".
  std::u16string fresh = wexisting.substr(0, wexisting.size() - 16) + u"cvx_new";
  cvx::testing::PushFileDialogAnswer(fresh);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), fresh + u".bmp");
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"cvx_new.bmp");
  auto dialogs = cvx::testing::FileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].filter, (std::vector<std::u16string>{u"Bitmaps", u"*.bmp"}));
  EXPECT_EQ(dialogs[0].initialFile, u"page");
  ASSERT_EQ(cvx::testing::MessageBoxes().size(), 1u);
  // nothing scripted: cancelled, and no extended error
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  // Zero is what tells a cancel from a failure, since both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
  std::remove(existing.c_str());
}

TEST_F(UserTest, PopupMenuPicksTheScriptedCommandUnlessGrayed) {
  HWND owner = Keep(CreateWindowExW(0, u"Static", u"o", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 101, u"&Open");
  AppendMenuW(m, MF_STRING | MF_GRAYED, 102, u"&Print");
  cvx::testing::PushMenuAnswer(101);
  // TPM_RETURNCMD makes the chosen command id the return value; 0 means that nothing was chosen.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 101);
  cvx::testing::PushMenuAnswer(102);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
  // EnableMenuItem and CheckMenuItem return the state before the change, so this gives MF_GRAYED
  // although the item is now enabled.
  EXPECT_EQ(EnableMenuItem(m, 102, MF_ENABLED), (UINT)MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(m, 101, MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  DestroyMenu(m);
  EXPECT_EQ(GetMenuItemCount(m), -1);
}

}  // namespace
