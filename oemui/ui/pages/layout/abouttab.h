// The About page of the printer's properties: the driver's name and
// version, the copyright line, the driver's files with their versions, and
// how the printer was last configured.
#pragma once

#include <string>

#include "oemui/ui/core/propertypage.h"

class CCVAboutTab : public CCVPropertyPage {
 public:
  enum : int {
    IDS_PRINTER_NAME = 168,
    IDS_COPYRIGHT1 = 174,
    IDS_COPYRIGHT2 = 176,
    IDC_STA_FILELIST = 182,
    IDC_LB_FILELIST = 166,
    IDC_STA_NOTIFICATION = 184,
    IDC_LB_NOTIFICATION = 170,
    IDC_BITMAP_HOLDER = 172,
  };

  CCVAboutTab() = default;
  ~CCVAboutTab() override = default;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // "a.b.c.d" of a 64-bit version (the high word first).
  static std::u16string SFormatVersion(DWORDLONG dwlVersion);
  // The version text of a file: its version resource, else its last-write
  // date in UTC as month.day.year; FALSE (empty text) when it cannot be
  // opened.
  static BOOL BGetFileVersionAndDate(LPCWSTR pszPath, std::u16string* pText, BOOL* pfHasVersion);
  // A stored "MM/DD/YYYY:hh:mm:ss" UTC time as the user's short local date.
  BOOL BFormatLocalTime(LPCWSTR pszStored, std::u16string* pText);

  HWND m_hDlg = nullptr;
  HWND m_hFileList = nullptr;
  HWND m_hStatusList = nullptr;
  HMODULE m_hResourceModule = nullptr;
  WCHAR m_szHelpFile[256] = {};

  BOOL BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VFillDriverFileList();
  void VAddDriverFile(LPCWSTR pszPath);
  void VFillConfigurationStatus();
  void VAddStatusLine(UINT uId, LPCWSTR pszFallback, const std::u16string& date);
  void VShowHelp(HWND hwndControl);
};
