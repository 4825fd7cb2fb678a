// Layer: internal to platform/cpsui
//
// The sheet's tree of handles: every handle a caller gets (hComPropSheet,
// the value of a CPSFUNC_ADD_* call) is a Node. Function nodes stand for a
// PFNPROPSHEETUI, group nodes for an empty parent or a COMPROPSHEETUI (whose
// OPTITEMs the group keeps), page nodes for one page of the sheet. The
// sheet's pages are the page nodes in tree order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpsui/compstui.h"

namespace cvx::cpsui {

struct Sheet;
struct OptGroup;
struct OptPage;

enum class NodeKind { Function, Group, Items, Page };

struct Node {
  uint32_t magic = 0x43505355;  // "CPSU"
  NodeKind kind = NodeKind::Group;
  Sheet* sheet = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> children;  // in sheet order
  // Function
  PFNPROPSHEETUI pfn = nullptr;
  PROPSHEETUI_INFO info{};
  bool initialised = false;
  DWORD hideBits = 0;         // CPSFUNC_SET_DMPUB_HIDEBITS, for item groups added later
  HANDLE actCtx = nullptr;    // CPSFUNC_SET_FUSION_CONTEXT
  // Items: the COMPROPSHEETUI group
  std::shared_ptr<OptGroup> items;
  // Page
  HPROPSHEETPAGE hpage = nullptr;
  DLGPROC callerProc = nullptr;  // a caller's page: its own procedure
  std::unique_ptr<OptPage> optPage;  // a page of OPTITEMs
  std::u16string title;
  HWND dlg = nullptr;
};

struct ItemState {
  LONG sel = 0;
  std::u16string text;  // TVOT_EDITBOX
  DWORD flags = 0;      // OPTIF_ECB_CHECKED
};

// An item group (COMPROPSHEETUI) and its pages.
struct OptGroup {
  Node* node = nullptr;
  COMPROPSHEETUI* cps = nullptr;
  DWORD hideBits = 0;
  bool ignoreApply = false;
  std::vector<ItemState> opening;  // as the items were when the group was added
  std::vector<Node*> pages;
};

// One page of an item group.
struct OptPage {
  OptGroup* group = nullptr;
  WORD standard = 0;  // DP_STD_*; 0 for a caller's template
  int index = 0;      // its DLGPAGE's index
  DLGPROC userProc = nullptr;
  std::vector<BYTE> templ;
  PSPINFO pspinfo{};
  HWND dlg = nullptr;
  int current = -1;  // tree pages: the item whose control shows
  std::vector<std::pair<int, HTREEITEM>> tree;
  std::vector<ItemState> activation;
  bool filling = false;
};

struct Sheet {
  Node* root = nullptr;
  HWND owner = nullptr;
  HWND hwnd = nullptr;  // while shown
  bool shown = false;
  Node* startPage = nullptr;
  LPARAM startStd = 0;  // SSP_* when no page was named
  std::map<DWORD, std::vector<BYTE>> dataBlocks;
  std::vector<std::unique_ptr<Node>> nodes;  // every node made, deleted with the sheet
};

// ---- cpsui.cpp
bool IsLiveNode(HANDLE h);
Node* NodeOf(HANDLE h);
// Passes a result up from `child`: each function above gets
// PROPSHEETUI_REASON_SET_RESULT and what it answers goes on up; the root's
// answer is the sheet's result.
void PropagateResult(Node* child, LRESULT result);
LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);
// The page's position among the sheet's pages (-1 when not a page).
int PageIndex(Node* page);
// A new node under `parent` at `at` (-1: last).
Node* NewNode(Sheet* sheet, Node* parent, NodeKind kind, int at = -1);

// ---- optitems.cpp
// Checks a COMPROPSHEETUI and its items: 0 or an ERR_CPSUI_* code.
LONG CheckComPropSheetUI(const COMPROPSHEETUI* cps);
// Adds the pages of an item group under `group` (its page nodes); answers
// the number of pages or an ERR_CPSUI_* code.
LONG AddItemPages(Node* group, COMPROPSHEETUI* cps, DWORD hideBits);
// CPSFUNC_IGNORE_CPSUI_PSN_APPLY and CPSFUNC_DO_APPLY_CPSUI on an item group.
LONG_PTR IgnoreApply(Node* group, bool ignore);
LONG_PTR DoApply(Node* group);
// The standard page a page node shows (DP_STD_*), or 0.
WORD StandardPageOf(Node* page);

// ---- strings.cpp
// The standard text of an IDS_CPSUI_* id (empty when not one).
std::u16string StandardString(UINT id);
// A text field of a record: a text, or a string id loaded from `module`
// and then from the standard texts.
std::u16string TextOf(LPCWSTR text, HINSTANCE module);

}  // namespace cvx::cpsui
