// Property sheets: pages made when first shown, the notifications in their
// order, the answers that keep a page or the sheet, per-page changed marks
// and the Apply button, captions and start pages, page objects.
#include <map>
#include <string>

#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::Bytes;
using user_test::Item;
using user_test::UserTest;

cvx::base::DialogTemplate PageTemplate(const char16_t* title) {
  cvx::base::DialogTemplate t;
  t.style = DS_SETFONT | WS_CHILD | WS_CAPTION | WS_SYSMENU;
  t.cx = 200;
  t.cy = 150;
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  t.title = title;
  t.items = {Item(100, u"Button", u"Check", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 5, 80, 10)};
  return t;
}

// What every page does and answers; the log records each notification as
// "<page>:<what>".
struct Book {
  std::vector<std::string> log;
  std::map<int, LRESULT> killAnswer;     // PSN_KILLACTIVE
  std::map<int, LRESULT> applyAnswer;    // PSN_APPLY
  std::map<int, LRESULT> setActiveAnswer;
};
Book* g_book = nullptr;

INT_PTR CALLBACK PageProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
    SetWindowLongPtrW(h, DWLP_USER, psp->lParam);
    g_book->log.push_back(std::to_string(psp->lParam) + ":init");
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  int page = (int)GetWindowLongPtrW(h, DWLP_USER);
  auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
  std::string what;
  LRESULT answer = 0;
  switch (n->hdr.code) {
    case PSN_SETACTIVE:
      what = "setactive";
      answer = g_book->setActiveAnswer.count(page) ? g_book->setActiveAnswer[page] : 0;
      break;
    case PSN_KILLACTIVE:
      what = "killactive";
      answer = g_book->killAnswer.count(page) ? g_book->killAnswer[page] : FALSE;
      break;
    case PSN_APPLY:
      what = n->lParam ? "apply-ok" : "apply-now";
      answer = g_book->applyAnswer.count(page) ? g_book->applyAnswer[page] : PSNRET_NOERROR;
      break;
    case PSN_RESET: what = "reset"; break;
    default: return FALSE;
  }
  EXPECT_EQ(n->hdr.hwndFrom, GetParent(h));
  g_book->log.push_back(std::to_string(page) + ":" + what);
  SetWindowLongPtrW(h, DWLP_MSGRESULT, answer);
  return TRUE;
}

class PropertySheets : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    g_book = &book;
    for (int i = 0; i < 4; ++i) {
      static const char16_t* titles[] = {u"First", u"Second", u"Third", u"Fourth"};
      templates.push_back(Bytes(PageTemplate(titles[i])));
    }
  }
  HPROPSHEETPAGE Page(int i, DWORD flags = 0, const char16_t* title = nullptr) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT | flags;
    psp.pResource = templates[i].data();
    psp.pfnDlgProc = PageProc;
    psp.pszTitle = title;
    psp.lParam = i;
    return CreatePropertySheetPageW(&psp);
  }
  // Shows a sheet of `count` pages; the script drives it.
  INT_PTR Show(int count, cvx::testing::ModalScript script, DWORD flags = 0, UINT start = 0,
               const char16_t* caption = u"Printer") {
    std::vector<HPROPSHEETPAGE> pages;
    for (int i = 0; i < count; ++i) pages.push_back(Page(i));
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = flags;
    h.pszCaption = caption;
    h.nPages = (UINT)pages.size();
    h.nStartPage = start;
    h.phpage = pages.data();
    cvx::testing::PushModalScript(std::move(script));
    return PropertySheetW(&h);
  }
  static HWND Current(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }
  static bool Select(HWND sheet, int i) { return SendMessageW(sheet, PSM_SETCURSEL, i, 0) != 0; }
  static void Press(HWND sheet, int button) { SendMessageW(sheet, PSM_PRESSBUTTON, button, 0); }

  Book book;
  std::vector<std::vector<BYTE>> templates;
};

using Log = std::vector<std::string>;

TEST_F(PropertySheets, PagesAreMadeWhenFirstShownAndOkAppliesEveryMadePageInOrder) {
  INT_PTR rc = Show(4, [&](HWND sheet) {
    EXPECT_TRUE(Select(sheet, 2));
    EXPECT_TRUE(Select(sheet, 1));
    EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOHWND, 3, 0), 0);  // never shown: no dialog
    EXPECT_EQ(GetParent(Current(sheet)), sheet);
    Press(sheet, PSBTN_OK);
  });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(book.log, (Log{"0:init", "0:setactive", "0:killactive", "2:init", "2:setactive", "2:killactive",
                           "1:init", "1:setactive", "1:killactive", "0:apply-ok", "1:apply-ok", "2:apply-ok"}));
}

// What a page's answers and the button pressed do to the sheet.
struct Outcome {
  const char* name;
  std::map<int, LRESULT> kill, apply, setActive;
  std::function<void(HWND sheet)> act;  // after page 1 was selected (or refused)
  bool open;                            // the sheet is still open after act
  Log log;                              // from the selection of page 1 on
  INT_PTR result;                       // after Cancel when still open
};

TEST_F(PropertySheets, AnswersOfPagesKeepThePageOrTheSheet) {
  auto ok = [](HWND s) { Press(s, PSBTN_OK); };
  const Outcome cases[] = {
      {"killactive TRUE keeps the page and refuses OK", {{0, TRUE}}, {}, {}, ok, true,
       {"0:killactive", "0:killactive", "0:reset"}, 0},
      {"apply answering INVALID_NOCHANGEPAGE keeps the sheet open", {}, {{0, PSNRET_INVALID_NOCHANGEPAGE}}, {}, ok, true,
       {"0:killactive", "1:init", "1:setactive", "1:killactive", "0:apply-ok", "0:reset", "1:reset"}, 0},
      {"setactive -1 refuses the page", {}, {}, {{1, -1}}, ok, false,
       {"0:killactive", "1:init", "1:setactive", "0:setactive", "0:killactive", "0:apply-ok", "1:apply-ok"}, 1},
      {"cancel resets every made page", {}, {}, {}, [](HWND s) { Press(s, PSBTN_CANCEL); }, false,
       {"0:killactive", "1:init", "1:setactive", "0:reset", "1:reset"}, 0},
      {"closing the sheet window cancels", {}, {}, {}, [](HWND s) {
         SendMessageW(s, WM_CLOSE, 0, 0);
         cvx::testing::PumpMessages();
       },
       false, {"0:killactive", "1:init", "1:setactive", "0:reset", "1:reset"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    book = Book{};
    book.killAnswer = c.kill;
    book.applyAnswer = c.apply;
    book.setActiveAnswer = c.setActive;
    bool open = false;
    INT_PTR rc = Show(3, [&](HWND sheet) {
      Select(sheet, 1);
      c.act(sheet);
      open = IsWindow(sheet) && IsWindowVisible(sheet);
      if (open) {
        book.killAnswer.clear();
        Press(sheet, PSBTN_CANCEL);
      }
    });
    Log log(book.log.begin() + 2, book.log.end());  // after page 0's init and activation
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(rc, c.result);
  }
}

TEST_F(PropertySheets, ChangedMarksArePerPageAndDriveApply) {
  INT_PTR rc = Show(2, [&](HWND sheet) {
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    EXPECT_FALSE(IsWindowEnabled(apply));
    HWND p0 = Current(sheet);
    Select(sheet, 1);
    HWND p1 = Current(sheet);
    SendMessageW(sheet, PSM_CHANGED, (WPARAM)p0, 0);
    SendMessageW(sheet, PSM_CHANGED, (WPARAM)p1, 0);
    SendMessageW(sheet, PSM_UNCHANGED, (WPARAM)p0, 0);
    EXPECT_TRUE(IsWindowEnabled(apply));  // page 1 is still changed
    SendMessageW(sheet, PSM_UNCHANGED, (WPARAM)p1, 0);
    EXPECT_FALSE(IsWindowEnabled(apply));
    SendMessageW(sheet, PSM_CHANGED, (WPARAM)p1, 0);
    book.log.clear();
    Press(sheet, PSBTN_APPLYNOW);
    EXPECT_EQ(book.log, (Log{"1:killactive", "0:apply-now", "1:apply-now", "1:setactive"}));
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_TRUE(IsWindow(sheet));
    Press(sheet, PSBTN_CANCEL);
  });
  EXPECT_EQ(rc, 1);  // a page was applied before the cancel
}

TEST_F(PropertySheets, CaptionAndStartPage) {
  Show(
      3,
      [&](HWND sheet) {
        WCHAR text[64];
        GetWindowTextW(sheet, text, 64);
        EXPECT_EQ(std::u16string(text), u"Printer Properties");
        EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)Current(sheet), 0), 2);
        SendMessageW(sheet, PSM_SETTITLEW, 0, (LPARAM)u"Other");
        GetWindowTextW(sheet, text, 64);
        EXPECT_EQ(std::u16string(text), u"Other");
        Press(sheet, PSBTN_CANCEL);
      },
      PSH_PROPTITLE, 2);
  EXPECT_EQ(book.log.front(), "2:init");

  book = Book{};
  std::vector<HPROPSHEETPAGE> pages = {Page(0), Page(1, PSP_USETITLE, u"Named")};
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_USEPSTARTPAGE;
  h.nPages = 2;
  h.pStartPage = u"Named";
  h.phpage = pages.data();
  cvx::testing::PushModalScript([](HWND sheet) { Press(sheet, PSBTN_CANCEL); });
  EXPECT_EQ(PropertySheetW(&h), 0);
  EXPECT_EQ(book.log.front(), "1:init");
}

std::vector<std::string> g_callbacks;
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW* psp) {
  g_callbacks.push_back(std::to_string(msg) + ":" + std::to_string(psp->lParam));
  return 1;
}

TEST_F(PropertySheets, PageObjectsCopyTheirRecordAndTellTheirCallback) {
  g_callbacks.clear();
  // a caller's data right after the record travels with the page
  struct Extended {
    PROPSHEETPAGEW psp;
    DWORD tail;
  } ext{};
  ext.psp.dwSize = sizeof ext;
  ext.psp.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USETITLE;
  ext.psp.pResource = templates[0].data();
  ext.psp.pszTitle = u"Mine";
  ext.psp.pfnCallback = PageCallback;
  ext.psp.lParam = 7;
  ext.tail = 0xC0FFEE;
  ext.psp.pfnDlgProc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_INITDIALOG) g_callbacks.push_back("tail:" + std::to_string(reinterpret_cast<Extended*>(lp)->tail));
    return FALSE;
  };
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&ext.psp);
  ASSERT_NE(page, nullptr);
  ext.tail = 0;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.nPages = 1;
  h.phpage = &page;
  cvx::testing::PushModalScript([](HWND sheet) { Press(sheet, PSBTN_OK); });
  EXPECT_EQ(PropertySheetW(&h), 1);
  EXPECT_EQ(g_callbacks, (std::vector<std::string>{"0:7", "2:7", "tail:12648430", "1:7"}));
  EXPECT_FALSE(DestroyPropertySheetPage(page));  // the sheet destroyed it

  PROPSHEETPAGEW tooSmall{};
  tooSmall.dwSize = 8;
  EXPECT_EQ(CreatePropertySheetPageW(&tooSmall), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  PROPSHEETHEADERW none{};
  none.dwSize = sizeof none;
  EXPECT_EQ(PropertySheetW(&none), -1);
}

// The sheet shows a tab per page above the page area, the current one
// raised; a click on another tab turns the page as PSM_SETCURSEL does, and a
// page that will not go keeps its tab selected.
TEST_F(PropertySheets, ATabPerPageAndAClickOnATabTurnsThePage) {
  Show(3, [&](HWND sheet) {
    HWND tabs = (HWND)SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    const char16_t* titles[] = {u"First", u"Second", u"Third"};
    for (int i = 0; i < 3; ++i) {
      WCHAR text[32] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 32;
      ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMW, i, (LPARAM)&item));
      EXPECT_EQ(std::u16string(text), titles[i]);
    }
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    // the tabs stand above the page, which lies inside the strip's body
    RECT tab, page, strip;
    SendMessageW(tabs, TCM_GETITEMRECT, 1, (LPARAM)&tab);
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&tab), 2);
    GetWindowRect(Current(sheet), &page);
    GetWindowRect(tabs, &strip);
    EXPECT_LE(tab.bottom, page.top);
    EXPECT_TRUE(page.left >= strip.left && page.right <= strip.right && page.bottom <= strip.bottom);
    // the current tab is raised: its top edge stands above the others'
    UpdateWindow(sheet);
    RECT first, second;
    SendMessageW(tabs, TCM_GETITEMRECT, 0, (LPARAM)&first);
    SendMessageW(tabs, TCM_GETITEMRECT, 1, (LPARAM)&second);
    HDC dc = GetDC(tabs);
    const int above = first.top - 2;
    EXPECT_NE(GetPixel(dc, (first.left + first.right) / 2, above), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(GetPixel(dc, (second.left + second.right) / 2, above), GetSysColor(COLOR_3DFACE));
    ReleaseDC(tabs, dc);

    book.log.clear();
    ASSERT_TRUE(cvx::testing::Click(POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2}));
    cvx::testing::PumpMessages();
    EXPECT_EQ(cvx::testing::SheetCurrentPage(sheet), 1);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(book.log, (Log{"0:killactive", "1:init", "1:setactive"}));
    // the second page keeps the activation: its tab stays selected
    book.killAnswer[1] = TRUE;
    RECT third;
    SendMessageW(tabs, TCM_GETITEMRECT, 2, (LPARAM)&third);
    MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&third), 2);
    ASSERT_TRUE(cvx::testing::Click(POINT{(third.left + third.right) / 2, (third.top + third.bottom) / 2}));
    cvx::testing::PumpMessages();
    EXPECT_EQ(cvx::testing::SheetCurrentPage(sheet), 1);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // PSM_SETCURSEL moves the tab with the page
    book.killAnswer[1] = FALSE;
    ASSERT_TRUE(Select(sheet, 2));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 2);
    Press(sheet, PSBTN_CANCEL);
  });
}

// The caption's close box ends the sheet as Cancel does: every made page is
// reset and nothing is applied.
TEST_F(PropertySheets, TheCloseBoxEndsTheSheetAsCancel) {
  INT_PTR result = Show(2, [&](HWND sheet) {
    ASSERT_TRUE(Select(sheet, 1));
    RECT w;
    GetWindowRect(sheet, &w);
    // the close box is at the caption's right end
    POINT box{-1, -1};
    for (int x = w.right - 1; x > w.right - 40 && box.x < 0; --x)
      for (int y = w.top; y < w.top + GetSystemMetrics(SM_CYCAPTION) + 4 && box.x < 0; ++y)
        if (SendMessageW(sheet, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) box = POINT{x - 3, y + 3};
    ASSERT_GE(box.x, 0) << "no close box in the caption";
    book.log.clear();
    ASSERT_TRUE(cvx::testing::Click(box));
    cvx::testing::PumpMessages();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(book.log, (Log{"0:reset", "1:reset"}));
}

// The sheet's own buttons are made while the sheet is hidden, and the sheet
// clips its children: once it shows, each button is painted, a raised face
// with its caption (dark text, grey when disabled like Apply), never the
// blank surface it was made with.
TEST_F(PropertySheets, TheSheetsButtonsArePaintedWithTheirCaptionsWhenItShows) {
  Show(1, [&](HWND sheet) {
    UpdateWindow(sheet);
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW}) {
      SCOPED_TRACE(id);
      HWND button = GetDlgItem(sheet, id);
      ASSERT_NE(button, nullptr);
      RECT rc;
      GetClientRect(button, &rc);
      HDC dc = GetDC(button);
      int caption = 0, face = 0;
      for (int y = rc.top + 3; y < rc.bottom - 3; ++y)
        for (int x = rc.left + 3; x < rc.right - 3; ++x) {
          COLORREF c = GetPixel(dc, x, y);
          if (c == GetSysColor(COLOR_3DFACE)) ++face;
          if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) ++caption;
        }
      ReleaseDC(button, dc);
      EXPECT_GT(face, 0);
      EXPECT_GT(caption, 0);
    }
    Press(sheet, PSBTN_CANCEL);
  });
}

}  // namespace

namespace {

// A page shown by a sheet and a dialog built from the same template tell
// the same template, whatever style the sheet gives its page; a template
// whose control sits elsewhere, or one read right to left, is another.
TEST_F(PropertySheets, APageAndADialogTellTheTemplateTheyWereBuiltFrom) {
  cvx::base::DialogTemplate moved = PageTemplate(u"First");
  moved.items[0].y += 1;
  cvx::base::DialogTemplate mirrored = PageTemplate(u"First");
  mirrored.exStyle |= WS_EX_LAYOUTRTL;
  const std::vector<BYTE> movedBytes = Bytes(moved), mirroredBytes = Bytes(mirrored);
  auto keyOf = [](const std::vector<BYTE>& bytes) {
    HWND host = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND d = CreateDialogIndirectParamW(nullptr, bytes.data(), host, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR {
      return FALSE;
    }, 0);
    const uint64_t key = cvx::testing::DialogTemplateKey(d);
    DestroyWindow(host);
    return key;
  };
  uint64_t page = 0, plainWindow = 1;
  Show(2, [&](HWND sheet) {
    page = cvx::testing::DialogTemplateKey(Current(sheet));
    plainWindow = cvx::testing::DialogTemplateKey(GetDlgItem(Current(sheet), 100));
    Press(sheet, PSBTN_CANCEL);
  });
  EXPECT_NE(page, 0u);
  EXPECT_EQ(page, keyOf(templates[0]));
  EXPECT_NE(page, keyOf(movedBytes));
  EXPECT_NE(page, keyOf(mirroredBytes));
  EXPECT_EQ(plainWindow, 0u);
}

}  // namespace
