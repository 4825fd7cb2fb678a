// The common property-sheet UI: the PFNPROPSHEETUI protocol and results
// passed up the tree, the sheet functions, pages of OPTITEMs with their
// callbacks, and refused records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/resource_templates.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/png_reader.h"
#include "testsupport/system_folder.h"

namespace {

// Opens real modal property sheets, drives them with scripts and compares what the callbacks
// recorded with the expected order. FnProc and CallerPage write to this log, using g_names to turn
// handles into readable names, while ItemCallback writes to the calls of the fixture that g_items
// points to. A test fills in a root function, and Run queues its script before opening the sheet,
// because the opening call returns only once the sheet has closed. The logs are shared by the
// whole process, so SetUp clears them before each test.
std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(s); }

// Builds a dialog template in memory, so the tests need no resource file. A failed build is
// reported as a test failure, but the bytes are still returned and the test goes on.
std::vector<BYTE> PageBytes(const char16_t* title, std::vector<cvx::base::DialogItem> items = {}) {
  cvx::base::DialogTemplate t;
  // DS_SETFONT announces that the template carries a font, which is why the point size and
  // typeface are set below.
  t.style = DS_SETFONT | WS_CHILD | WS_CAPTION;
  t.cx = 200;
  t.cy = 150;
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  t.title = title;
  t.items = std::move(items);
  std::vector<BYTE> out;
  std::string err;
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(t, &out, &err)) << err;
  return out;
}

// ---- a function of the sheet, driven by what the test puts in it
struct Fn {
  explicit Fn(std::string n) : name(std::move(n)) {}
  std::string name;
  std::function<LONG(PROPSHEETUI_INFO*)> init;  // adds pages; its answer is INIT's
  LONG setResultAnswer = -1;                     // -1: passes the child's result on
};

std::map<HANDLE, std::string> g_names;  // handles the functions got, by name

// One procedure serves every function in the tests: the Fn it acts for arrives as lParamInit, the
// value given when the function was added. That Fn is used by address until its destroy call, so
// it must outlive the sheet.
LONG CALLBACK FnProc(PROPSHEETUI_INFO* info, LPARAM lParam) {
  Fn* fn = reinterpret_cast<Fn*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_BEFORE_INIT: Log(fn->name + ":before-init"); return 1;
    case PROPSHEETUI_REASON_INIT: {
      // On INIT the same value comes in twice, as the parameter and inside the info record.
      EXPECT_EQ(lParam, info->lParamInit);
      Log(fn->name + ":init");
      // Without an init of its own a function accepts but adds no pages, which is how the "empty"
      // case gets a sheet with nothing in it.
      return fn->init ? fn->init(info) : 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      Log(fn->name + ":header");
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      h->pTitle = const_cast<LPWSTR>(u"Sample");
      h->Flags = PSUIHDRF_PROPTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* sr = reinterpret_cast<SETRESULT_INFO*>(lParam);
      // A handle that was not named shows as an empty name here, because operator[] adds a blank
      // entry for it.
      Log(fn->name + ":result(" + g_names[sr->hSetResult] + "," + std::to_string(sr->Result) + ")");
      // What is stored in info->Result is what the next function up receives. Zero or more
      // replaces the child's result, so the test is on the sign: CPSUI_CANCEL is 0 and has to
      // count as an answer too.
      info->Result = fn->setResultAnswer >= 0 ? (ULONG_PTR)fn->setResultAnswer : (ULONG_PTR)sr->Result;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: Log(fn->name + ":destroy"); return 1;
  }
  return 0;
}

// A caller's page: it records its notifications and reports CPSUI_OK on apply
// through the PSPINFO the sheet put after its record.
INT_PTR CALLBACK CallerPage(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lp);
    EXPECT_EQ(psp->dwSize, sizeof(PROPSHEETPAGEW));
    // The sheet's own record starts where the page record ends, so dwSize is the offset to it and
    // the size check above has to hold first.
    auto* info = reinterpret_cast<PSPINFO*>(reinterpret_cast<BYTE*>(psp) + psp->dwSize);
    EXPECT_EQ(info->cbSize, sizeof(PSPINFO));
    // Only WM_INITDIALOG brings the records, so the page's handle, the sheet's handle and the
    // function to call are kept on the window for the later apply.
    SetWindowLongPtrW(dlg, DWLP_USER, (LONG_PTR)info->hCPSUIPage);
    SetPropW(dlg, u"cps", info->hComPropSheet);
    SetPropW(dlg, u"fn", (HANDLE)info->pfnComPropSheet);
    Log(g_names[info->hCPSUIPage] + ":page-init(" + std::to_string(psp->lParam) + ")");
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<NMHDR*>(lp);
  HANDLE me = (HANDLE)GetWindowLongPtrW(dlg, DWLP_USER);
  if (n->code == PSN_APPLY) {
    Log(g_names[me] + ":apply");
    auto fn = (PFNCOMPROPSHEET)GetPropW(dlg, u"fn");
    // Reporting the result makes the sheet call the parent function at once, which is why
    // "p1:apply" is directly followed by "root:result(p1,1)" in the expected log.
    EXPECT_GT(fn(GetPropW(dlg, u"cps"), CPSFUNC_SET_RESULT, (LPARAM)me, CPSUI_OK), 0);
  }
  return FALSE;
}

class Cpsui : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx::testing::ResetUser();
    g_log.clear();
    g_names.clear();
    // Kept as a member because page records point into these bytes and the sheet builds the dialog
    // only after the init function has returned.
    page = PageBytes(u"Caller page");
  }
  void TearDown() override { cvx::testing::ResetUser(); }

  // Adds a caller page under `to` and names its handle.
  HANDLE AddPage(PROPSHEETUI_INFO* info, HANDLE to, const std::string& name, LPARAM lParam = 0) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT;
    psp.pResource = page.data();
    psp.pfnDlgProc = CallerPage;
    psp.lParam = lParam;
    // The parent handle comes first, then the function code; for this code the answer is the new
    // page's handle, passed back as an integer.
    auto h = (HANDLE)info->pfnComPropSheet(to, CPSFUNC_ADD_PROPSHEETPAGEW, (LPARAM)&psp, 0);
    // Naming the page here, while init is still running, means that the name is ready when
    // CallerPage logs its first line.
    g_names[h] = name;
    return h;
  }
  LONG Run(Fn& root, cvx::testing::ModalScript script, DWORD* result) {
    // Must be queued before the call below, which blocks until the script has closed the sheet.
    // The result pointer may be null when a test does not care about it.
    cvx::testing::PushModalScript(std::move(script));
    return CommonPropertySheetUIW(nullptr, FnProc, (LPARAM)&root, result);
  }
  static HWND Current(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }
  static void Press(HWND sheet, int button) { SendMessageW(sheet, PSM_PRESSBUTTON, button, 0); }

  std::vector<BYTE> page;
};

using Lines = std::vector<std::string>;

// Covers a function nested in another: a page result climbs one level at a time, from p2 to child
// and then from child to root.
TEST_F(Cpsui, NestedFunctionsGetTheProtocolAndResultsGoUpTheTree) {
  Fn child{"child"};
  Fn root{"root"};
  // The root answers for itself, while child keeps -1 and passes on the 1 it got from its page.
  root.setResultAnswer = CPSUI_OK;
  child.init = [&](PROPSHEETUI_INFO* info) {
    AddPage(info, info->hComPropSheet, "p2", 22);
    return 1;
  };
  root.init = [&](PROPSHEETUI_INFO* info) {
    AddPage(info, info->hComPropSheet, "p1", 11);
    // The child's init runs inside this call. That is why "child:init" comes before "root:header"
    // in the log, and why the page count below already includes p2.
    auto h = (HANDLE)info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUI, (LPARAM)FnProc,
                                           (LPARAM)&child);
    g_names[h] = "child";
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_GET_PAGECOUNT, 0, 0), 2);
    return 1;
  };
  // Starts at a value that is neither OK nor cancel, so a result that was not written would show.
  DWORD result = 99;
  std::u16string caption;
  LONG rc = Run(
      root,
      [&](HWND sheet) {
        WCHAR text[64];
        GetWindowTextW(sheet, text, 64);
        caption = text;
        // A page's dialog is created when it is first shown. Going to index 1 creates p2, so that
        // it too gets an apply and reports a result.
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        Press(sheet, PSBTN_OK);
      },
      &result);
  EXPECT_GT(rc, 0);
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
  // The header gives only "Sample"; PSUIHDRF_PROPTITLE makes the sheet add the word "Properties".
  EXPECT_EQ(caption, u"Sample Properties");
  // Results go page by page: p1 reports to root, then p2 to child and child to root. The inner
  // function is destroyed before the outer one, and only the root gets a before-init call.
  EXPECT_EQ(g_log, (Lines{"root:before-init", "root:init", "child:init", "root:header", "p1:page-init(11)",
                          "p2:page-init(22)", "p1:apply", "root:result(p1,1)", "p2:apply", "child:result(p2,1)",
                          "root:result(child,1)", "child:destroy", "root:destroy"}));
}

TEST_F(Cpsui, CancelLeavesTheResultAndARefusedInitShowsNoSheet) {
  Fn root{"root"};
  root.init = [&](PROPSHEETUI_INFO* info) {
    AddPage(info, info->hComPropSheet, "p1");
    return 1;
  };
  DWORD result = 99;
  EXPECT_GT(Run(root, [](HWND sheet) { Press(sheet, PSBTN_CANCEL); }, &result), 0);
  // The 99 is overwritten: cancelling still counts as a successful run, with a positive return
  // value and CPSUI_CANCEL as the result.
  EXPECT_EQ(result, (DWORD)CPSUI_CANCEL);

  g_log.clear();
  Fn refusing{"refusing"};
  refusing.init = [](PROPSHEETUI_INFO*) { return 0; };
  // Called directly and without a script, since no sheet is to open.
  EXPECT_LT(CommonPropertySheetUIW(nullptr, FnProc, (LPARAM)&refusing, &result), 0);
  // A function that refuses its init still gets its destroy call, but it is not asked for a
  // header.
  EXPECT_EQ(g_log, (Lines{"refusing:before-init", "refusing:init", "refusing:destroy"}));

  g_log.clear();
  Fn empty{"empty"};
  // Accepting the init without adding a page is an error with a code of its own, unlike the
  // refusal above.
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, FnProc, (LPARAM)&empty, &result), ERR_CPSUI_NO_PROPSHEETPAGE);
}

// Makes its calls from within init, before any window exists, and then opens the sheet to see that
// the start page was honoured.
TEST_F(Cpsui, SheetFunctionsKeepTheTree) {
  HANDLE p1 = nullptr, p2 = nullptr, p3 = nullptr;
  std::vector<std::string> checks;
  Fn root{"root"};
  root.init = [&](PROPSHEETUI_INFO* info) {
    auto call = [&](UINT f, LPARAM a, LPARAM b) { return info->pfnComPropSheet(info->hComPropSheet, f, a, b); };
    p1 = AddPage(info, info->hComPropSheet, "p1");
    p2 = AddPage(info, info->hComPropSheet, "p2");
    // an all-zero record adds nothing
    PROPSHEETPAGEW zero{};
    EXPECT_EQ(call(CPSFUNC_ADD_PROPSHEETPAGEW, (LPARAM)&zero, 0), 0);
    // a page put first
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_DLGINDIRECT;
    psp.pResource = page.data();
    psp.pfnDlgProc = CallerPage;
    INSERTPSUIPAGE_INFO ins{};
    ins.cbSize = sizeof ins;
    ins.Type = PSUIPAGEINSERT_PROPSHEETPAGE;
    // First child of the sheet's root, so the order becomes p3, p1, p2 although p3 was added last.
    ins.Mode = INSPSUIPAGE_MODE_FIRST_CHILD;
    ins.dwData1 = (ULONG_PTR)&psp;
    p3 = (HANDLE)call(CPSFUNC_INSERT_PSUIPAGEW, 0, (LPARAM)&ins);
    g_names[p3] = "p3";
    EXPECT_NE(p3, nullptr);
    HANDLE children[4] = {};
    // The array has room for 4 handles and the answer is the number of children, 3.
    EXPECT_EQ(call(CPSFUNC_GET_HPSUIPAGES, (LPARAM)children, 4), 3);
    EXPECT_EQ(children[0], p3);
    EXPECT_EQ(children[1], p1);
    EXPECT_GT(call(CPSFUNC_DELETE_HCOMPROPSHEET, (LPARAM)p1, 0), 0);
    EXPECT_EQ(call(CPSFUNC_GET_PAGECOUNT, 0, 0), 2);
    // A deleted handle is no longer known, so deleting it again answers 0 and does no harm to the
    // other pages.
    EXPECT_EQ(call(CPSFUNC_DELETE_HCOMPROPSHEET, (LPARAM)p1, 0), 0);  // gone
    EXPECT_GT(call(CPSFUNC_SET_HSTARTPAGE, (LPARAM)p2, 0), 0);
    // named data shared by the callers of the sheet
    BYTE data[3] = {1, 2, 3};
    CPSUIDATABLOCK set{3, data};
    // The answer is the number of bytes stored, and the last argument is the key under which they
    // are found again.
    EXPECT_EQ(call(CPSFUNC_SET_DATABLOCK, (LPARAM)&set, 0x41424344), 3);
    BYTE out[8] = {};
    CPSUIDATABLOCK query{2, out};
    // The block holds 3 bytes and the buffer is declared as 2, so the query fails instead of
    // copying a part. With 8 declared, the next query gives 3.
    EXPECT_EQ(call(CPSFUNC_QUERY_DATABLOCK, (LPARAM)&query, 0x41424344), 0);  // too small
    query.cbData = 8;
    EXPECT_EQ(call(CPSFUNC_QUERY_DATABLOCK, (LPARAM)&query, 0x41424344), 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(call(CPSFUNC_QUERY_DATABLOCK, (LPARAM)&query, 7), 0);
    WCHAR text[32];
    // The low word is the buffer size in characters and the high word the string id. The answer is
    // the length without the terminator: "Portrait" has 8 letters.
    EXPECT_EQ(call(CPSFUNC_LOAD_CPSUI_STRINGW, (LPARAM)text, MAKELPARAM(32, IDS_CPSUI_PORTRAIT)), 8);
    EXPECT_EQ(std::u16string(text), u"Portrait");
    EXPECT_EQ(info->pfnComPropSheet((HANDLE)0x1234, CPSFUNC_GET_PAGECOUNT, 0, 0), 0);  // not a handle
    return 1;
  };
  DWORD result = 0;
  HWND shown = nullptr;
  int count = 0;
  Run(
      root,
      [&](HWND sheet) {
        shown = Current(sheet);
        // Despite its name the variable takes the index of the shown page, not a number of pages.
        count = (int)SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)shown, 0);
        Press(sheet, PSBTN_CANCEL);
      },
      &result);
  EXPECT_EQ(count, 1);  // the start page p2 is second after p3
  // Entries 0 to 2 are before-init, init and header, so entry 3 is the first page created. It is
  // p2 and not p3, as the sheet opens directly on its start page.
  EXPECT_EQ(g_log[3], "p2:page-init(0)");
}

// ---- pages of OPTITEMs

struct ItemsFixture {
  // A valid set of option records, built so that tests can change single fields of it. The records
  // point at one another inside this object, so a copy would still point into the original; use
  // each instance where it was made.
  OPTPARAM paper[3]{};
  OPTTYPE paperType{};
  OPTPARAM onOff[2]{};
  OPTTYPE onOffType{};
  OPTPARAM editParams[2]{};
  OPTTYPE editType{};
  WCHAR editText[16] = u"Job";
  EXTPUSH push{};
  OPTITEM items[5]{};
  COMPROPSHEETUI cps{};
  std::vector<std::string> calls;
  std::function<LONG(CPSUICBPARAM*)> answer;

  // Fills the records in the order of their dependence: options first, then the types that point
  // to them, then the items, and last the record that is handed to the sheet.
  ItemsFixture() {
    static const char16_t* papers[] = {u"Letter", u"A4", u"Legal"};
    for (int i = 0; i < 3; ++i) {
      paper[i].cbSize = sizeof(OPTPARAM);
      paper[i].pData = const_cast<LPWSTR>(papers[i]);
    }
    // Only Legal carries the warning icon, so the overlay in the tree shows which option is
    // chosen.
    paper[2].Flags = OPTPF_OVERLAY_WARNING_ICON;
    paperType = {sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 3, 0, paper, 0, {}, {}};
    // The text is a standard string id packed into the pointer, not an address; the tree is
    // expected to show it as "Off".
    onOff[0] = {sizeof(OPTPARAM), 0, 0, (LPWSTR)(ULONG_PTR)IDS_CPSUI_OFF, 0, 0, {}};
    onOff[1] = {sizeof(OPTPARAM), 0, 0, (LPWSTR)(ULONG_PTR)IDS_CPSUI_ON, 0, 0, {}};
    onOffType = {sizeof(OPTTYPE), TVOT_2STATES, 0, 2, 0, onOff, 0, {}, {}};
    editParams[0] = {sizeof(OPTPARAM), 0, 0, nullptr, 0, 0, {}};
    // For an edit box the second option's IconID gives the size of the text buffer in characters.
    // It must not exceed the 16 of editText, as the sheet writes what is typed straight into that
    // array.
    editParams[1] = {sizeof(OPTPARAM), 0, 0, nullptr, 16, 0, {}};
    editType = {sizeof(OPTTYPE), TVOT_EDITBOX, 0, 2, 0, editParams, 0, {}, {}};
    push.cbSize = sizeof push;
    push.pTitle = const_cast<LPWSTR>(u"Settings");
    auto item = [](int level, const char16_t* name, OPTTYPE* type, DWORD flags, BYTE dmpub) {
      OPTITEM it{};
      it.cbSize = sizeof it;
      it.Level = (BYTE)level;
      it.pName = const_cast<LPWSTR>(name);
      it.pOptType = type;
      it.Flags = flags;
      it.DMPubID = dmpub;
      return it;
    };
    // Levels make the tree: Size and Color at level 1 lie under Paper, while Name and Extra stand
    // at level 0. A level may rise by only one from an item to the next, as the "level jump" case
    // below shows.
    items[0] = item(0, u"Paper", nullptr, 0, 0);
    items[1] = item(1, u"Size", &paperType, OPTIF_CALLBACK, DMPUB_FORMNAME);
    // The flag says that the item's extra control is a push button and not a check box, so the
    // pointer set on the next line is read as an EXTPUSH.
    items[2] = item(1, u"Color", &onOffType, OPTIF_CALLBACK | OPTIF_EXT_IS_EXTPUSH, DMPUB_COLOR);
    items[2].pExtPush = &push;
    items[3] = item(0, u"Name", &editType, OPTIF_CALLBACK, 0);
    // The item's selection field holds a pointer to the text here, where the other kinds keep an
    // option index.
    items[3].pSel = editText;
    // Has no OPTIF_CALLBACK, so a test that wants calls for this item must add the flag itself.
    items[4] = item(0, u"Extra", &onOffType, 0, 0);
    cps.cbSize = sizeof cps;
    cps.Flags = CPSUIF_UPDATE_PERMISSION;
    cps.hInstCaller = (HINSTANCE)GetModuleHandleW(nullptr);
    cps.pCallerName = const_cast<LPWSTR>(u"Test driver");
    cps.pOptItem = items;
    // Must match the size of the items array; ItemCallback checks that it gets the same 5 back.
    cps.cOptItem = 5;
    cps.pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
    cps.pOptItemName = const_cast<LPWSTR>(u"Options");
    cps.UserData = 77;
  }
};

// The callback is a plain function with no object of its own, so it finds the current fixture
// here. SetUp must set it before a sheet opens.
ItemsFixture* g_items = nullptr;
LONG CALLBACK ItemCallback(CPSUICBPARAM* p) {
  // Indexed by the reason code, 0 for a changed selection up to 11 for a page losing activation,
  // so the order of these names must follow the codes.
  static const char* reasons[] = {"sel",      "push",     "ecb",      "dlgproc",  "undo",      "extpush",
                                  "applynow", "setfocus", "reverted", "about",    "setactive", "killactive"};
  std::string line = reasons[p->Reason];
  // The distance from the start of the array is the item's index: a pointer to the second record
  // gives ":1".
  if (p->pCurItem) line += ":" + std::to_string(p->pCurItem - p->pOptItem);
  // An edit box keeps a text pointer where the others keep an index, so its line stays "sel:3",
  // while a combo box going from Letter to Legal gives "sel:1:0->2".
  if (p->Reason == CPSUICB_REASON_SEL_CHANGED && p->pCurItem->pOptType->Type != TVOT_EDITBOX)
    line += ":" + std::to_string(p->OldSel) + "->" + std::to_string(p->pCurItem->Sel);
  EXPECT_EQ(p->UserData, 77u);
  EXPECT_EQ(p->cOptItem, 5);
  g_items->calls.push_back(line);
  // A test can set answer to steer the sheet; the call is recorded either way.
  return g_items->answer ? g_items->answer(p) : CPSUICB_ACTION_NONE;
}

struct Row {
  std::u16string text;
  int item;
  UINT overlay;
  bool expanded;
};
// Reads the tree as the window holds it, parents before their children, so the rows come in item
// order. Collapsed branches are read as well, since the walk follows the items and not what is
// visible.
std::vector<Row> TreeRows(HWND page) {
  HWND tv = GetDlgItem(page, IDC_CPSUI_TREEVIEW);
  std::vector<Row> rows;
  // A std::function, because a lambda needs a name to call itself for the children.
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM h) {
    for (; h; h = (HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h)) {
      WCHAR text[128] = {};
      TVITEMW it{};
      it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
      it.hItem = h;
      it.pszText = text;
      it.cchTextMax = 128;
      // Only the states named in this mask are reported, so both the overlay and the expanded bit
      // have to be asked for.
      it.stateMask = TVIS_OVERLAYMASK | TVIS_EXPANDED;
      SendMessageW(tv, TVM_GETITEMW, 0, (LPARAM)&it);
      rows.push_back({text, (int)it.lParam, it.state & TVIS_OVERLAYMASK, (it.state & TVIS_EXPANDED) != 0});
      walk((HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)h));
    }
  };
  walk((HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  return rows;
}

// Finds the item by the index stored in its lParam, not by its place on screen, so hidden items do
// not shift the numbers.
void SelectItem(HWND page, int item) {
  HWND tv = GetDlgItem(page, IDC_CPSUI_TREEVIEW);
  std::function<bool(HTREEITEM)> walk = [&](HTREEITEM h) {
    for (; h; h = (HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h)) {
      TVITEMW it{};
      it.mask = TVIF_PARAM | TVIF_HANDLE;
      it.hItem = h;
      SendMessageW(tv, TVM_GETITEMW, 0, (LPARAM)&it);
      if (it.lParam == item) return SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h) != 0;
      if (walk((HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)h))) return true;
    }
    return false;
  };
  // A failed assertion leaves only this helper; the script that called it goes on.
  ASSERT_TRUE(walk((HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

// A person picking row `row` of a combo box.
void PickCombo(HWND page, int id, int row) {
  HWND combo = GetDlgItem(page, id);
  SendMessageW(combo, CB_SETCURSEL, row, 0);
  // CB_SETCURSEL does not notify the parent, so the message that a real choice would cause is sent
  // by hand.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
}
void ClickButton(HWND page, int id) {
  // Sends the page the notification alone; the button's own checked state is left to the page.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
}

class ItemPages : public Cpsui {
 protected:
  void SetUp() override {
    Cpsui::SetUp();
    // The fixture is a member of the test object, so each test starts with fresh records and may
    // change them freely.
    g_items = &f;
    f.cps.pfnCallBack = ItemCallback;
    root.setResultAnswer = -1;
    root.init = [this](PROPSHEETUI_INFO* info) {
      LONG error = 0;
      group = (HANDLE)info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUI, (LPARAM)&f.cps,
                                            (LPARAM)&error);
      g_names[group] = "items";
      // The same variable carries an error code or a page count, told apart by sign: above zero
      // means that the group was added.
      EXPECT_GT(error, 0);  // the number of pages
      // A group that was refused stops the sheet from opening. Tests that need other calls before
      // or instead of this one replace root.init after SetUp.
      return group ? 1 : -1;
    };
  }
  ItemsFixture f;
  Fn root{"root"};
  HANDLE group = nullptr;
};

// The script works through the sheet as a user would, and the checks after it compare both the
// tree and the caller's own records.
TEST_F(ItemPages, TreeShowsItemsAndChoicesReachTheCallerAsAPersonMakesThem) {
  std::vector<Row> before, after;
  DWORD result = 0;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        before = TreeRows(page);
        SelectItem(page, 1);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_CPSUI_COMBOBOX)));
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_CPSUI_COMBOBOX, CB_GETCOUNT, 0, 0), 3);
        // the callback hides "Extra" when Legal is chosen
        f.answer = [](CPSUICBPARAM* p) -> LONG {
          if (p->Reason != CPSUICB_REASON_SEL_CHANGED) return CPSUICB_ACTION_NONE;
          // A callback may change other items than the current one. OPTIF_CHANGED marks the record
          // to be read again, and the returned action tells the sheet to look for such marks.
          p->pOptItem[4].Flags |= OPTIF_HIDE | OPTIF_CHANGED;
          return CPSUICB_ACTION_OPTIF_CHANGED;
        };
        PickCombo(page, IDC_CPSUI_COMBOBOX, 2);
        // Cleared so that the choices which follow get a plain "no action" and do not hide the
        // item again.
        f.answer = nullptr;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        SelectItem(page, 2);
        // The radio buttons have consecutive ids, so first + 1 is option 1, "On".
        ClickButton(page, IDC_CPSUI_RADIO_FIRST + 1);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_CPSUI_EXTPUSH)));
        ClickButton(page, IDC_CPSUI_EXTPUSH);
        SelectItem(page, 3);
        // Setting the text makes the edit control notify its page, so this counts as a change and
        // gives the "sel:3" call.
        SetDlgItemTextW(page, IDC_CPSUI_EDITBOX, u"Report");
        after = TreeRows(page);
        Press(sheet, PSBTN_OK);
      },
      &result);
  EXPECT_EQ(before.size(), 5u);
  EXPECT_TRUE(before[0].expanded);
  EXPECT_EQ(before[1].text, u"Size: Letter");
  EXPECT_EQ(before[2].text, u"Color: Off");
  EXPECT_EQ(before[3].text, u"Name: Job");
  // Five rows less the one that the callback hid.
  ASSERT_EQ(after.size(), 4u);  // "Extra" hidden
  EXPECT_EQ(after[1].text, u"Size: Legal");
  EXPECT_EQ(after[1].overlay, (UINT)INDEXTOOVERLAYMASK(1));  // Legal carries the warning
  EXPECT_EQ(after[2].text, u"Color: On");
  EXPECT_EQ(after[3].text, u"Name: Report");
  EXPECT_EQ(f.items[1].Sel, 2);
  EXPECT_TRUE(f.items[1].Flags & OPTIF_CHANGEONCE);
  // The request mark is cleared once the sheet has dealt with it, while OPTIF_CHANGEONCE above
  // stays as a record that the item was changed at some time.
  EXPECT_FALSE(f.items[4].Flags & OPTIF_CHANGED);
  EXPECT_EQ(std::u16string(f.editText), u"Report");
  // Item 0 is current when the page first becomes active. On OK the page is asked to give up
  // activation before it is told to apply, and both calls name the item selected last.
  EXPECT_EQ(f.calls, (Lines{"setactive:0", "setfocus:1", "sel:1:0->2", "setfocus:2", "sel:2:0->1", "extpush:2",
                            "setfocus:3", "sel:3", "killactive:3", "applynow:3"}));
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
  EXPECT_EQ(g_log, (Lines{"root:before-init", "root:init", "root:header", "root:result(items,1)", "root:destroy"}));
}

TEST_F(ItemPages, CancelPutsTheItemsBackAndHideBitsAndDisabledOptionsHold) {
  root.init = [this](PROPSHEETUI_INFO* info) {
    // Set before the group is added, since the bits decide which of its items are shown. The bit
    // is made from the DMPUB id that item 2 carries.
    EXPECT_GT(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_DMPUB_HIDEBITS, MAKE_DMPUB_HIDEBIT(DMPUB_COLOR),
                                    0),
              0);
    group = (HANDLE)info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUI, (LPARAM)&f.cps, 0);
    return group ? 1 : -1;
  };
  f.paper[1].Flags = OPTPF_DISABLED;
  f.items[0].Flags |= OPTIF_COLLAPSE;
  std::vector<Row> rows;
  DWORD result = 9;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        rows = TreeRows(page);
        SelectItem(page, 1);
        // The refused choice also stays out of the call log below: only the change from 0 to 2 is
        // there.
        PickCombo(page, IDC_CPSUI_COMBOBOX, 1);  // A4 is disabled: refused
        EXPECT_EQ(f.items[1].Sel, 0);
        PickCombo(page, IDC_CPSUI_COMBOBOX, 2);
        EXPECT_EQ(f.items[1].Sel, 2);
        Press(sheet, PSBTN_CANCEL);
      },
      &result);
  // Size is still counted although its parent is collapsed; only Color is gone.
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) EXPECT_NE(r.item, 2);  // the colour item is hidden by its DMPubID
  EXPECT_FALSE(rows[0].expanded);                   // OPTIF_COLLAPSE
  // Legal was stored as 2 while the sheet was open, so cancelling has to restore the 0 from
  // before, and it tells the caller with "reverted:1".
  EXPECT_EQ(f.items[1].Sel, 0);
  EXPECT_EQ(f.calls, (Lines{"setactive:0", "setfocus:1", "sel:1:0->2", "reverted:1"}));
  EXPECT_EQ(result, (DWORD)CPSUI_CANCEL);
}

TEST_F(ItemPages, ScriptsChooseItemsByNameAndReadTheTree) {
  f.paper[1].Flags = OPTPF_DISABLED;
  std::vector<cvx::testing::OptItemRow> rows;
  std::vector<bool> chosen;
  DWORD result = 0;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        // A braced list is evaluated from left to right, so the choices are made in the order
        // written: A4 is refused and Size stays at Letter, then Legal is accepted.
        chosen = {cvx::testing::ChooseOptItem(page, u"size", u"A4"),  // a disabled option
                  cvx::testing::ChooseOptItem(page, u"Size", u"Legal"),
                  cvx::testing::ChooseOptItem(page, u"Color", u"On"),
                  cvx::testing::ChooseOptItem(page, u"Name", u"Report"),
                  cvx::testing::ChooseOptItem(page, u"Nothing", u"x")};
        rows = cvx::testing::OptItemRows(page);
        EXPECT_TRUE(cvx::testing::PressSheetButton(sheet, PSBTN_OK));
      },
      &result);
  EXPECT_EQ(chosen, (std::vector<bool>{false, true, true, true, false}));
  struct Want {
    const char16_t* name;
    const char16_t* value;
    int level;
    bool warning;
  };
  const Want want[] = {{u"Paper", u"", 0, false},
                       {u"Size", u"Legal", 1, true},
                       {u"Color", u"On", 1, false},
                       {u"Name", u"Report", 0, false},
                       {u"Extra", u"Off", 0, false}};
  // Must stop the test on a difference, as the loop below indexes both lists with the same number.
  ASSERT_EQ(rows.size(), std::size(want));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].name, want[i].name);
    EXPECT_EQ(rows[i].value, want[i].value);
    EXPECT_EQ(rows[i].level, want[i].level);
    EXPECT_EQ(rows[i].warning, want[i].warning);
  }
  // A disabled option is still listed; it only cannot be chosen.
  EXPECT_EQ(rows[1].options, (std::vector<std::u16string>{u"Letter", u"A4", u"Legal"}));
  EXPECT_EQ(f.items[1].Sel, 2);
  EXPECT_EQ(f.items[2].Sel, 1);
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
}

TEST_F(ItemPages, AnInsertedGroupOfThirtyTwoBitSizedRecordsReportsToItsFunction) {
  // States a smaller record size than the structure has, while the records in memory keep their
  // full layout. The sheet has to accept the size and still step through the array correctly.
  for (auto& it : f.items) it.cbSize = 52;
  root.init = [this](PROPSHEETUI_INFO* info) {
    INSERTPSUIPAGE_INFO ins{};
    ins.cbSize = 16;
    ins.Type = PSUIPAGEINSERT_PCOMPROPSHEETUI;
    // The position is left at zero from the initialiser, so the group goes in at index 0.
    ins.Mode = INSPSUIPAGE_MODE_INDEX;
    ins.dwData1 = (ULONG_PTR)&f.cps;
    group = (HANDLE)info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_INSERT_PSUIPAGEW, 0, (LPARAM)&ins);
    g_names[group] = "inserted";
    return group ? 1 : -1;
  };
  DWORD result = 0;
  Run(root, [](HWND sheet) { cvx::testing::PressSheetButton(sheet, PSBTN_OK); }, &result);
  EXPECT_NE(group, nullptr);
  EXPECT_EQ(result, (DWORD)CPSUI_OK);
  // An inserted group must report to the function that inserted it, just as an added one does.
  EXPECT_EQ(g_log, (Lines{"root:before-init", "root:init", "root:header", "root:result(inserted,1)", "root:destroy"}));
}

TEST_F(ItemPages, ACallbackRefusingTheApplyKeepsTheSheetOpen) {
  // Refuses only the apply, so the other notifications take their usual course.
  f.answer = [](CPSUICBPARAM* p) -> LONG {
    return p->Reason == CPSUICB_REASON_APPLYNOW ? CPSUICB_ACTION_NO_APPLY_EXIT : CPSUICB_ACTION_NONE;
  };
  bool open = false;
  DWORD result = 9;
  Run(
      root,
      [&](HWND sheet) {
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
        open = IsWindowVisible(sheet) != FALSE;
        // The sheet is still open after the refused OK, so the script has to close it or the modal
        // call would not return.
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      },
      &result);
  EXPECT_TRUE(open);
  EXPECT_EQ(result, (DWORD)CPSUI_CANCEL);
  // The refusal comes before any result is passed up, so the root hears nothing from the group.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "root:result(items,1)"), 0);
}

TEST_F(ItemPages, ExtendedCheckBoxesFollowTheirFlags) {
  EXTCHKBOX ecb{};
  ecb.cbSize = sizeof ecb;
  ecb.pTitle = const_cast<LPWSTR>(u"Keep");
  f.items[4].pExtChkBox = &ecb;
  // This item has no callback flag in the fixture, and without it the "ecb:4" call looked for
  // below would not come.
  f.items[4].Flags |= OPTIF_CALLBACK;
  f.items[3].pExtChkBox = &ecb;
  // Both items share one check box record; the flag on item 3 alone decides that it is not shown
  // there.
  f.items[3].Flags |= OPTIF_EXT_HIDE;
  // Starts as true so that the check fails if the script does not get as far as reading the
  // window.
  bool hiddenShown = true;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        SelectItem(page, 3);
        hiddenShown = IsWindowVisible(GetDlgItem(page, IDC_CPSUI_EXTCHKBOX)) != FALSE;
        SelectItem(page, 4);
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, IDC_CPSUI_EXTCHKBOX, u"1"));
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
      },
      nullptr);
  EXPECT_FALSE(hiddenShown);
  EXPECT_TRUE(f.items[4].Flags & OPTIF_ECB_CHECKED);
  EXPECT_TRUE(f.items[4].Flags & OPTIF_CHANGEONCE);
  EXPECT_NE(std::find(f.calls.begin(), f.calls.end(), "ecb:4"), f.calls.end());
}

TEST_F(ItemPages, WithoutUpdatePermissionItemsStayAsTheyAre) {
  // Drops CPSUIF_UPDATE_PERMISSION, the only flag that the fixture sets.
  f.cps.Flags = 0;
  std::vector<cvx::testing::OptItemRow> rows;
  // Starts as true, so the expected false can come only from the refused choice.
  bool chosen = true;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        chosen = cvx::testing::ChooseOptItem(page, u"Size", u"A4");
        rows = cvx::testing::OptItemRows(page);
        cvx::testing::PressSheetButton(sheet, PSBTN_OK);
      },
      nullptr);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(f.items[1].Sel, 0);
  // Read-only items are still shown; without the permission they are disabled, not hidden.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[1].disabled);
}

// The tree draws a greyed item (its own flag, its type's flag, or a sheet
// without the right to change anything) in grey text and a live one in the
// window's text colour, as the tree's picture shows.
TEST_F(ItemPages, GreyedItemsShowInGreyText) {
  // Each case turns on a single cause of greying, and the first one none, so a failure points at
  // one cause.
  struct Case {
    const char* name;
    DWORD itemFlags, typeFlags, sheetFlags;
    bool greyed;
  } cases[] = {
      {"live", 0, 0, CPSUIF_UPDATE_PERMISSION, false},
      {"item disabled", OPTIF_DISABLED, 0, CPSUIF_UPDATE_PERMISSION, true},
      {"type disabled", 0, OPTTF_TYPE_DISABLED, CPSUIF_UPDATE_PERMISSION, true},
      {"no permission", 0, 0, 0, true},
  };
  const std::string dir = cvxtest::BuildDir() + "/pictures";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.cps.Flags = c.sheetFlags;
    // The cases share one fixture, so the flags are saved here and put back after the sheet
    // closes; otherwise a disabled item would spoil the next case.
    const DWORD itemFlags = f.items[3].Flags;
    f.items[3].Flags |= c.itemFlags;  // "Name", an edit of its own type
    // Only "Name" uses this type, so disabling it leaves "Extra" live for comparison.
    f.editType.Flags = (BYTE)c.typeFlags;
    // Starts at white, the highest value, and is lowered by each darker pixel found. Index 0 is
    // "Extra" and index 1 is "Name".
    int darkest[2] = {255, 255};       // the darkest ink of "Extra" (live) and "Name"
    Run(
        root,
        [&](HWND sheet) {
          HWND tv = GetDlgItem(Current(sheet), IDC_CPSUI_TREEVIEW);
          // The case's position in the array, 0 to 3, goes into the file name. This needs c to be
          // a reference into the array, not a copy.
          const std::string png = dir + "/cpsui_greyed_" + std::to_string(&c - cases) + ".png";
          ASSERT_TRUE(cvx::testing::SaveWindowPicture(tv, png));
          cvxtest::PngPicture picture;
          std::string why;
          ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
          RECT window{};
          GetWindowRect(tv, &window);
          POINT origin{0, 0};
          ClientToScreen(tv, &origin);
          // Walks the top level only, which is enough because both items looked for are at level
          // 0.
          for (HTREEITEM h = (HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0); h;
               h = (HTREEITEM)SendMessageW(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h)) {
            TVITEMW it{};
            it.mask = TVIF_PARAM | TVIF_HANDLE;
            it.hItem = h;
            SendMessageW(tv, TVM_GETITEMW, 0, (LPARAM)&it);
            if (it.lParam != 3 && it.lParam != 4) continue;
            // The message reads the item's handle from the start of this rectangle and then
            // overwrites it with the item's bounds, so the handle must be stored in it just before
            // sending.
            RECT r{};
            *(HTREEITEM*)&r = h;
            ASSERT_TRUE(SendMessageW(tv, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
            // Item bounds count from the client area, while the picture is taken to start at the
            // window's corner. With a border of 2 pixels, the client point (0, 0) lies at (2, 2)
            // in the picture.
            OffsetRect(&r, origin.x - window.left, origin.y - window.top);
            int& d = darkest[it.lParam == 3 ? 1 : 0];
            for (LONG y = r.top; y < r.bottom; ++y)
              for (LONG x = r.left; x < r.right; ++x) {
                const auto& v = picture.at((int)x, (int)y);
                // Takes the lowest of the three channels, then the lowest over the item's text
                // area. Text edges are often blended with the background, so the darkest pixel
                // comes closest to the real text colour.
                d = std::min<int>(d, std::min({v[0], v[1], v[2]}));
              }
          }
          cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        },
        nullptr);
    f.items[3].Flags = itemFlags;
    f.editType.Flags = 0;
    // One channel is enough for a grey, where red, green and blue are equal.
    const int grey = GetRValue(GetSysColor(COLOR_GRAYTEXT));
    // Allows 8 steps either way: with a grey of 128, a greyed item must have its darkest pixel
    // from 120 to 135, while a live one must be below 64.
    EXPECT_LT(darkest[1], c.greyed ? grey + 8 : 64) << "\"Name\" is not drawn in its colour";
    if (c.greyed) {
      EXPECT_GE(darkest[1], grey - 8) << "\"Name\" is drawn darker than grey text";
    }
    // Without the permission "Extra" is greyed as well, so it can serve as the live item only in
    // the other three cases.
    if (c.sheetFlags) {
      EXPECT_LT(darkest[0], 64) << "the live \"Extra\" is not drawn in black";
    }
  }
}

TEST_F(ItemPages, CallerPagesBindItemsToTheirControls) {
  // A page with a single drop-down list, whose id 300 is what the item type is tied to further
  // down.
  auto tmpl = PageBytes(u"Mine", {[] {
                          cvx::base::DialogItem i;
                          i.id = 300;
                          i.className = u"ComboBox";
                          i.style = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST;
                          i.cx = 100;
                          i.cy = 60;
                          return i;
                        }()});
  // Static because the dialog procedure below is a lambda turned into a plain function pointer and
  // so cannot capture anything. It outlives the test, hence the clear.
  static std::vector<std::string> procLog;
  procLog.clear();
  DLGPAGE pages[2]{};
  pages[0].cbSize = sizeof(DLGPAGE);
  pages[0].Flags = DPF_USE_HDLGTEMPLATE;
  pages[0].hDlgTemplate = tmpl.data();
  pages[0].pTabName = const_cast<LPWSTR>(u"Mine");
  pages[0].DlgProc = [](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    // Here the parameter points straight at the PSPINFO, unlike in CallerPage, where that record
    // follows the page record.
    if (msg == WM_INITDIALOG) procLog.push_back("init:" + std::to_string(reinterpret_cast<PSPINFO*>(lp)->cbSize));
    return FALSE;
  };
  pages[1].cbSize = sizeof(DLGPAGE);
  pages[1].DlgTemplateID = DP_STD_TREEVIEWPAGE;
  f.cps.pDlgPage = pages;
  f.cps.cDlgPage = 2;
  // Ties the type to the caller's own control: the sheet fills combo box 300 with the three paper
  // names and reads the choice from it.
  f.paperType.BegCtrlID = 300;
  // Sends everything to the second page first and then moves Size back to the first, so each page
  // has items of its own.
  for (auto& it : f.items) it.DlgPageIdx = 1;
  f.items[1].DlgPageIdx = 0;
  Run(
      root,
      [&](HWND sheet) {
        HWND page = Current(sheet);
        EXPECT_EQ(SendDlgItemMessageW(page, 300, CB_GETCOUNT, 0, 0), 3);
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, 300, u"A4"));
        EXPECT_EQ(f.items[1].Sel, 1);
        // The second page was given no tab name, so it is found under the title of the standard
        // page.
        EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
        EXPECT_EQ(cvx::testing::SheetCurrentPage(sheet), 1);
        Press(sheet, PSBTN_OK);
      },
      nullptr);
  EXPECT_EQ(procLog, (Lines{"init:" + std::to_string(sizeof(PSPINFO))}));
  // one APPLYNOW for the group, made by its first page
  EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "applynow:1") +
                std::count(f.calls.begin(), f.calls.end(), "applynow:0"),
            1);
}

// Spoils one field of an otherwise valid set at a time and expects the matching error code, with
// no group added.
TEST_F(ItemPages, RefusedRecordsNameTheFault) {
  struct Case {
    const char* name;
    std::function<void(ItemsFixture&)> spoil;
    LONG error;
  };
  // Each change breaks one rule that the fixture keeps. For "level jump", item 1 goes to level 2
  // right after an item at level 0, which skips level 1.
  const Case cases[] = {
      {"record size", [](ItemsFixture& x) { x.cps.cbSize = 8; }, ERR_CPSUI_INVALID_PDATA},
      {"no module", [](ItemsFixture& x) { x.cps.hInstCaller = nullptr; }, ERR_CPSUI_NULL_HINST},
      {"item size", [](ItemsFixture& x) { x.items[3].cbSize = 4; }, ERR_CPSUI_INVALID_OPTITEM_CBSIZE},
      {"two states with three options", [](ItemsFixture& x) { x.onOffType.Count = 3; },
       ERR_CPSUI_INVALID_OPTTYPE_COUNT},
      {"kind", [](ItemsFixture& x) { x.paperType.Type = 40; }, ERR_CPSUI_INVALID_TVOT_TYPE},
      {"edit box without text", [](ItemsFixture& x) { x.items[3].pSel = nullptr; }, ERR_CPSUI_INVALID_EDITBOX_PSEL},
      {"edit box buffer", [](ItemsFixture& x) { x.editParams[1].IconID = 1; }, ERR_CPSUI_INVALID_EDITBOX_BUF_SIZE},
      {"level jump", [](ItemsFixture& x) { x.items[1].Level = 2; }, ERR_CPSUI_INVALID_LEVEL},
      {"option size", [](ItemsFixture& x) { x.paper[1].cbSize = 2; }, ERR_CPSUI_INVALID_OPTPARAM_CBSIZE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so one fault does not carry over into the next.
    ItemsFixture x;
    c.spoil(x);
    LONG error = 0;
    // Starts as a value that is not null, so the null expected below must have come from the call.
    HANDLE got = (HANDLE)1;
    Fn fn{"fn"};
    fn.init = [&](PROPSHEETUI_INFO* info) {
      got = (HANDLE)info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUI, (LPARAM)&x.cps,
                                          (LPARAM)&error);
      // Accepts in spite of the refused group, so the sheet goes on and ends with the "no pages"
      // error; the reason for the refusal is found only in the error variable.
      return 1;
    };
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, FnProc, (LPARAM)&fn, &result), ERR_CPSUI_NO_PROPSHEETPAGE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
