// The resource compiler's side: C++ tables into the section layout of
// resource_format.h. Self-contained (no other platform code), so that the
// compiler program builds it without the platform library.
#include "platform/base/resource_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/base/bytes.h"
#include "platform/base/resource_format.h"

namespace cvx::rc {
namespace {

using cvx::rsrc::RsrcKey;

using base::AppendLe16;
using base::AppendLe32;
using base::LoadLe16;
using base::LoadLe32;

// The units go out low byte first, then a zero unit ends the text; "AB" becomes 6 bytes. Nothing
// is aligned here, so the caller does that.
void PutSz(std::vector<BYTE>& out, const std::u16string& s) {
  for (char16_t c : s) AppendLe16(out, c);
  AppendLe16(out, 0);
}
// Alignment counts from the start of the vector, so the buffer must begin where the block or blob
// itself begins. `n` must not be 0.
void Align(std::vector<BYTE>& out, size_t n) {
  while (out.size() % n) out.push_back(0);
}
// Overwrites two bytes that are already there, low byte first; `at + 1` must lie inside the
// vector, which does not grow here.
void Patch16(std::vector<BYTE>& out, size_t at, WORD v) {
  out[at] = BYTE(v);
  out[at + 1] = BYTE(v >> 8);
}
void Patch32(std::vector<BYTE>& out, size_t at, DWORD v) {
  Patch16(out, at, WORD(v));
  Patch16(out, at + 2, WORD(v >> 16));
}

// For messages only: each unit outside ASCII turns into one '?', so a surrogate pair shows as two.
std::string Narrow(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 0x80 ? char(c) : '?');
  return r;
}

// The key holds a view of the name, not a copy, so it must not be used after the ResId is gone.
RsrcKey KeyOf(const ResId& id) {
  RsrcKey k;
  k.named = !id.IsId();
  k.id = id.Id();
  k.name = id.Name();
  return k;
}

// Version blocks: {wLength, wValueLength, wType, key, pad, value, pad, children}.
class VersionWriter {
 public:
  // Keeps a reference to the caller's vector and appends to it. Blocks nest by call order: Open
  // the parent, Open and Close its children, then Close the parent.
  explicit VersionWriter(std::vector<BYTE>* out) : out_(*out) {}
  // Opens a block and writes its value; returns the block's start.
  size_t Open(const std::u16string& key, WORD valueLength, WORD type, const std::vector<BYTE>& value) {
    // The padding comes before the block's start, so it counts in the enclosing block's length but
    // not in that of the sibling just closed.
    Align(out_, 4);
    size_t start = out_.size();
    // Placeholder for wLength; the length is known only once the children are written, and Close
    // fills it in.
    AppendLe16(out_, 0);
    // The unit of this length is the caller's business: bytes for binary values (type 0),
    // characters with the terminator for text (type 1).
    AppendLe16(out_, valueLength);
    AppendLe16(out_, type);
    PutSz(out_, key);
    Align(out_, 4);
    out_.insert(out_.end(), value.begin(), value.end());
    return start;
  }
  // Call it when the value and all children are written, as the length runs from `start` to the
  // current end. A "Translation" block with one pair has 6 bytes of lengths and type, 24 of key, 2
  // of padding and 4 of value: 36.
  bool Close(size_t start, std::string* error) {
    size_t length = out_.size() - start;
    // wLength is a WORD, so a larger block would be stored with a wrapped length and its reader
    // would lose the blocks that follow.
    if (length > 0xFFFF) {
      if (error) *error = "the version information is larger than 65535 bytes";
      return false;
    }
    Patch16(out_, start, WORD(length));
    return true;
  }

 private:
  std::vector<BYTE>& out_;
};

// Names a string table by its language and code page: 0x0409 and 1200 (0x04B0) give "040904B0".
std::u16string Hex8(WORD language, WORD codePage) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X%04X", language, codePage);
  std::u16string s;
  for (const char* p = buf; *p; ++p) s.push_back(char16_t(*p));
  return s;
}


// The styles are only ORed together, so a caller can add to `base` but not take away from it;
// Hidden exists to clear WS_VISIBLE afterwards.
DialogItem MakeItem(const std::u16string& cls, DWORD base, DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                    DWORD style, DWORD exStyle) {
  DialogItem item;
  item.id = id;
  item.className = cls;
  item.style = WS_CHILD | WS_VISIBLE | base | style;
  item.exStyle = exStyle;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

}  // namespace

// ---- ResId

ResId::ResId(int id) : id_(WORD(id)) {
  // The cast alone would turn 65537 into the valid id 1; 0 marks the value as bad instead.
  if (id < 0 || id > 0xFFFF) id_ = 0;  // refused when added
}

// A pointer value that fits in 16 bits is the id itself, as MAKEINTRESOURCEW makes it, and must
// not be dereferenced. A null pointer therefore becomes id 0. Real text goes through the string
// constructor, so "#123" works here too.
ResId::ResId(const char16_t* nameOrId) {
  if (IS_INTRESOURCE(nameOrId)) {
    id_ = WORD(reinterpret_cast<ULONG_PTR>(nameOrId));
    return;
  }
  *this = ResId(std::u16string(nameOrId));
}

// "#123" becomes the id 123. A lone "#" or text with another character after the digits, such as
// "#12a", stays a name.
ResId::ResId(const std::u16string& name) {
  if (name.size() > 1 && name[0] == u'#') {
    unsigned long v = 0;
    bool digits = true;
    for (size_t i = 1; i < name.size(); ++i) {
      // Testing `v` before each further digit keeps it below 655360, so a long run of digits
      // cannot overflow it.
      if (name[i] < u'0' || name[i] > u'9' || v > 0xFFFF) {
        digits = false;
        break;
      }
      v = v * 10 + (name[i] - u'0');
    }
    if (digits) {
      id_ = v <= 0xFFFF ? WORD(v) : 0;
      return;
    }
  }
  named_ = true;
  name_ = name;
}

std::string ResId::Describe() const { return named_ ? "\"" + Narrow(name_) + "\"" : std::to_string(id_); }

// ---- building blocks

std::vector<BYTE> BuildStringBlock(const std::vector<std::u16string>& texts) {
  std::vector<BYTE> out;
  // A block has 16 strings whatever was given, because a string is found by its position: missing
  // ones are written as a zero length, and an empty block takes 32 bytes. Texts past the sixteenth
  // are ignored.
  for (size_t i = 0; i < 16; ++i) {
    const std::u16string empty;
    const std::u16string& s = i < texts.size() ? texts[i] : empty;
    // Counted, not terminated. The cast loses nothing for texts from ResourceSet::Strings, which
    // refuses more than 65535 characters.
    AppendLe16(out, WORD(s.size()));
    for (char16_t c : s) AppendLe16(out, c);
  }
  return out;
}

// Writes a tree of blocks: the root with the fixed version data, StringFileInfo with one table per
// language and code page, and VarFileInfo with the translation pairs. `out` is cleared first
// because the blocks align to its start; after a failure it holds an unfinished tree.
bool BuildVersionResource(const VersionInfo& info, std::vector<BYTE>* out, std::string* error) {
  out->clear();
  VS_FIXEDFILEINFO f{};
  f.dwSignature = VS_FFI_SIGNATURE;
  f.dwStrucVersion = VS_FFI_STRUCVERSION;
  f.dwFileVersionMS = (DWORD(info.fileVersion[0]) << 16) | info.fileVersion[1];
  f.dwFileVersionLS = (DWORD(info.fileVersion[2]) << 16) | info.fileVersion[3];
  f.dwProductVersionMS = (DWORD(info.productVersion[0]) << 16) | info.productVersion[1];
  f.dwProductVersionLS = (DWORD(info.productVersion[2]) << 16) | info.productVersion[3];
  f.dwFileFlagsMask = info.fileFlagsMask;
  f.dwFileFlags = info.fileFlags;
  f.dwFileOS = info.fileOS;
  f.dwFileType = info.fileType;
  f.dwFileSubtype = info.fileSubtype;
  f.dwFileDateMS = info.fileDateMS;
  f.dwFileDateLS = info.fileDateLS;
  std::vector<BYTE> fixed;
  // Written field by field, so the bytes are little-endian on any host; 13 fields make 52 bytes.
  for (DWORD v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
                  f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS, f.dwFileType,
                  f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
    AppendLe32(fixed, v);

  VersionWriter w(out);
  // The root stays open until the last line of the function, so that its length covers all the
  // blocks below.
  size_t root = w.Open(u"VS_VERSION_INFO", WORD(fixed.size()), 0, fixed);
  if (!info.strings.empty()) {
    size_t sfi = w.Open(u"StringFileInfo", 0, 1, {});
    for (const VersionStrings& table : info.strings) {
      size_t st = w.Open(Hex8(table.language, table.codePage), 0, 1, {});
      for (const auto& [key, text] : table.items) {
        if (key.empty()) {
          if (error) *error = "a version string item has no name";
          return false;
        }
        std::vector<BYTE> value;
        PutSz(value, text);
        // The length counts characters with the terminator: "1.0" gives 4 although its value takes
        // 8 bytes.
        size_t item = w.Open(key, WORD(text.size() + 1), 1, value);
        if (!w.Close(item, error)) return false;
      }
      if (!w.Close(st, error)) return false;
    }
    if (!w.Close(sfi, error)) return false;
  }
  std::vector<std::pair<WORD, WORD>> translations = info.translations;
  // Without explicit translations, the pairs come from the string tables, so a reader of the
  // translation list can form the key of each table. With neither, no VarFileInfo block is
  // written.
  if (translations.empty())
    for (const VersionStrings& table : info.strings) translations.emplace_back(table.language, table.codePage);
  if (!translations.empty()) {
    size_t vfi = w.Open(u"VarFileInfo", 0, 1, {});
    std::vector<BYTE> pairs;
    for (auto [lang, cp] : translations) {
      AppendLe16(pairs, lang);
      AppendLe16(pairs, cp);
    }
    // Binary, so this length is in bytes: 4 for each pair.
    size_t var = w.Open(u"Translation", WORD(pairs.size()), 0, pairs);
    if (!w.Close(var, error) || !w.Close(vfi, error)) return false;
  }
  return w.Close(root, error);
}

// The input has red in the high byte (0xRRGGBB), while a COLORREF has it in the low byte: 0xFF8000
// becomes 0x000080FF.
std::vector<BYTE> MakeDib24FromRgb(int width, int height, const std::vector<uint32_t>& rgbTopDown) {
  std::vector<COLORREF> pixels(rgbTopDown.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t c = rgbTopDown[i];
    pixels[i] = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  return MakeDib24(width, height, pixels);
}

// Builds a packed DIB: a 40-byte header, no colour table, then the rows.
std::vector<BYTE> MakeDib24(int width, int height, const std::vector<COLORREF>& pixelsTopDown) {
  std::vector<BYTE> out;
  // Rows are padded to a multiple of 4 bytes: width 3 needs 9 bytes and gets a stride of 12.
  size_t stride = ((size_t(width) * 24 + 31) / 32) * 4;
  AppendLe32(out, 40);
  AppendLe32(out, DWORD(width));
  // A positive height means that the bottom row is stored first, which is why the loop below runs
  // from the last row up.
  AppendLe32(out, DWORD(height));
  AppendLe16(out, 1);
  AppendLe16(out, 24);
  AppendLe32(out, BI_RGB);
  AppendLe32(out, DWORD(stride * height));
  AppendLe32(out, 2835);  // 72 dpi
  AppendLe32(out, 2835);
  AppendLe32(out, 0);
  AppendLe32(out, 0);
  for (int row = height - 1; row >= 0; --row) {
    size_t start = out.size();
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(row) * width + x;
      // Pixels missing from a short list come out black.
      COLORREF c = i < pixelsTopDown.size() ? pixelsTopDown[i] : 0;
      // A 24-bit DIB stores blue, green, red, the reverse of the order in a COLORREF.
      out.push_back(GetBValue(c));
      out.push_back(GetGValue(c));
      out.push_back(GetRValue(c));
    }
    while (out.size() - start < stride) out.push_back(0);
  }
  return out;
}

// An icon image is a DIB with two pictures: the 32-bit colours, then a mask with one bit per
// pixel, both bottom row first.
std::vector<BYTE> MakeIconImage32(int width, int height, const std::vector<DWORD>& argbTopDown) {
  std::vector<BYTE> out;
  // Mask rows also end on 4 bytes: a width of 16 gives 4, a width of 48 gives 8.
  size_t maskStride = ((size_t(width) + 31) / 32) * 4;
  AppendLe32(out, 40);
  AppendLe32(out, DWORD(width));
  // The header's height counts the colour rows and the mask rows together, as icon readers expect.
  AppendLe32(out, DWORD(height * 2));
  AppendLe16(out, 1);
  AppendLe16(out, 32);
  AppendLe32(out, BI_RGB);
  // Colours plus mask: 16 x 16 gives 1024 + 64 = 1088 bytes.
  AppendLe32(out, DWORD(size_t(width) * 4 * height + maskStride * height));
  AppendLe32(out, 0);
  AppendLe32(out, 0);
  AppendLe32(out, 0);
  AppendLe32(out, 0);
  for (int row = height - 1; row >= 0; --row)
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(row) * width + x;
      // Little-endian order turns 0xAARRGGBB into blue, green, red, alpha. Four bytes per pixel
      // need no row padding.
      AppendLe32(out, i < argbTopDown.size() ? argbTopDown[i] : 0);
    }
  out.insert(out.end(), maskStride * height, 0);  // mask: every pixel drawn
  return out;
}

// ---- dialog helpers

DialogTemplate Dialog(SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style, DWORD exStyle, const std::u16string& typeface,
                      WORD pointSize) {
  DialogTemplate dlg;
  dlg.x = x;
  dlg.y = y;
  dlg.cx = cx;
  dlg.cy = cy;
  dlg.style = style;
  dlg.exStyle = exStyle;
  // DS_SETFONT announces font data in the template, so the flag and the typeface are set together;
  // without a typeface `pointSize` is dropped.
  if (!typeface.empty()) {
    dlg.style |= DS_SETFONT;
    dlg.typeface = typeface;
    dlg.pointSize = pointSize;
  }
  return dlg;
}

// There is no base style here: what the class needs beyond WS_CHILD and WS_VISIBLE must come in
// `style`.
DialogItem Control(const std::u16string& className, DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style,
                   DWORD exStyle) {
  return MakeItem(className, 0, id, x, y, cx, cy, style, exStyle);
}

// Defines one function per control, with the class and base style fixed and the caller's `style`
// ORed on top.
#define CVX_RC_CONTROL(Name, cls, base)                                                            \
  DialogItem Name(DWORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style, DWORD exStyle) { \
    return MakeItem(cls, base, id, x, y, cx, cy, style, exStyle);                               \
  }
// The button kinds are numbers, not flags, so do not pass a second kind in `style`:
// BS_DEFPUSHBUTTON (1) with BS_CHECKBOX (2) makes 3, BS_AUTOCHECKBOX. Radio buttons get neither
// WS_TABSTOP nor WS_GROUP; the caller adds them where needed.
CVX_RC_CONTROL(PushButton, u"Button", BS_PUSHBUTTON | WS_TABSTOP)
CVX_RC_CONTROL(DefPushButton, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP)
CVX_RC_CONTROL(CheckBox, u"Button", BS_CHECKBOX | WS_TABSTOP)
CVX_RC_CONTROL(AutoCheckBox, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP)
CVX_RC_CONTROL(RadioButton, u"Button", BS_RADIOBUTTON)
CVX_RC_CONTROL(AutoRadioButton, u"Button", BS_AUTORADIOBUTTON)
CVX_RC_CONTROL(GroupBox, u"Button", BS_GROUPBOX)
CVX_RC_CONTROL(LText, u"Static", SS_LEFT | WS_GROUP)
CVX_RC_CONTROL(CText, u"Static", SS_CENTER | WS_GROUP)
CVX_RC_CONTROL(RText, u"Static", SS_RIGHT | WS_GROUP)
CVX_RC_CONTROL(EditText, u"Edit", ES_LEFT | WS_BORDER | WS_TABSTOP)
CVX_RC_CONTROL(ComboBox, u"ComboBox", WS_TABSTOP)
CVX_RC_CONTROL(ListBox, u"ListBox", LBS_NOTIFY | WS_BORDER)
CVX_RC_CONTROL(ScrollBar, u"ScrollBar", SBS_HORZ)
#undef CVX_RC_CONTROL

DialogItem IconStatic(DWORD id, WORD image, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style) {
  DialogItem item = MakeItem(u"Static", SS_ICON, id, x, y, cx, cy, style, 0);
  // For an image control the title refers to the image resource by id instead of holding a
  // caption.
  item.title = cvx::base::ResName(image);
  return item;
}

DialogItem BitmapStatic(DWORD id, WORD image, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style) {
  DialogItem item = MakeItem(u"Static", SS_BITMAP, id, x, y, cx, cy, style, 0);
  item.title = cvx::base::ResName(image);
  return item;
}

DialogItem Hidden(DialogItem item) {
  item.style &= ~WS_VISIBLE;
  return item;
}

// ---- the set

ResourceSet::ResourceSet(std::string baseDir) : baseDir_(std::move(baseDir)) {}

void ResourceSet::Strings(LANGID language, std::initializer_list<StringItem> items) {
  Strings(language, std::vector<StringItem>(items));
}

// Can be called again for the same language; the items join the same table. A bad item is recorded
// and skipped, so one run reports all of them.
void ResourceSet::Strings(LANGID language, const std::vector<StringItem>& items) {
  auto& table = strings_[language];
  for (const StringItem& item : items) {
    if (item.id > 0xFFFF) {
      errors_.push_back("string id " + std::to_string(item.id) + " is above 65535");
      continue;
    }
    // The length is stored in a WORD in front of the text.
    if (item.text.size() > 0xFFFF) {
      errors_.push_back("string " + std::to_string(item.id) + " is longer than 65535 characters");
      continue;
    }
    // On a duplicate id the first text stays, and the recorded error makes Build fail.
    if (!table.emplace(item.id, item.text).second) {
      char lang[8];
      std::snprintf(lang, sizeof lang, "%04X", language);
      errors_.push_back("string " + std::to_string(item.id) + " is given twice in language 0x" + lang);
    }
  }
}

// Resources other than strings and icon groups come through here; those two are turned into items
// in Build. Errors are collected, not returned, and a refused item is left out.
void ResourceSet::Add(ResId type, ResId name, LANGID language, std::vector<BYTE> data) {
  // Id 0 is what ResId stores for a number out of range, so this is where such ids are reported.
  if ((type.IsId() && type.Id() == 0) || (!type.IsId() && type.Name().empty())) {
    errors_.push_back("a resource type must be an id from 1 to 65535 or a name");
    return;
  }
  if ((name.IsId() && name.Id() == 0) || (!name.IsId() && name.Name().empty())) {
    errors_.push_back("resource " + name.Describe() + " of type " + type.Describe() +
                      ": a name must be an id from 1 to 65535 or a text");
    return;
  }
  // Names are stored with a WORD length, which sets this limit.
  if (!type.IsId() && type.Name().size() > 0xFFFF) {
    errors_.push_back("a resource type name is too long");
    return;
  }
  if (!name.IsId() && name.Name().size() > 0xFFFF) {
    errors_.push_back("a resource name is too long");
    return;
  }
  items_.push_back(Item{std::move(type), std::move(name), language, std::move(data)});
}

void ResourceSet::Dialog(ResId id, LANGID language, const DialogTemplate& dlg) {
  std::vector<BYTE> bytes;
  std::string error;
  if (!cvx::base::BuildDialogTemplate(dlg, &bytes, &error)) {
    errors_.push_back("dialog " + id.Describe() + ": " + error);
    return;
  }
  Add(RT_DIALOG, std::move(id), language, std::move(bytes));
}

void ResourceSet::Menu(ResId id, LANGID language, const MenuTemplate& menu) {
  std::vector<BYTE> bytes;
  std::string error;
  if (!cvx::base::BuildMenuTemplate(menu, &bytes, &error)) {
    errors_.push_back("menu " + id.Describe() + ": " + error);
    return;
  }
  Add(RT_MENU, std::move(id), language, std::move(bytes));
}

void ResourceSet::Bitmap(ResId id, LANGID language, std::vector<BYTE> dib) {
  std::string error;
  if (!cvx::base::CheckDib(dib.data(), dib.size(), false, nullptr, &error)) {
    errors_.push_back("bitmap " + id.Describe() + ": " + error);
    return;
  }
  Add(RT_BITMAP, std::move(id), language, std::move(dib));
}

// A path starting with '/' is used as it is, any other is taken relative to the base directory.
// The path is recorded before opening, so a file that cannot be read is listed among the inputs
// too.
bool ResourceSet::ReadFile(const std::string& path, std::vector<BYTE>* out) {
  std::string full = (!path.empty() && path[0] == '/') ? path : baseDir_ + "/" + path;
  inputs_.push_back(full);
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    errors_.push_back("cannot read " + full);
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    errors_.push_back("cannot read " + full);
    return false;
  }
  return true;
}

void ResourceSet::BitmapFile(ResId id, LANGID language, const std::string& path) {
  std::vector<BYTE> file;
  if (!ReadFile(path, &file)) return;
  // 14 bytes of file header plus 12, the size of the smallest DIB header (BITMAPCOREHEADER).
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M') {
    errors_.push_back(path + ": not a BMP file");
    return;
  }
  cvx::base::DibInfo info;
  std::string error;
  if (!cvx::base::CheckDib(file.data() + 14, file.size() - 14, false, &info, &error)) {
    errors_.push_back(path + ": " + error);
    return;
  }
  // The offset of the pixels counts from the start of the file, hence the 14 added to `head` in
  // the check below.
  size_t bits = LoadLe32(file.data() + 10);
  size_t head = info.headerSize + info.colorTableSize;
  // `bits > file.size()` must be tested before the subtraction, which would otherwise wrap around.
  // With a 40-byte header and no colour table the pixels can start at 54 at the earliest.
  if (bits < 14 + head || bits > file.size() || file.size() - bits < info.bitsSize) {
    errors_.push_back(path + ": the pixel data lies outside the file");
    return;
  }
  // A file may have a gap between the colour table and the pixels. The resource form has no offset
  // field, so the two parts are joined without it.
  std::vector<BYTE> dib(file.begin() + 14, file.begin() + 14 + head);
  dib.insert(dib.end(), file.begin() + bits, file.begin() + bits + info.bitsSize);
  Bitmap(std::move(id), language, std::move(dib));
}

// Checks each image before storing any, so an icon goes in whole or not at all. The images wait in
// `icons_` because their ids can be given out only when Build knows the ids used by hand.
void ResourceSet::Icon(ResId id, LANGID language, const std::vector<std::vector<BYTE>>& images) {
  if (images.empty() || images.size() > 0xFFFF) {
    errors_.push_back("icon " + id.Describe() + ": an icon has 1 to 65535 images");
    return;
  }
  for (const auto& image : images) {
    std::string error;
    if (!cvx::base::CheckDib(image.data(), image.size(), true, nullptr, &error)) {
      errors_.push_back("icon " + id.Describe() + ": " + error);
      return;
    }
  }
  icons_.push_back(IconGroup{std::move(id), language, images});
}

void ResourceSet::IconFile(ResId id, LANGID language, const std::string& path) {
  std::vector<BYTE> file;
  if (!ReadFile(path, &file)) return;
  // An icon file starts with a zero WORD, then type 1, then the image count.
  if (file.size() < 6 || LoadLe16(file.data()) != 0 || LoadLe16(file.data() + 2) != 1) {
    errors_.push_back(path + ": not an icon file");
    return;
  }
  size_t count = LoadLe16(file.data() + 4);
  // 6 bytes of header and 16 per image: two images need at least 38 bytes.
  if (count == 0 || file.size() < 6 + 16 * count) {
    errors_.push_back(path + ": damaged icon directory");
    return;
  }
  std::vector<std::vector<BYTE>> images;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = file.data() + 6 + 16 * i;
    // Only the size and the offset are taken from the directory entry; Build derives dimensions
    // and bit count from the image itself.
    size_t bytes = LoadLe32(e + 8), offset = LoadLe32(e + 12);
    // Comparing the offset first keeps the subtraction from wrapping around.
    if (offset > file.size() || file.size() - offset < bytes) {
      errors_.push_back(path + ": an icon image lies outside the file");
      return;
    }
    images.emplace_back(file.begin() + offset, file.begin() + offset + bytes);
  }
  Icon(std::move(id), language, images);
}

void ResourceSet::Data(ResId type, ResId name, LANGID language, std::vector<BYTE> bytes) {
  Add(std::move(type), std::move(name), language, std::move(bytes));
}

void ResourceSet::DataFile(ResId type, ResId name, LANGID language, const std::string& path) {
  std::vector<BYTE> bytes;
  if (!ReadFile(path, &bytes)) return;
  Add(std::move(type), std::move(name), language, std::move(bytes));
}

// The name is fixed, so a set can hold one version resource per language; a second one fails in
// Build as a duplicate.
void ResourceSet::Version(const VersionInfo& info, LANGID language) {
  std::vector<BYTE> bytes;
  std::string error;
  if (!BuildVersionResource(info, &bytes, &error)) {
    errors_.push_back("version information: " + error);
    return;
  }
  Add(RT_VERSION, VS_VERSION_INFO, language, std::move(bytes));
}

// Collects all items, sorts them, then writes header, entries, names and data. The set is not
// changed. `blob` is untouched until the duplicate check has passed, but after the size error it
// holds a partial result.
bool ResourceSet::Build(std::vector<BYTE>* blob, std::string* error) const {
  if (!errors_.empty()) {
    if (error) *error = errors_.front();
    return false;
  }
  std::vector<Item> all = items_;
  for (const auto& [language, table] : strings_) {
    std::map<WORD, std::vector<std::u16string>> blocks;
    for (const auto& [id, text] : table) {
      // String 100 goes to block 100 / 16 + 1 = 7, slot 100 % 16 = 4.
      auto& block = blocks[WORD(id / 16 + 1)];
      // Has an effect only for a new block; later strings find the 16 slots in place and keep
      // their neighbours.
      block.resize(16);
      block[id % 16] = text;
    }
    for (const auto& [block, texts] : blocks) all.push_back(Item{RT_STRING, block, language, BuildStringBlock(texts)});
  }
  // Icons: RT_ICON ids are allocated above those given by hand.
  std::set<WORD> usedIconIds;
  // An id given by hand in any language is reserved for all languages, so that a generated image
  // cannot mix with it.
  for (const Item& item : items_)
    if (item.type.IsId() && item.type.Id() == 3 && item.name.IsId()) usedIconIds.insert(item.name.Id());
  WORD next = 1;
  for (const IconGroup& group : icons_) {
    std::vector<BYTE> dir;
    // The group directory: a zero WORD, type 1 and the count, then 14 bytes per image. It
    // resembles the icon file's directory, but an entry ends with the WORD id of an RT_ICON
    // resource instead of a file offset.
    AppendLe16(dir, 0);
    AppendLe16(dir, 1);
    AppendLe16(dir, WORD(group.images.size()));
    for (const auto& image : group.images) {
      while (usedIconIds.count(next)) ++next;
      // `next` is a WORD and wraps to 0 after 65535. Add refuses id 0, so 0 is never in the used
      // set and the search above stops there.
      if (next == 0) {
        if (error) *error = "too many icon images";
        return false;
      }
      cvx::base::DibInfo info;
      // The result is not tested because Icon already accepted the image; the call is made for
      // `info`.
      cvx::base::CheckDib(image.data(), image.size(), true, &info);
      // The field is one byte, so 0 stands for 256 or more; 48 stays 48.
      dir.push_back(BYTE(info.width >= 256 ? 0 : info.width));
      dir.push_back(BYTE(info.height >= 256 ? 0 : info.height));
      // The colour count: 4 bits give 16, while 8 bits or more do not fit in the byte and give 0.
      dir.push_back(BYTE(info.bitCount < 8 ? (1 << info.bitCount) : 0));
      dir.push_back(0);
      AppendLe16(dir, 1);
      AppendLe16(dir, info.bitCount);
      AppendLe32(dir, DWORD(image.size()));
      AppendLe16(dir, next);
      all.push_back(Item{RT_ICON, next, group.language, image});
      usedIconIds.insert(next);
      ++next;
    }
    all.push_back(Item{RT_GROUP_ICON, group.name, group.language, std::move(dir)});
  }

  // This is the order the section format prescribes. It also makes equal keys neighbours, which
  // the duplicate check below relies on.
  std::stable_sort(all.begin(), all.end(), [](const Item& a, const Item& b) {
    int c = cvx::rsrc::RsrcCompareKeys(KeyOf(a.type), KeyOf(b.type));
    if (c) return c < 0;
    c = cvx::rsrc::RsrcCompareKeys(KeyOf(a.name), KeyOf(b.name));
    if (c) return c < 0;
    return a.language < b.language;
  });
  for (size_t i = 1; i < all.size(); ++i) {
    const Item& a = all[i - 1];
    const Item& b = all[i];
    // Names compare with ASCII case folded, so "Logo" and "LOGO" of the same type and language
    // count as the same resource.
    if (cvx::rsrc::RsrcCompareKeys(KeyOf(a.type), KeyOf(b.type)) == 0 &&
        cvx::rsrc::RsrcCompareKeys(KeyOf(a.name), KeyOf(b.name)) == 0 && a.language == b.language) {
      char lang[8];
      std::snprintf(lang, sizeof lang, "%04X", b.language);
      if (error)
        *error = "resource " + b.name.Describe() + " of type " + b.type.Describe() + " is given twice in language 0x" +
                 lang;
      return false;
    }
  }

  std::vector<BYTE>& out = *blob;
  // Zero-filled, so the reserved field needs no write. The total size at offset 16 is patched in
  // at the very end.
  out.assign(sizeof(cvx::rsrc::RsrcHeader), 0);
  std::memcpy(out.data(), cvx::rsrc::kRsrcMagic, 8);
  Patch32(out, 8, cvx::rsrc::kRsrcVersion);
  Patch32(out, 12, sizeof(cvx::rsrc::RsrcHeader));
  Patch32(out, 20, DWORD(all.size()));
  Patch32(out, 24, sizeof(cvx::rsrc::RsrcHeader));
  size_t entries = out.size();
  // Room for the entries is reserved now and filled once the name and data offsets are known. With
  // 3 entries the names start at 32 + 3 * 20 = 92.
  out.resize(entries + all.size() * sizeof(cvx::rsrc::RsrcEntry), 0);

  // Names, each written once.
  std::map<std::u16string, DWORD> names;
  // Gives the entry's form of a key: the id itself, or the offset of the counted name with the top
  // bit set. Sharing goes by exact text, so spellings that differ in case are each stored.
  auto nameRef = [&](const ResId& id) -> DWORD {
    if (id.IsId()) return id.Id();
    auto it = names.find(id.Name());
    if (it != names.end()) return cvx::rsrc::kRsrcNamed | it->second;
    Align(out, 2);
    DWORD at = DWORD(out.size());
    AppendLe16(out, WORD(id.Name().size()));
    for (char16_t c : id.Name()) AppendLe16(out, c);
    names.emplace(id.Name(), at);
    return cvx::rsrc::kRsrcNamed | at;
  };
  std::vector<std::pair<DWORD, DWORD>> keys;
  // A pass of its own, because the format puts all names before the first data byte.
  for (const Item& item : all) {
    DWORD type = nameRef(item.type);  // type name first, then the resource name
    DWORD name = nameRef(item.name);
    keys.emplace_back(type, name);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    Align(out, cvx::rsrc::kRsrcDataAlign);
    size_t data = out.size();
    out.insert(out.end(), all[i].data.begin(), all[i].data.end());
    // Entry i describes item i, so the entries keep the sorted order. The reserved WORD at offset
    // 10 stays 0.
    size_t e = entries + i * sizeof(cvx::rsrc::RsrcEntry);
    Patch32(out, e, keys[i].first);
    Patch32(out, e + 4, keys[i].second);
    Patch16(out, e + 8, all[i].language);
    Patch32(out, e + 12, DWORD(data));
    Patch32(out, e + 16, DWORD(all[i].data.size()));
    // Below 2 GB, offsets leave the top bit free, which kRsrcNamed needs, and fit the 32-bit
    // fields.
    if (out.size() > 0x7FFFFFFF) {
      if (error) *error = "the resources exceed 2 GB";
      return false;
    }
  }
  // The closing padding is part of the blob and counts in the total size.
  Align(out, cvx::rsrc::kRsrcDataAlign);
  Patch32(out, 16, DWORD(out.size()));
  return true;
}

// ---- registration

std::vector<TableFunction>& RegisteredTables() {
  // Created on the first call, so the list is ready even for code that runs during static
  // initialisation, whatever the order of the source files.
  static std::vector<TableFunction> tables;
  return tables;
}

// Runs every registered function even after errors and joins all messages, one per line; Build
// alone would report just the first. `inputs` is filled on failure too. With nothing registered
// the blob is the bare 32-byte header.
bool BuildRegisteredTables(const std::string& baseDir, std::vector<BYTE>* blob, std::vector<std::string>* inputs,
                           std::string* error) {
  ResourceSet set(baseDir);
  for (TableFunction f : RegisteredTables()) f(set);
  if (inputs) *inputs = set.InputFiles();
  if (!set.Errors().empty()) {
    if (error) {
      error->clear();
      for (const std::string& e : set.Errors()) {
        if (!error->empty()) *error += "\n";
        *error += e;
      }
    }
    return false;
  }
  return set.Build(blob, error);
}

}  // namespace cvx::rc
