// Wrappers of two special dialog controls the property pages use: an
// owner-drawn list box whose items can be greyed out (not selectable) or
// marked as leading to a sub-list, with an icon in front of greyed items,
// and an owner-drawn button that shows one of two bitmaps with a
// transparent colour.
//
// A wrapper holds a dialog control's window, forwards the usual control
// messages, can subclass the control and draws it when its page passes
// WM_DRAWITEM on. The list box's subclass procedure keeps arrow keys,
// typeahead and the mouse off greyed items.
//
// Item data of a wrapped list box: bit 0 the item is enabled (selectable),
// bit 1 it is marked (a sub-list marker is drawn); other bits are kept. Data
// that reads LB_ERR counts as enabled and unmarked.
//
// One old window procedure is kept for all wrapped list boxes and one for
// all wrapped buttons: the class's own procedure, the same for every window
// of the class. Window procedures and pointers are kept with the
// pointer-sized calls. Property-sheet thread only.
#pragma once

#include "platform/windows.h"

inline constexpr LONG_PTR CV_LBITEM_ENABLED = 0x1;
inline constexpr LONG_PTR CV_LBITEM_MARKED = 0x2;
// The constraint cursor of the bitmap button (a resource of the button's module).
inline constexpr int CV_IDC_CONSTRAINT_CURSOR = 390;

LRESULT CALLBACK LListBoxSubclassProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK LHandCursorProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The typeahead of the subclass procedure: 0 when it handled the character
// (selected an enabled item, or swallowed a match that is greyed), -1 when
// the list box's own handling does the right thing.
int ICharToEnabledItem(HWND hwnd, WCHAR ch);

class CCVListBoxBase {
 public:
  virtual HWND HGetWindow() = 0;
  virtual LONG_PTR ISubclass(HWND hwnd, WNDPROC pfnNew) = 0;
  virtual LONG_PTR IUnsubclass() = 0;
  virtual LONG_PTR IGetStyle() = 0;
  virtual LONG_PTR ISetStyle(LONG_PTR lStyle) = 0;
  virtual int IGetCount() = 0;
  virtual int IGetHorizontalExtent() = 0;
  virtual void VSetHorizontalExtent(int iExtent) = 0;
  virtual int IGetTopIndex() = 0;
  virtual int ISetTopIndex(int iIndex) = 0;
  virtual LRESULT IGetItemData(int iIndex) = 0;
  virtual void* PGetItemPointer(int iIndex) = 0;
  virtual int ISetItemData(int iIndex, LONG_PTR lData) = 0;
  virtual int ISetItemPointer(int iIndex, void* p) = 0;
  virtual int IGetItemRect(int iIndex, RECT* prc) = 0;
  virtual int ISetItemHeight(int iIndex, UINT uHeight) = 0;
  virtual int IGetItemHeight(int iIndex) = 0;
  virtual int IGetSel(int iIndex) = 0;
  virtual int IGetText(int iIndex, LPWSTR pszBuffer) = 0;
  virtual int IGetTextLen(int iIndex) = 0;
  virtual void VSetColumnWidth(int iWidth) = 0;
  virtual BOOL BSetTabStops(int c, const int* piTabs) = 0;
  virtual BOOL BSetTabStop(int iDistance) = 0;
  virtual LCID IGetLocale() = 0;
  virtual LCID ISetLocale(LCID lcid) = 0;
  virtual int IItemFromPoint(int x, int y, BOOL* pfOutside) = 0;
  virtual int IGetCurSel() = 0;
  virtual int ISetCurSel(int iIndex) = 0;
  virtual int ISetSel(int iIndex, BOOL fSelect) = 0;
  virtual int IGetCaretIndex() = 0;
  virtual int ISetCaretIndex(int iIndex, BOOL fScroll) = 0;
  virtual int IGetSelCount() = 0;
  virtual int IGetSelItems(int cMax, int* piItems) = 0;
  virtual int ISelItemRange(BOOL fSelect, int iFirst, int iLast) = 0;
  virtual void VSetAnchorIndex(int iIndex) = 0;
  virtual int IGetAnchorIndex() = 0;
  virtual int IAddString(LPCWSTR pszText, BOOL fUnused) = 0;
  virtual int IDeleteString(int iIndex) = 0;
  virtual int IInsertString(int iIndex, LPCWSTR pszText, BOOL fUnused) = 0;
  virtual void VResetContent() = 0;
  virtual int IFindString(int iStart, LPCWSTR pszText) = 0;
  virtual int IFindStringExact(int iStart, LPCWSTR pszText) = 0;
  virtual int ISelectString(int iStart, LPCWSTR pszText) = 0;
  virtual void VDrawItem(const DRAWITEMSTRUCT* pdis) = 0;
  virtual void VMeasureItem(MEASUREITEMSTRUCT* pmis) = 0;
  virtual int ICompareItem(const COMPAREITEMSTRUCT* pcis) = 0;
  virtual void VDeleteItem(const DELETEITEMSTRUCT* pdis) = 0;
  virtual int IVKeyToItem(UINT uKey, int iIndex) = 0;
  virtual int ICharToItem(UINT uChar, int iIndex) = 0;
  virtual void VHook1(WPARAM, LPARAM) = 0;
  virtual void VHook2(WPARAM, LPARAM) = 0;
};

class CCVListBox : public CCVListBoxBase {
 public:
  CCVListBox() = default;
  CCVListBox(const CCVListBox&) = delete;
  CCVListBox& operator=(const CCVListBox&) = delete;

  HWND HGetWindow() override { return m_hwnd; }
  LONG_PTR ISubclass(HWND hwnd, WNDPROC pfnNew) override;
  LONG_PTR IUnsubclass() override;
  LONG_PTR IGetStyle() override;
  LONG_PTR ISetStyle(LONG_PTR lStyle) override;
  int IGetCount() override;
  int IGetHorizontalExtent() override;
  void VSetHorizontalExtent(int iExtent) override;
  int IGetTopIndex() override;
  int ISetTopIndex(int iIndex) override;
  LRESULT IGetItemData(int iIndex) override;
  void* PGetItemPointer(int iIndex) override;
  int ISetItemData(int iIndex, LONG_PTR lData) override;
  int ISetItemPointer(int iIndex, void* p) override;
  int IGetItemRect(int iIndex, RECT* prc) override;
  int ISetItemHeight(int iIndex, UINT uHeight) override;
  int IGetItemHeight(int iIndex) override;
  int IGetSel(int iIndex) override;
  int IGetText(int iIndex, LPWSTR pszBuffer) override;
  int IGetTextLen(int iIndex) override;
  void VSetColumnWidth(int iWidth) override;
  BOOL BSetTabStops(int c, const int* piTabs) override;
  BOOL BSetTabStop(int iDistance) override;
  LCID IGetLocale() override;
  LCID ISetLocale(LCID lcid) override;
  int IItemFromPoint(int x, int y, BOOL* pfOutside) override;
  int IGetCurSel() override;
  int ISetCurSel(int iIndex) override;
  int ISetSel(int iIndex, BOOL fSelect) override;
  int IGetCaretIndex() override;
  int ISetCaretIndex(int iIndex, BOOL fScroll) override;
  int IGetSelCount() override;
  int IGetSelItems(int cMax, int* piItems) override;
  int ISelItemRange(BOOL fSelect, int iFirst, int iLast) override;
  void VSetAnchorIndex(int iIndex) override;
  int IGetAnchorIndex() override;
  int IAddString(LPCWSTR pszText, BOOL fUnused) override;
  int IDeleteString(int iIndex) override;
  int IInsertString(int iIndex, LPCWSTR pszText, BOOL fUnused) override;
  void VResetContent() override;
  int IFindString(int iStart, LPCWSTR pszText) override;
  int IFindStringExact(int iStart, LPCWSTR pszText) override;
  int ISelectString(int iStart, LPCWSTR pszText) override;
  void VDrawItem(const DRAWITEMSTRUCT*) override {}
  void VMeasureItem(MEASUREITEMSTRUCT*) override {}
  int ICompareItem(const COMPAREITEMSTRUCT*) override { return 0; }
  void VDeleteItem(const DELETEITEMSTRUCT*) override {}
  int IVKeyToItem(UINT, int) override { return -1; }
  int ICharToItem(UINT, int) override { return -1; }
  void VHook1(WPARAM, LPARAM) override {}
  void VHook2(WPARAM, LPARAM) override {}
  // Clears the window (the window keeps its procedure).
  virtual ~CCVListBox();

  // Bit 0 (enabled) or bit 1 (marked) of an item's data; FALSE for an empty
  // list, an index past the end, or a failed store.
  BOOL BSetItemDisabled(int iIndex, BOOL fEnable);
  BOOL BSetItemMarked(int iIndex, BOOL fMark);

 protected:
  LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam);
  BOOL BSetItemBit(int iIndex, LONG_PTR lBit, BOOL fOn);
  HWND m_hwnd = nullptr;
};

class CCVIconListBox : public CCVListBox {
 public:
  void VDrawItem(const DRAWITEMSTRUCT* pdis) override;
  ~CCVIconListBox() override;
  // LoadIconW; the icon drawn in front of greyed items.
  HICON HLoadIcon(HINSTANCE hModule, LPCWSTR pszIcon);

 private:
  HICON m_hIcon = nullptr;
};

class CCVButtonBase {
 public:
  virtual HWND HGetWindow() = 0;
  virtual LONG_PTR ISubclass(HWND hwnd, WNDPROC pfnNew) = 0;
  virtual LONG_PTR IUnsubclass() = 0;
  virtual HBITMAP HGetBitmap() = 0;
  virtual UINT IGetButtonStyle() = 0;
  virtual int IGetCheck() = 0;
  virtual HICON HGetIcon() = 0;
  virtual UINT IGetState() = 0;
  virtual HBITMAP HSetBitmap(HBITMAP hBitmap) = 0;
  virtual void VSetButtonStyle(UINT uStyle, BOOL fRedraw) = 0;
  virtual void VSetCheck(int iState) = 0;
  virtual HICON HSetIcon(HICON hIcon) = 0;
  virtual void VSetState(BOOL fState) = 0;
  virtual void VDrawItem(const DRAWITEMSTRUCT* pdis) = 0;
  virtual void VHook1(WPARAM, LPARAM) = 0;
  virtual void VHook2(WPARAM, LPARAM) = 0;
};

class CCVButton : public CCVButtonBase {
 public:
  CCVButton() = default;
  CCVButton(const CCVButton&) = delete;
  CCVButton& operator=(const CCVButton&) = delete;

  HWND HGetWindow() override { return m_hwnd; }
  LONG_PTR ISubclass(HWND hwnd, WNDPROC pfnNew) override;
  LONG_PTR IUnsubclass() override;
  HBITMAP HGetBitmap() override;
  UINT IGetButtonStyle() override;
  int IGetCheck() override;
  HICON HGetIcon() override;
  UINT IGetState() override;
  HBITMAP HSetBitmap(HBITMAP hBitmap) override;
  void VSetButtonStyle(UINT uStyle, BOOL fRedraw) override;
  void VSetCheck(int iState) override;
  HICON HSetIcon(HICON hIcon) override;
  void VSetState(BOOL fState) override;
  void VDrawItem(const DRAWITEMSTRUCT*) override {}
  void VHook1(WPARAM, LPARAM) override {}
  void VHook2(WPARAM, LPARAM) override {}
  virtual ~CCVButton();

  // A message box owned by the button's parent window.
  int IMessageBox(LPCWSTR pszCaption, LPCWSTR pszText, UINT uType);

 protected:
  LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam);
  HWND m_hwnd = nullptr;
};

class CCVBitmapButton : public CCVButton {
 public:
  void VDrawItem(const DRAWITEMSTRUCT* pdis) override;
  ~CCVBitmapButton() override;
  // LoadBitmapW for both; TRUE only when both loaded.
  BOOL BLoadBitmaps(HINSTANCE hModule, LPCWSTR pszNormal, LPCWSTR pszSelected);

 private:
  HBITMAP m_hNormal = nullptr;
  HBITMAP m_hSelected = nullptr;
};
