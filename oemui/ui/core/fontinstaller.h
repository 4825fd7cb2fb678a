// The font installer dialog of the plug-in (see fontinstaller.cpp).
#pragma once

#include <string>
#include <vector>

#include "oemui/ui/core/fontfile.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

// Flags of a font known to the dialog.
inline constexpr DWORD CV_FONT_FROM_PFM = 0x1;
inline constexpr DWORD CV_FONT_FROM_PCM = 0x2;
inline constexpr DWORD CV_FONT_TO_ADD = 0x00010000;
inline constexpr DWORD CV_FONT_TO_REMOVE = 0x00020000;
inline constexpr DWORD CV_FONT_FOUND = 0x00040000;       // a candidate found in a folder
inline constexpr DWORD CV_FONT_INSTALLED = 0x00080000;   // read from the font file
inline constexpr DWORD CV_FONT_SHOWN_CANDIDATE = 0x01000000;
inline constexpr DWORD CV_FONT_SHOWN_INSTALLED = 0x02000000;
inline constexpr DWORD CV_FONT_CANDIDATE = CV_FONT_SHOWN_CANDIDATE;

struct CVFONTENTRY {
  std::u16string folder;     // empty for installed fonts
  std::u16string file;       // empty for installed fonts
  std::u16string name;       // the key of the lists and of the font file
  std::u16string cartridge;  // the title of the PCM file it came from
  DWORD dwFlags = 0;
};

class CCVFontInstaller;

// What the dialog works on, kept as the window's user data.
struct CVFONTINSTDATA {
  OEMFONTINSTPARAM* pFontInst = nullptr;
  CCVFontInstaller* pInstaller = nullptr;
  std::u16string fontFile;  // the printer's font file, when it has one
  std::u16string folder;    // the folder shown
  std::vector<CVFONTENTRY> fonts;
  BOOL fReadOnly = FALSE;
};

// The face name with the style marks of a PCL5 selection string: the
// point size before "v" (" 12pt"), "-It" for style 1 before the second
// "s" and "-Lt" / "-Bd" for weight -3 / 3 before "b".
std::string FormatFontDisplayName(const std::string& face, const std::string& data);

class CCVFontInstaller {
 public:
  explicit CCVFontInstaller(CCVUIContext& owner);
  ~CCVFontInstaller();
  CCVFontInstaller(const CCVFontInstaller&) = delete;
  CCVFontInstaller& operator=(const CCVFontInstaller&) = delete;

  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // Refused (null) for a name already listed (ignoring case); with folder
  // and file a candidate, without an installed font.
  CVFONTENTRY* PAddFontEntry(CVFONTINSTDATA* pData, const std::u16string& name, const std::u16string* pFolder,
                             const std::u16string* pFile);
  BOOL BLoadInstalledFonts(CVFONTINSTDATA* pData);
  // The font's listed name when it suits the printer's language.
  bool BParseFontHeader(const cvxui::CVPFMFONT& font, std::u16string* pName) const;
  int IReadFontFile(CVFONTINSTDATA* pData, const std::u16string& folder, const std::u16string& file, DWORD dwSource);
  int IScanFolder(CVFONTINSTDATA* pData);
  BOOL BFillFontLists(CVFONTINSTDATA* pData);
  void VSetFolder(CVFONTINSTDATA* pData, const std::u16string& folder);
  void VMoveToAdd(CVFONTINSTDATA* pData);
  void VRemoveSelected(CVFONTINSTDATA* pData);
  BOOL BInstallFonts(CVFONTINSTDATA* pData);
  int IPdl() const { return m_iPdl; }

 private:
  void VBindControls(HWND hDlg);
  void VSetDialogTexts();
  void VBrowseFolder(CVFONTINSTDATA* pData);
  void VTypedFolder(CVFONTINSTDATA* pData);
  void VShowHelp(HWND hControl);
  void VMessage(UINT uId, UINT uIcon, LPCWSTR pszArgument);
  std::vector<CVFONTENTRY*> SelectedEntries(CVFONTINSTDATA* pData, HWND hList);

  CCVUIContext m_Context;
  int m_iPdl = 0;
  CVFONTINSTDATA* m_pData = nullptr;
  HWND m_hDlg = nullptr, m_hFolder = nullptr, m_hBrowse = nullptr, m_hCandidates = nullptr, m_hInstalled = nullptr,
       m_hAdd = nullptr, m_hRemove = nullptr, m_hOk = nullptr, m_hCancel = nullptr;
  HWND m_hLabels[3] = {};
};
