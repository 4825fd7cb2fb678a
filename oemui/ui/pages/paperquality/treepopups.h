// The modal tree pop-ups that "More..." opens from the Paper/Quality page's
// paper-size and paper-type combos: every size or type grouped as the helper
// document says. OK selects the chosen entry in the driver's options and
// records it in the page's recent lists; Cancel changes nothing. Both take
// the page's parameter block as their creation parameter.
#pragma once

#include "platform/windows.h"

// Dialog and control ids of the pop-ups.
inline constexpr WORD IDD_DLG_PAPERSIZE_TREEVIEW_POPUP = 910;
inline constexpr WORD IDD_DLG_PAPERSIZE_TREEVIEW_POPUP_RTL = 911;
inline constexpr WORD IDD_DLG_QKD_PAPERSIZE_TREEVIEW_POPUP = 917;
inline constexpr WORD IDD_DLG_QKD_PAPERSIZE_TREEVIEW_POPUP_RTL = 918;
inline constexpr WORD IDD_DLG_MEDIATYPE_TREEVIEW_POPUP = 178;
inline constexpr WORD IDD_DLG_MEDIATYPE_TREEVIEW_POPUP_RTL = 180;
inline constexpr int IDC_TREE_PAPERSIZE_POPUP = 912;
inline constexpr int IDC_RB_METRIC = 910;
inline constexpr int IDC_RB_ENGLISH = 911;
inline constexpr int IDC_SB_DISPLAYIS = 913;
inline constexpr int IDC_TREE_MEDIATYPE_POPUP = 497;

class CCVPaperSizePopup {
 public:
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

class CCVMediaTypePopup {
 public:
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
