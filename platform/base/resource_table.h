// Writing a module's resources as C++ tables.
//
// A table source registers one or more functions that add resources to the
// module's set; the resource compiler (CMake: cvx_add_resources or
// cvx_add_resource_module, cmake/cvx.cmake) runs them at build time and
// writes the result into the module's ".cvxrsrc" section:
//
//   #include "platform/base/resource_table.h"
//   using namespace cvx::rc;
//
//   CVX_RESOURCE_TABLE(PaperQualityPage, rc) {
//     rc.Strings(0x0409, {
//         {832, u"Paper/Quality"},
//         {5157, u"Factory defaults"},
//     });
//     DialogTemplate dlg = Dialog(117, 0, 0, 252, 218, DS_SETFONT | WS_CHILD | WS_CAPTION);
//     dlg.items = {
//         PushButton(677, 76, 275, 107, 14),
//         AutoCheckBox(1012, 7, 20, 120, 10),
//         ComboBox(1013, 7, 34, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
//     };
//     rc.Dialog(117, LANG_NEUTRAL, dlg);
//     rc.DataFile(275, 397, LANG_NEUTRAL, "streams/auto_off_false.bin");
//   }
//
// Files named by *File calls are relative to the folder of the CMakeLists.txt
// that builds the module; the build reruns when they change. Mistakes (a
// string id given twice in a language, a resource given twice, a file that
// can't be read or isn't what it should be) stop the build with a message.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/resource.h"
#include "platform/base/resource_styles.h"
#include "platform/base/resource_templates.h"
#include "platform/base/version.h"
#include "platform/base/wintypes.h"

namespace cvx::rc {

using cvx::base::DialogItem;
using cvx::base::DialogTemplate;
using cvx::base::MenuItem;
using cvx::base::MenuTemplate;

// A resource type or name: an id (1..65535), including MAKEINTRESOURCEW
// values such as RT_RCDATA, or a string.
class ResId {
 public:
  ResId(int id);                      // NOLINT: implicit by design
  ResId(const char16_t* nameOrId);    // NOLINT
  ResId(const std::u16string& name);  // NOLINT
  bool IsId() const { return !named_; }
  WORD Id() const { return id_; }
  const std::u16string& Name() const { return name_; }
  std::string Describe() const;

 private:
  bool named_ = false;
  WORD id_ = 0;
  std::u16string name_;
};

struct StringItem {
  UINT id;
  std::u16string text;
};

// One StringFileInfo table: language, code page and the items in order.
struct VersionStrings {
  WORD language = 0x0409;
  WORD codePage = 1252;
  std::vector<std::pair<std::u16string, std::u16string>> items;
};

struct VersionInfo {
  WORD fileVersion[4] = {0, 0, 0, 0};     // major, minor, build, revision
  WORD productVersion[4] = {0, 0, 0, 0};
  DWORD fileFlagsMask = VS_FFI_FILEFLAGSMASK;
  DWORD fileFlags = 0;
  DWORD fileOS = VOS_NT_WINDOWS32;
  DWORD fileType = VFT_DLL;
  DWORD fileSubtype = VFT2_UNKNOWN;
  DWORD fileDateMS = 0;
  DWORD fileDateLS = 0;
  std::vector<VersionStrings> strings;
  // VarFileInfo\Translation as (language, code page); empty: one pair per
  // string table, in order.
  std::vector<std::pair<WORD, WORD>> translations;
};

// The version resource's bytes (VS_VERSIONINFO layout, see version.h).
bool BuildVersionResource(const VersionInfo& info, std::vector<BYTE>* out, std::string* error);

// One RT_STRING block: 16 counted strings, entries missing from `texts`
// (size <= 16) are empty.
std::vector<BYTE> BuildStringBlock(const std::vector<std::u16string>& texts);

// ---- pictures

// A 24-bit bottom-up DIB of width x height from pixels given row by row from
// the top (COLORREF 0x00BBGGRR).
std::vector<BYTE> MakeDib24(int width, int height, const std::vector<COLORREF>& pixelsTopDown);
// The same from pixels written as 0xRRGGBB.
std::vector<BYTE> MakeDib24FromRgb(int width, int height, const std::vector<uint32_t>& rgbTopDown);
// A 32-bit icon image (colour rows and an all-opaque mask) from pixels given
// row by row from the top (0xAARRGGBB).
std::vector<BYTE> MakeIconImage32(int width, int height, const std::vector<DWORD>& argbTopDown);

// ---- dialog templates (styles as the resource-script statements give them;
// WS_CHILD | WS_VISIBLE are always added to controls)

DialogTemplate Dialog(SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style, DWORD exStyle = 0,
                      const std::u16string& typeface = u"MS Shell Dlg", WORD pointSize = 8);
DialogItem Control(const std::u16string& className, DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                   DWORD style, DWORD exStyle = 0);
DialogItem PushButton(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem DefPushButton(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem CheckBox(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem AutoCheckBox(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem RadioButton(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem AutoRadioButton(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem GroupBox(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem LText(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem CText(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem RText(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem EditText(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem ComboBox(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem ListBox(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
DialogItem ScrollBar(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style = 0, DWORD exStyle = 0);
// A static showing icon or bitmap resource `image` (SS_ICON / SS_BITMAP).
DialogItem IconStatic(DWORD id, WORD image, SHORT x, SHORT y, SHORT cx = 0, SHORT cy = 0, DWORD style = 0);
DialogItem BitmapStatic(DWORD id, WORD image, SHORT x, SHORT y, SHORT cx = 0, SHORT cy = 0, DWORD style = 0);
// A control that starts hidden: the item without WS_VISIBLE.
DialogItem Hidden(DialogItem item);

// ---- the module's resource set

class ResourceSet {
 public:
  // `baseDir`: the folder that *File paths are relative to.
  explicit ResourceSet(std::string baseDir = ".");

  // Strings by id, per language: they land in RT_STRING block id / 16 + 1.
  void Strings(LANGID language, std::initializer_list<StringItem> items);
  void Strings(LANGID language, const std::vector<StringItem>& items);
  void Dialog(ResId id, LANGID language, const DialogTemplate& dlg);
  void Menu(ResId id, LANGID language, const MenuTemplate& menu);
  // RT_BITMAP from a packed DIB, or from a .bmp file (the file header is
  // dropped, as the resource form has none).
  void Bitmap(ResId id, LANGID language, std::vector<BYTE> dib);
  void BitmapFile(ResId id, LANGID language, const std::string& path);
  // RT_GROUP_ICON `id` and one RT_ICON per image (ids chosen by the
  // compiler), from icon images (MakeIconImage32, or DIBs whose height counts
  // colour and mask rows, or PNGs), or from a .ico file.
  void Icon(ResId id, LANGID language, const std::vector<std::vector<BYTE>>& images);
  void IconFile(ResId id, LANGID language, const std::string& path);
  // Any type (RT_RCDATA, 275, u"IDF_ALIGN" ...), bytes as given.
  void Data(ResId type, ResId name, LANGID language, std::vector<BYTE> bytes);
  void DataFile(ResId type, ResId name, LANGID language, const std::string& path);
  // RT_VERSION id 1.
  void Version(const VersionInfo& info, LANGID language = 0x0409);

  // Mistakes noticed so far; Build fails while there are any.
  const std::vector<std::string>& Errors() const { return errors_; }
  // Files read by *File calls (for the build's dependency list).
  const std::vector<std::string>& InputFiles() const { return inputs_; }
  // The section contents (platform/base/resource_format.h).
  bool Build(std::vector<BYTE>* blob, std::string* error) const;

 private:
  struct Item {
    ResId type;
    ResId name;
    LANGID language;
    std::vector<BYTE> data;
  };
  struct IconGroup {
    ResId name;
    LANGID language;
    std::vector<std::vector<BYTE>> images;
  };
  bool ReadFile(const std::string& path, std::vector<BYTE>* out);
  void Add(ResId type, ResId name, LANGID language, std::vector<BYTE> data);

  std::string baseDir_;
  std::map<LANGID, std::map<UINT, std::u16string>> strings_;
  std::vector<Item> items_;
  std::vector<IconGroup> icons_;
  std::vector<std::string> errors_;
  std::vector<std::string> inputs_;
};

// ---- registration of table functions (CVX_RESOURCE_TABLE)

using TableFunction = void (*)(ResourceSet&);
std::vector<TableFunction>& RegisteredTables();
struct TableRegistration {
  explicit TableRegistration(TableFunction f) { RegisteredTables().push_back(f); }
};

// Runs every registered table function on one set and builds the blob.
bool BuildRegisteredTables(const std::string& baseDir, std::vector<BYTE>* blob, std::vector<std::string>* inputs,
                           std::string* error);

}  // namespace cvx::rc

#define CVX_RESOURCE_TABLE(name, set)                                    \
  static void name(::cvx::rc::ResourceSet& set);                         \
  static const ::cvx::rc::TableRegistration name##_registration(&name); \
  static void name(::cvx::rc::ResourceSet& set)
