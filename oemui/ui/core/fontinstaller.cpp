// The font installer: a modal dialog in which the user points at a folder
// of soft-font metrics files (PFM, and PCM cartridges of several), moves
// fonts between the candidates and the installed fonts, and on OK the
// printer's font file is written with the fonts that stay and those added.
// Only fonts of the printer's language are offered.
#include "oemui/ui/core/fontinstaller.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/fontfile.h"
#include "oemui/ui/core/oemui.h"
#include "platform/base/codepage.h"

namespace {

// Control ids of the dialog template.
constexpr int kIdFolderLabel = 473, kIdFolder = 457, kIdBrowse = 455, kIdAddLabel = 474, kIdCandidates = 465,
              kIdInstalledLabel = 475, kIdInstalled = 466, kIdAdd = 449, kIdRemove = 459;

// Pairs a control id with its help topic number for VShowHelp; the labels carry -1 instead of a
// topic number, and the count passed along there includes the closing {0, 0} pair.
const int kHelpIds[][2] = {{kIdFolderLabel, -1}, {kIdFolder, 15109},     {kIdBrowse, 15110},       {kIdCandidates, 15111},
                           {kIdInstalled, 15112}, {kIdAdd, 15113},        {kIdRemove, 15114},       {kIdAddLabel, -1},
                           {kIdInstalledLabel, -1}, {0, 0}};

// Takes up to 260 characters, the same limit that WM_INITDIALOG sets on the folder field with
// EM_LIMITTEXT; longer window text would come back cut.
std::u16string Text(HWND h) {
  WCHAR sz[261] = {};
  GetWindowTextW(h, sz, 261);
  return sz;
}

// Compares the spelling of the paths without regard to case and does not resolve them, so
// "C:\Fonts" and "C:\Fonts\" count as two folders.
bool SameFolder(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The number that follows the stop reached walking back from `at` over
// characters of `allowed`.
std::string NumberBefore(const std::string& data, size_t at, const char* allowed) {
  // With data "p12v" and at = 3 the walk passes '2' and '1', stops at 'p' and returns "12". The
  // test for 0 is needed because strchr also finds the terminator of `allowed`, so a zero byte in
  // the data would otherwise count as a match. Without a number the result is empty, which the
  // callers convert to 0.
  size_t start = at;
  while (start > 0 && std::strchr(allowed, data[start - 1]) != nullptr && data[start - 1] != 0) start--;
  return data.substr(start, at - start);
}

// The upper-case letter is searched for when no lower-case one follows `from`, so a lower-case
// letter wins even over an upper-case one that stands before it.
size_t FindEither(const std::string& data, char lower, char upper, size_t from = 0) {
  size_t at = data.find(lower, from);
  return at != std::string::npos ? at : data.find(upper, from);
}

}  // namespace

// Face "Arial" with data "(s1p12v1s3b" gives "Arial 12pt-It-Bd": 12 stands before the "v", 1
// before the second "s" and 3 before the "b". A mark whose letter or value is missing is left out,
// and the order size, italic, weight is fixed. The result is part of the key that BInstallFonts
// matches on, so a change here changes which fonts count as already installed.
std::string FormatFontDisplayName(const std::string& face, const std::string& data) {
  std::string name = face.substr(0, 79);
  // The face was cut to 79 characters, so the limit works out at 80: a face of full length takes
  // just the first character of the first mark, and later marks add nothing.
  auto append = [&](const std::string& mark) { name = (name + mark).substr(0, std::max<size_t>(name.size(), 80)); };
  // point size: the number before the first "v"
  size_t v = FindEither(data, 'v', 'V');
  if (v != std::string::npos) {
    double size = std::strtod(NumberBefore(data, v, "0123456789.").c_str(), nullptr);
    // A zero also stands for a missing or unreadable number, so no " 0pt" is appended.
    if (size != 0) {
      char sz[16];
      // Rounds to the nearest whole point: 8.5 gives " 9pt" and 12.4 gives " 12pt".
      std::snprintf(sz, sizeof sz, " %dpt", (int)(size + 0.5));
      append(sz);
    }
  }
  // italic: style 1 before the second "s"
  size_t s = FindEither(data, 's', 'S');
  if (s != std::string::npos) {
    size_t s2 = FindEither(data, 's', 'S', s + 1);
    // s2 lies after s and so is at least 1, which keeps the index s2 - 1 inside the string.
    if (s2 != std::string::npos && data[s2 - 1] == '1') append("-It");
  }
  // weight: the number before the first "b"
  size_t b = FindEither(data, 'b', 'B');
  if (b != std::string::npos) {
    int weight = std::atoi(NumberBefore(data, b, "0123456789-").c_str());
    // Weights other than -3 and 3 leave the name unmarked, so two fonts that differ just in such a
    // weight get the same name and the second is refused by PAddFontEntry.
    if (weight == -3) append("-Lt");
    if (weight == 3) append("-Bd");
  }
  return name;
}

// ---- the font list

CVFONTENTRY* CCVFontInstaller::PAddFontEntry(CVFONTINSTDATA* pData, const std::u16string& name,
                                             const std::u16string* pFolder, const std::u16string* pFile) {
  // Names stay unique ignoring case, because list items are traced back to their entries by text.
  // The first entry wins: installed fonts are loaded before a folder is scanned, so a candidate of
  // the same name is refused. The returned pointer goes into the vector and may dangle after the
  // next entry is added, so use it at once.
  if (name.empty()) return nullptr;
  for (const CVFONTENTRY& e : pData->fonts)
    if (lstrcmpiW(e.name.c_str(), name.c_str()) == 0) return nullptr;
  CVFONTENTRY entry;
  entry.name = name;
  // Both folder and file are needed for a candidate, since BInstallFonts later reads the metrics
  // again from that path; without them the entry counts as installed.
  if (pFolder != nullptr && pFile != nullptr) {
    entry.folder = *pFolder;
    entry.file = *pFile;
    entry.dwFlags = CV_FONT_CANDIDATE | CV_FONT_FOUND;
  } else {
    entry.dwFlags = CV_FONT_SHOWN_INSTALLED | CV_FONT_INSTALLED;
  }
  pData->fonts.push_back(std::move(entry));
  return &pData->fonts.back();
}

BOOL CCVFontInstaller::BLoadInstalledFonts(CVFONTINSTDATA* pData) {
  HANDLE hPrinter = pData->pFontInst != nullptr ? pData->pFontInst->hPrinter : nullptr;
  std::u16string path;
  std::vector<std::u16string> names;
  int r = cvxui::IReadFontFileNames(hPrinter, &path, &names);
  // Stored before the result is tested, so BInstallFonts later passes on whatever path was
  // reported, even when the names could not be read.
  pData->fontFile = path;
  if (r < 0) return FALSE;
  for (const std::u16string& n : names) PAddFontEntry(pData, n, nullptr, nullptr);
  return TRUE;
}

// Serves both the scan and the installation, which finds a font again by comparing this name with
// the entry's. It must therefore give the same name for the same font each time. Printer languages
// other than the two tested here accept no font.
bool CCVFontInstaller::BParseFontHeader(const cvxui::CVPFMFONT& font, std::u16string* pName) const {
  if (m_iPdl != cvxui::CV_FONT_PDL_PCL5 && m_iPdl != cvxui::CV_FONT_PDL_PCL6) return false;
  if (!cvxui::IsFontForPdl(font, m_iPdl)) return false;
  std::string face = font.face.substr(0, 79);
  // The style marks are for PCL5 fonts whose selection data lacks "#HEIGHT"; the others are listed
  // by their bare face name.
  if (m_iPdl == cvxui::CV_FONT_PDL_PCL5 && font.selection.find("#HEIGHT") == std::string::npos)
    face = FormatFontDisplayName(face, font.selection);
  LPWSTR psz = nullptr;
  if (!CCVCommon::BNarrowToWide(&psz, face.c_str(), CP_ACP) || psz == nullptr) return false;
  *pName = psz;
  // The converted string is a separate allocation that belongs to the caller, so it is copied
  // first and then released.
  LocalFree(psz);
  return !pName->empty();
}

// Returns how many entries were added, which is 0 for a file that cannot be read or parsed and for
// fonts that are unsuitable or already listed. One cartridge can add several entries with the same
// folder and file, told apart by name.
int CCVFontInstaller::IReadFontFile(CVFONTINSTDATA* pData, const std::u16string& folder, const std::u16string& file,
                                    DWORD dwSource) {
  std::vector<BYTE> bytes;
  if (!cvxui::BReadFontMetricsFile(folder + u"\\" + file, &bytes)) return 0;
  int added = 0;
  auto add = [&](const cvxui::CVPFMFONT& font, const std::u16string* pCartridge) {
    std::u16string name;
    if (!BParseFontHeader(font, &name)) return;
    CVFONTENTRY* e = PAddFontEntry(pData, name, &folder, &file);
    if (e == nullptr) return;
    // BInstallFonts picks the parser by this flag when it reads the file a second time.
    e->dwFlags |= dwSource;
    if (pCartridge != nullptr) e->cartridge = *pCartridge;
    added++;
  };
  if (dwSource == CV_FONT_FROM_PCM) {
    std::string title;
    std::vector<cvxui::CVPFMFONT> fonts;
    if (!cvxui::ParsePcm(bytes.data(), bytes.size(), &title, &fonts)) return 0;
    LPWSTR psz = nullptr;
    std::u16string cartridge;
    // A title that cannot be converted leaves the cartridge name empty; the fonts are listed all
    // the same.
    if (CCVCommon::BNarrowToWide(&psz, title.c_str(), CP_ACP) && psz != nullptr) cartridge = psz;
    if (psz != nullptr) LocalFree(psz);
    for (const auto& f : fonts) add(f, &cartridge);
  } else {
    cvxui::CVPFMFONT font;
    if (cvxui::ParsePfm(bytes.data(), bytes.size(), &font)) add(font, nullptr);
  }
  return added;
}

int CCVFontInstaller::IScanFolder(CVFONTINSTDATA* pData) {
  int added = 0;
  // PFM files come first, so a font present both as a PFM and inside a cartridge is listed from
  // the PFM.
  for (auto [ext, source] : {std::pair{u"PFM", CV_FONT_FROM_PFM}, std::pair{u"PCM", CV_FONT_FROM_PCM}}) {
    std::u16string pattern = pData->folder + u"\\*." + ext;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        added += IReadFontFile(pData, pData->folder, fd.cFileName, source);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // The count covers new entries, so the message also appears when the folder's fonts are all
  // listed already.
  if (added == 0) VMessage(1115, MB_ICONINFORMATION, nullptr);
  return added;
}

void CCVFontInstaller::VMessage(UINT uId, UINT uIcon, LPCWSTR pszArgument) {
  // English texts when the string resources lack them
  LPCWSTR pszFallback = uId == 1114   ? u"The folder %s cannot be found."
                        : uId == 1115 ? u"No font for this printer was found in this folder."
                                      : u"The printer's font file could not be written.";
  std::u16string text = cvxui::LoadText(m_Context, uId, pszFallback);
  std::u16string title = cvxui::LoadText(m_Context, 1106, u"DIMM Font Installer");
  if (pszArgument != nullptr) {
    // The argument is put in by plain replacement and not through a format function, so percent
    // signs in a folder name stay as typed.
    size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, pszArgument);
  }
  MessageBoxW(m_hDlg, text.c_str(), title.c_str(), MB_OK | uIcon);
}

// The flags of the entries are the one source of both lists: callers change flags and then
// rebuild. Refilling drops the selection, which is why both buttons are disabled until the next
// LBN_SELCHANGE.
BOOL CCVFontInstaller::BFillFontLists(CVFONTINSTDATA* pData) {
  SendMessageW(m_hCandidates, LB_RESETCONTENT, 0, 0);
  SendMessageW(m_hInstalled, LB_RESETCONTENT, 0, 0);
  for (const CVFONTENTRY& e : pData->fonts) {
    if (e.dwFlags & CV_FONT_SHOWN_CANDIDATE)
      SendMessageW(m_hCandidates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
    if (e.dwFlags & CV_FONT_SHOWN_INSTALLED)
      SendMessageW(m_hInstalled, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  }
  EnableWindow(m_hAdd, FALSE);
  EnableWindow(m_hRemove, FALSE);
  return TRUE;
}

// Entries are sorted out before the scan, so that fonts kept from earlier block duplicates and
// unselected candidates of the old folder do not. Moving from A to B keeps the installed fonts and
// those of A already moved to the installed list, and drops the rest of A.
void CCVFontInstaller::VSetFolder(CVFONTINSTDATA* pData, const std::u16string& folder) {
  pData->folder = folder;
  std::vector<CVFONTENTRY> kept;
  for (CVFONTENTRY& e : pData->fonts) {
    if (e.folder.empty() || SameFolder(e.folder, folder)) {
      kept.push_back(std::move(e));
    } else if (e.dwFlags & (CV_FONT_TO_ADD | CV_FONT_SHOWN_INSTALLED)) {
      // A font from another folder may stay on the installed side but must not be offered as a
      // candidate of the new folder.
      e.dwFlags &= ~CV_FONT_SHOWN_CANDIDATE;
      kept.push_back(std::move(e));
    }
  }
  pData->fonts = std::move(kept);
  SetWindowTextW(m_hFolder, folder.c_str());
  IScanFolder(pData);
  BFillFontLists(pData);
}

// The pointers refer to elements of pData->fonts and hold until that vector grows or shrinks;
// callers may change flags through them but must not add or erase entries meanwhile.
std::vector<CVFONTENTRY*> CCVFontInstaller::SelectedEntries(CVFONTINSTDATA* pData, HWND hList) {
  std::vector<CVFONTENTRY*> out;
  LRESULT c = SendMessageW(hList, LB_GETSELCOUNT, 0, 0);
  // Covers an empty selection as well as LB_ERR, which is negative and would make a huge vector
  // size.
  if (c <= 0) return out;
  std::vector<int> items((size_t)c);
  // The count is replaced by the number of items really copied; an LB_ERR here makes the loop run
  // zero times.
  c = SendMessageW(hList, LB_GETSELITEMS, (WPARAM)c, reinterpret_cast<LPARAM>(items.data()));
  for (LRESULT i = 0; i < c; i++) {
    const std::u16string text = ListEntryText(hList, items[(size_t)i]);
    for (CVFONTENTRY& e : pData->fonts)
      if (e.name == text) {
        out.push_back(&e);
        break;
      }
  }
  return out;
}

void CCVFontInstaller::VMoveToAdd(CVFONTINSTDATA* pData) {
  for (CVFONTENTRY* e : SelectedEntries(pData, m_hCandidates)) {
    // An installed font that was removed in this session just loses its removal mark, since it is
    // still in the font file and has no metrics file to read. Its flags go from 0x010A0000 back to
    // 0x02080000, as when it was loaded. Any other candidate is marked for adding: 0x01040001
    // becomes 0x02050001.
    if ((e->dwFlags & CV_FONT_INSTALLED) && (e->dwFlags & CV_FONT_TO_REMOVE))
      e->dwFlags &= ~CV_FONT_TO_REMOVE;
    else
      e->dwFlags |= CV_FONT_TO_ADD;
    e->dwFlags = (e->dwFlags & ~CV_FONT_SHOWN_CANDIDATE) | CV_FONT_SHOWN_INSTALLED;
  }
  BFillFontLists(pData);
  SetFocus(m_hCandidates);
}

void CCVFontInstaller::VRemoveSelected(CVFONTINSTDATA* pData) {
  // Entries are dropped by name after the loop, because erasing inside it would shift the elements
  // that the remaining pointers refer to.
  std::vector<std::u16string> drop;
  for (CVFONTENTRY* e : SelectedEntries(pData, m_hInstalled)) {
    e->dwFlags &= ~CV_FONT_SHOWN_INSTALLED;
    if (e->dwFlags & CV_FONT_INSTALLED) {
      // The font moves to the candidates so that the user can take it back; the font file itself
      // changes when BInstallFonts runs.
      e->dwFlags |= CV_FONT_TO_REMOVE | CV_FONT_SHOWN_CANDIDATE;
    } else {
      e->dwFlags &= ~CV_FONT_TO_ADD;
      if (e->folder != pData->folder)
        drop.push_back(e->name);  // its folder is no longer shown
      else
        e->dwFlags |= CV_FONT_SHOWN_CANDIDATE;
    }
  }
  for (const std::u16string& name : drop)
    for (auto it = pData->fonts.begin(); it != pData->fonts.end(); ++it)
      if (it->name == name) {
        pData->fonts.erase(it);
        break;
      }
  BFillFontLists(pData);
  SetFocus(m_hInstalled);
}

// Turns the flags into the two lists IWriteFontFile takes: names to keep and fonts to add.
// Candidates that were not moved carry neither mark and are passed over.
BOOL CCVFontInstaller::BInstallFonts(CVFONTINSTDATA* pData) {
  HANDLE hPrinter = pData->pFontInst != nullptr ? pData->pFontInst->hPrinter : nullptr;
  std::vector<std::u16string> keep;
  std::vector<const CVFONTENTRY*> add;
  int cRemoved = 0;
  for (const CVFONTENTRY& e : pData->fonts) {
    if (e.dwFlags & CV_FONT_TO_ADD)
      add.push_back(&e);
    else if ((e.dwFlags & CV_FONT_INSTALLED) && (e.dwFlags & CV_FONT_SHOWN_INSTALLED))
      keep.push_back(e.name);
    else if ((e.dwFlags & CV_FONT_INSTALLED) && (e.dwFlags & CV_FONT_TO_REMOVE))
      cRemoved++;
  }
  // Without a change the font file is not rewritten, which also covers a font that was removed and
  // put back.
  if (add.empty() && cRemoved == 0) return TRUE;
  // the metrics of each font to add, read again from its file
  std::vector<cvxui::CVINSTALLFONT> fonts;
  // An entry holds just the path and name, so the metrics are built now. A file that has since
  // become unreadable is skipped and the other fonts go ahead.
  for (const CVFONTENTRY* e : add) {
    std::vector<BYTE> bytes;
    if (!cvxui::BReadFontMetricsFile(e->folder + u"\\" + e->file, &bytes)) continue;
    std::vector<cvxui::CVPFMFONT> candidates;
    std::string title;
    if (e->dwFlags & CV_FONT_FROM_PCM) {
      cvxui::ParsePcm(bytes.data(), bytes.size(), &title, &candidates);
    } else {
      candidates.emplace_back();
      if (!cvxui::ParsePfm(bytes.data(), bytes.size(), &candidates.back())) candidates.clear();
    }
    for (const auto& f : candidates) {
      std::u16string name;
      // A cartridge yields several fonts, and the one whose name equals the entry's is taken; the
      // comparison relies on BParseFontHeader naming it as it did during the scan.
      if (!BParseFontHeader(f, &name) || name != e->name) continue;
      std::vector<BYTE> metrics = cvxui::BuildFontMetrics(f, name, m_iPdl);
      // Empty metrics mean the font has no driver information and cannot be installed.
      if (!metrics.empty()) fonts.push_back({name, std::move(metrics)});
      break;
    }
  }
  // Works on a copy, so the stored path changes after a successful write and not before.
  std::u16string path = pData->fontFile;
  if (cvxui::IWriteFontFile(hPrinter, keep, fonts, &path) < 0) {
    VMessage(3149, MB_ICONERROR, nullptr);
    return FALSE;
  }
  pData->fontFile = path;
  return TRUE;
}

// Must run before the texts are set or the lists filled, as those steps use the handles stored
// here.
void CCVFontInstaller::VBindControls(HWND hDlg) {
  m_hDlg = hDlg;
  m_hFolder = GetDlgItem(hDlg, kIdFolder);
  m_hBrowse = GetDlgItem(hDlg, kIdBrowse);
  m_hCandidates = GetDlgItem(hDlg, kIdCandidates);
  m_hInstalled = GetDlgItem(hDlg, kIdInstalled);
  m_hAdd = GetDlgItem(hDlg, kIdAdd);
  m_hRemove = GetDlgItem(hDlg, kIdRemove);
  m_hOk = GetDlgItem(hDlg, IDOK);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
  m_hLabels[0] = GetDlgItem(hDlg, kIdFolderLabel);
  m_hLabels[1] = GetDlgItem(hDlg, kIdAddLabel);
  m_hLabels[2] = GetDlgItem(hDlg, kIdInstalledLabel);
}

void CCVFontInstaller::VSetDialogTexts() {
  auto set = [&](HWND h, UINT id, LPCWSTR pszFallback) {
    // A control the template lacks has a null handle and is passed over.
    if (h != nullptr) SetWindowTextW(h, cvxui::LoadText(m_Context, id, pszFallback).c_str());
  };
  set(m_hDlg, 1106, u"DIMM Font Installer");
  set(m_hLabels[0], 1108, u"Printer Font File &Location:");
  set(m_hBrowse, 1113, u"&Browse...");
  set(m_hLabels[1], 1109, u"Font(s) to be Added:");
  set(m_hLabels[2], 1110, u"Installed Font(s):");
  set(m_hAdd, 1111, u"&Add >>");
  set(m_hRemove, 1112, u"<< &Remove");
  set(m_hOk, 849, u"OK");
  set(m_hCancel, 850, u"Cancel");
}

void CCVFontInstaller::VBrowseFolder(CVFONTINSTDATA* pData) {
  std::u16string prompt = cvxui::LoadText(m_Context, 1116, u"Choose a Folder:");
  BROWSEINFOW bi{};
  bi.hwndOwner = m_hDlg;
  // The structure keeps a pointer into `prompt`, which therefore has to live until the browse call
  // returns.
  bi.lpszTitle = prompt.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
  if (pidl == nullptr) return;
  WCHAR szPath[MAX_PATH] = {};
  BOOL fPath = SHGetPathFromIDListW(pidl, szPath);
  // The shell allocated the item list and the caller must release it, whether or not it could be
  // turned into a path.
  CoTaskMemFree(pidl);
  if (fPath) VSetFolder(pData, szPath);
}

// A folder that does not exist leaves the entries as they were; the field goes back to the last
// accepted folder, or keeps the typed text when there is none yet.
void CCVFontInstaller::VTypedFolder(CVFONTINSTDATA* pData) {
  std::u16string typed = Text(m_hFolder);
  if (!typed.empty() && CCVUIBase::BDirectoryExists(typed.c_str())) {
    VSetFolder(pData, typed);
    return;
  }
  VMessage(1114, MB_ICONERROR, typed.c_str());
  if (!pData->folder.empty()) SetWindowTextW(m_hFolder, pData->folder.c_str());
}

void CCVFontInstaller::VShowHelp(HWND hControl) {
  if (hControl == nullptr) return;
  WCHAR szTopic[260] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, kHelpIds, (int)(sizeof kHelpIds / sizeof kHelpIds[0]), szTopic, 260))
    return;
  LPWSTR pszHelp = nullptr;
  HANDLE hPrinter = m_pData != nullptr && m_pData->pFontInst != nullptr ? m_pData->pFontInst->hPrinter : nullptr;
  if (CCVCommon::BGetLocalizedHelpFile(hPrinter, &pszHelp) && pszHelp != nullptr) {
    // Joins help file and topic in the HTML Help form "file::/topic".
    std::u16string target = std::u16string(pszHelp) + u"::/" + szTopic;
    HtmlHelpW(m_hDlg, target.c_str(), HH_DISPLAY_TOPIC, 0);
  }
  if (pszHelp != nullptr) LocalFree(pszHelp);
}

INT_PTR CALLBACK CCVFontInstaller::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The user data is zero until WM_INITDIALOG has stored the pointer, so messages that arrive
  // earlier either leave at the message filter or meet the null test below.
  auto* pData = reinterpret_cast<CVFONTINSTDATA*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (uMsg == WM_INITDIALOG) {
    pData = reinterpret_cast<CVFONTINSTDATA*>(lParam);
    if (pData == nullptr || pData->pInstaller == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    CCVFontInstaller* self = pData->pInstaller;
    self->m_pData = pData;
    self->VBindControls(hDlg);
    self->VSetDialogTexts();
    // Starts from an empty list, since entries left from an earlier run would block equal names
    // while loading.
    pData->fonts.clear();
    pData->folder.clear();
    SendMessageW(self->m_hFolder, EM_LIMITTEXT, 260, 0);
    if (self->BLoadInstalledFonts(pData)) self->BFillFontLists(pData);
    HANDLE hPrinter = pData->pFontInst != nullptr ? pData->pFontInst->hPrinter : nullptr;
    // For a printer that is not local, Add and Remove do nothing. No entry can then be marked for
    // adding or removal, so OK finds no change and writes nothing; browsing still works.
    pData->fReadOnly = !CCVCommon::BIsLocalPrinter(hPrinter);
    EnableWindow(self->m_hAdd, FALSE);
    EnableWindow(self->m_hRemove, FALSE);
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pData));
    return TRUE;
  }
  if (uMsg != WM_COMMAND && uMsg != WM_HELP && uMsg != WM_CONTEXTMENU) return FALSE;
  if (pData == nullptr || pData->pInstaller == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVFontInstaller* self = pData->pInstaller;
  if (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU) {
    self->VShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam));
    return TRUE;
  }
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kIdBrowse:
      self->VBrowseFolder(pData);
      return TRUE;
    case kIdAdd:
      if (!pData->fReadOnly) self->VMoveToAdd(pData);
      return TRUE;
    case kIdRemove:
      if (!pData->fReadOnly) self->VRemoveSelected(pData);
      return TRUE;
    case kIdCandidates:
    case kIdInstalled:
      // Each list governs its own button: a selection among the candidates enables Add, one among
      // the installed fonts enables Remove.
      if (code == LBN_SELCHANGE) {
        HWND hList = id == kIdCandidates ? self->m_hCandidates : self->m_hInstalled;
        bool any = SendMessageW(hList, LB_GETSELCOUNT, 0, 0) > 0;
        EnableWindow(id == kIdCandidates ? self->m_hAdd : self->m_hRemove, any && !pData->fReadOnly);
      }
      return TRUE;
    case IDOK:
      // Enter in the folder field arrives as IDOK, because OK is what the dialog manager sends for
      // that key. With the focus still in the field it means "open this folder", and the dialog
      // stays open.
      if (GetFocus() == self->m_hFolder) {
        self->VTypedFolder(pData);
        return TRUE;
      }
      self->BInstallFonts(pData);
      pData->fonts.clear();
      EndDialog(hDlg, IDOK);
      return TRUE;
    case IDCANCEL:
      pData->fonts.clear();
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- the plug-in's entries

namespace {
// Without driver parameters the option counts as off, and both entries below then answer
// E_NOTIMPL.
bool FontInstallerOn(CCVUIContext& ctx) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  return p != nullptr && cvxui::SameText(cvxui::CurrentOption(p, u"CVFontInstaller"), u"TRUE");
}
}  // namespace

STDMETHODIMP CCVOemUI::FontInstallerDlgProc(HWND hWnd, UINT, WPARAM, LPARAM lParam) {
  VMarkPluginActivity();
  if (!FontInstallerOn(m_UIContext)) return E_NOTIMPL;
  auto* pFontInst = reinterpret_cast<OEMFONTINSTPARAM*>(lParam);
  // The installer and its data can live on the stack because the dialog is modal: DialogBoxParamW
  // returns after the window is gone.
  CCVFontInstaller installer(m_UIContext);
  CVFONTINSTDATA data;
  data.pFontInst = pFontInst;
  data.pInstaller = &installer;
  // With other flags than FG_CANCHANGE, or without a parent window, no dialog is shown and the
  // call still succeeds.
  if (hWnd != nullptr && pFontInst != nullptr && pFontInst->dwFlags == FG_CANCHANGE) {
    HANDLE hActCtx = HGetSheetActCtx(CV_SHEET_DEVICE);
    ULONG_PTR cookie = 0;
    // The context has to be active while the dialog creates its controls, and it is popped
    // afterwards just when the activation succeeded, since the cookie is valid in that case alone.
    BOOL fActivated = hActCtx != nullptr && ActivateActCtx(hActCtx, &cookie);
    // The right-to-left template must carry the same control ids as the other, as VBindControls
    // looks them up the same way for both.
    WORD wTemplate = m_UIContext.m_fRightToLeft ? 167 : 141;
    DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(wTemplate), hWnd,
                    CCVFontInstaller::IDlgProc, reinterpret_cast<LPARAM>(&data));
    if (fActivated) DeactivateActCtx(0, cookie);
  }
  return S_OK;
}

STDMETHODIMP CCVOemUI::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) {
  VMarkPluginActivity();
  // No work is done here: the font file is written when the user confirms the dialog.
  return FontInstallerOn(m_UIContext) ? S_OK : E_NOTIMPL;
}

CCVFontInstaller::CCVFontInstaller(CCVUIContext& owner) {
  // the dialog shares the plug-in's strings and printer language
  m_Context.m_hStringModule = owner.m_hStringModule;
  // Any other printer language becomes 0, for which BParseFontHeader refuses each font, so a scan
  // offers no candidates.
  m_iPdl = owner.m_dwPDLType == CV_PDL_PCL6 ? cvxui::CV_FONT_PDL_PCL6
           : owner.m_dwPDLType == CV_PDL_PCL5 ? cvxui::CV_FONT_PDL_PCL5
                                              : 0;
}

// The string module is borrowed from the owner. This body runs before m_Context is destroyed, so
// the handle is cleared first and the member's destruction cannot touch the owner's module.
CCVFontInstaller::~CCVFontInstaller() { m_Context.m_hStringModule = nullptr; }
