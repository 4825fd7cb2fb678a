// Dialog and menu templates: writing the stored layout and reading it back.
// Self-contained (no other platform code), so that the resource compiler
// builds it too.
#include "platform/base/resource_templates.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/bytes.h"

namespace cvx::base {
namespace {

// One row ties a system control class's ordinal to its name. The table is searched both ways: by
// name when writing a template, by ordinal when reading one.
struct ControlClass {
  WORD atom;
  const char16_t* name;
};
constexpr ControlClass kClasses[] = {
    {kClassButton, u"Button"},       {kClassEdit, u"Edit"},           {kClassStatic, u"Static"},
    {kClassListBox, u"ListBox"},     {kClassScrollBar, u"ScrollBar"}, {kClassComboBox, u"ComboBox"},
};

// Folds only a to z, so the result doesn't depend on the locale: u'b' (0x62) becomes u'B' (0x42),
// and any other character is returned unchanged.
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool EqualAsciiNoCase(const std::u16string& a, const char16_t* b) {
  size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// ---- writing

class Writer {
 public:
  // Clearing the output makes its size equal to the offset within the template, which Align4
  // relies on. It also means that a build failing later leaves partial bytes in the caller's
  // vector.
  explicit Writer(std::vector<BYTE>* out) : out_(out) { out_->clear(); }
  // Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
  void U16(WORD v) {
    out_->push_back(BYTE(v));
    out_->push_back(BYTE(v >> 8));
  }
  void U32(DWORD v) {
    U16(WORD(v));
    U16(WORD(v >> 16));
  }
  void U8(BYTE v) { out_->push_back(v); }
  void Sz(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  // An ordinal is stored as the marker 0xFFFF and then the number; text is stored zero-terminated.
  // An empty text thus becomes a single zero word.
  void Name(const ResName& n) {
    if (n.IsOrdinal()) {
      U16(0xFFFF);
      U16(n.ordinal);
    } else {
      Sz(n.text);
    }
  }
  void Align4() {
    while (out_->size() % 4) out_->push_back(0);
  }
  void Bytes(const std::vector<BYTE>& b) { out_->insert(out_->end(), b.begin(), b.end()); }

 private:
  std::vector<BYTE>* out_;
};

// ---- reading (every read checks the bounds)

class Reader {
 public:
  // The data is not copied, so it must outlive the reader. A failed read is sticky: each later
  // read returns zero or an empty value, so callers can read a run of fields and test ok() once at
  // the end.
  Reader(const void* data, size_t size) : p_(static_cast<const BYTE*>(data)), size_(size) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  WORD U16() {
    if (!Need(2)) return 0;
    WORD v = WORD(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD U32() {
    // Two separate statements fix the order of the reads; within a single expression the compiler
    // could take the high word first.
    DWORD lo = U16();
    DWORD hi = U16();
    return lo | (hi << 16);
  }
  BYTE U8() {
    if (!Need(1)) return 0;
    return p_[pos_++];
  }
  // A string cut off by the end of the data comes back with the characters read so far, so the
  // result counts only if ok() still holds.
  std::u16string Sz() {
    std::u16string s;
    for (;;) {
      if (!ok_) return s;
      WORD c = U16();
      if (!ok_ || c == 0) return s;
      s.push_back(char16_t(c));
    }
  }
  ResName Name() {
    if (!Need(2)) return {};
    // Peeks without advancing, because a word other than 0xFFFF is already the first character of
    // the string (or its terminator) and Sz must read it again.
    WORD first = WORD(p_[pos_] | (p_[pos_ + 1] << 8));
    if (first == 0xFFFF) {
      U16();
      ResName n;
      n.ordinal = U16();
      return n;
    }
    return ResName(Sz());
  }
  void Align4() {
    // Rounds the offset from the template's start up to a multiple of 4, not the memory address:
    // 30 becomes 32, and 32 stays.
    size_t aligned = (pos_ + 3) & ~size_t(3);
    if (aligned > size_) {
      // Trailing padding after the last item may be missing; only a read
      // beyond the end is an error.
      pos_ = size_;
      return;
    }
    pos_ = aligned;
  }
  std::vector<BYTE> Bytes(size_t n) {
    if (!Need(n)) return {};
    std::vector<BYTE> v(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
    return v;
  }
  void Fail(const char* what) {
    // Keeps the first message, which names the original cause. Only the pointer is stored, so pass
    // a string literal.
    if (ok_) what_ = what;
    ok_ = false;
  }
  const char* what() const { return what_; }

 private:
  bool Need(size_t n) {
    if (!ok_) return false;
    // pos_ never exceeds size_, so the subtraction can't wrap, whereas pos_ + n could overflow for
    // a huge n.
    if (n > size_ - pos_) {
      Fail("the template ends early");
      return false;
    }
    return true;
  }
  const BYTE* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
  const char* what_ = "";
};

// An ordinal outside the table becomes "#" and its decimal number, so 200 gives "#200".
std::u16string ClassFromName(const ResName& n) {
  if (!n.IsOrdinal()) return n.text;
  std::u16string name = PredefinedClassName(n.ordinal);
  if (!name.empty()) return name;
  std::u16string s = u"#";
  for (char c : std::to_string(n.ordinal)) s.push_back(char16_t(c));
  return s;
}

// Reads items until one carries MF_END, which closes the level. A popup has no id, and its
// sub-items follow its text directly, hence the recursion. The depth limit keeps damaged data from
// exhausting the stack.
bool ParseMenuLevel(Reader& r, std::vector<MenuItem>* items, int depth) {
  if (depth > 32) {
    r.Fail("the menu is nested too deeply");
    return false;
  }
  for (;;) {
    MenuItem item;
    WORD flags = r.U16();
    if (!r.ok()) return false;
    // MF_END only marks the position in the stored form, so it is dropped here and BuildMenuLevel
    // sets it again from the item's index.
    item.flags = WORD(flags & ~MF_END);
    if (!(flags & MF_POPUP)) item.id = r.U16();
    item.text = r.Sz();
    if (!r.ok()) return false;
    if (flags & MF_POPUP) {
      if (!ParseMenuLevel(r, &item.children, depth + 1)) return false;
    }
    items->push_back(std::move(item));
    if (flags & MF_END) return true;
  }
}

bool BuildMenuLevel(Writer& w, const std::vector<MenuItem>& items, std::string* error, int depth) {
  // The end of a level is a flag on its last item, so an empty level, including a popup without
  // sub-items, can't be stored.
  if (items.empty()) return SetError(error, "a menu level has no items");
  if (depth > 32) return SetError(error, "the menu is nested too deeply");
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    WORD flags = WORD(item.flags & ~MF_END);
    if (i + 1 == items.size()) flags |= MF_END;
    w.U16(flags);
    if (!(flags & MF_POPUP)) w.U16(item.id);
    w.Sz(item.text);
    if (flags & MF_POPUP) {
      if (!BuildMenuLevel(w, item.children, error, depth + 1)) return false;
    } else if (!item.children.empty()) {
      return SetError(error, "a menu item with sub-items lacks MF_POPUP");
    }
  }
  return true;
}

}  // namespace

std::u16string PredefinedClassName(WORD atom) {
  for (const ControlClass& c : kClasses)
    if (c.atom == atom) return c.name;
  return {};
}

// Returns 0 when the name is not in the table; BuildDialogTemplate then stores the class as text.
WORD PredefinedClassAtom(const std::u16string& name) {
  for (const ControlClass& c : kClasses)
    if (EqualAsciiNoCase(name, c.name)) return c.atom;
  return 0;
}

// With duplicate ids the first item wins. The pointer refers into items and becomes invalid when
// that vector reallocates.
const DialogItem* DialogTemplate::Find(DWORD id) const {
  for (const DialogItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

bool BuildDialogTemplate(const DialogTemplate& dlg, std::vector<BYTE>* out, std::string* error) {
  if (dlg.items.size() > 0xFFFF) return SetError(error, "a dialog holds at most 65535 controls");
  Writer w(out);
  // The font fields exist only under this style bit. ParseDialogTemplate tests the same bit, so
  // both must agree or everything after the title shifts.
  const bool font = (dlg.style & DS_SETFONT) != 0;
  if (dlg.extended) {
    w.U16(1);
    w.U16(0xFFFF);
    w.U32(dlg.helpId);
    w.U32(dlg.exStyle);
    w.U32(dlg.style);
  } else {
    w.U32(dlg.style);
    w.U32(dlg.exStyle);
  }
  w.U16(WORD(dlg.items.size()));
  w.U16(WORD(dlg.x));
  w.U16(WORD(dlg.y));
  w.U16(WORD(dlg.cx));
  w.U16(WORD(dlg.cy));
  w.Name(dlg.menu);
  w.Name(dlg.windowClass);
  w.Sz(dlg.title);
  if (font) {
    w.U16(dlg.pointSize);
    if (dlg.extended) {
      w.U16(dlg.weight);
      w.U8(dlg.italic);
      w.U8(dlg.charset);
    }
    w.Sz(dlg.typeface);
  }
  for (const DialogItem& item : dlg.items) {
    if (item.creationData.size() > 0xFFFF) return SetError(error, "control creation data is limited to 65535 bytes");
    if (!dlg.extended && item.id > 0xFFFF) return SetError(error, "a plain template holds 16-bit control ids");
    // Padding goes before each item rather than after it, so the last item's data ends the
    // template unpadded.
    w.Align4();
    if (dlg.extended) {
      w.U32(item.helpId);
      w.U32(item.exStyle);
      w.U32(item.style);
    } else {
      w.U32(item.style);
      w.U32(item.exStyle);
    }
    w.U16(WORD(item.x));
    w.U16(WORD(item.y));
    w.U16(WORD(item.cx));
    w.U16(WORD(item.cy));
    if (dlg.extended)
      w.U32(item.id);
    else
      w.U16(WORD(item.id));
    // Class names match in any ASCII case and are stored as ordinals, so "BUTTON" reads back as
    // "Button".
    WORD atom = PredefinedClassAtom(item.className);
    w.Name(atom ? ResName(atom) : ResName(item.className));
    w.Name(item.title);
    w.U16(WORD(item.creationData.size()));
    w.Bytes(item.creationData);
  }
  return true;
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error) {
  if (!data) return SetError(error, "no template");
  Reader r(data, size);
  DialogTemplate dlg;
  WORD first = r.U16();
  WORD second = r.U16();
  if (!r.ok()) return SetError(error, "the template ends early");
  // The words 1 and 0xFFFF mark the extended form. Otherwise they are the two halves of the style:
  // 0x80C80040 arrives as 0x0040 and 0x80C8 and is joined again below.
  dlg.extended = first == 1 && second == 0xFFFF;
  if (dlg.extended) {
    dlg.helpId = r.U32();
    dlg.exStyle = r.U32();
    dlg.style = r.U32();
  } else {
    dlg.style = DWORD(first) | (DWORD(second) << 16);
    dlg.exStyle = r.U32();
  }
  WORD count = r.U16();
  // The cast restores the sign, so a stored 0xFFFF becomes -1.
  dlg.x = SHORT(r.U16());
  dlg.y = SHORT(r.U16());
  dlg.cx = SHORT(r.U16());
  dlg.cy = SHORT(r.U16());
  dlg.menu = r.Name();
  dlg.windowClass = r.Name();
  dlg.title = r.Sz();
  if (dlg.style & DS_SETFONT) {
    dlg.pointSize = r.U16();
    if (dlg.extended) {
      dlg.weight = r.U16();
      dlg.italic = r.U8();
      dlg.charset = r.U8();
    }
    dlg.typeface = r.Sz();
  }
  // Testing ok() ends the loop at the first failed read, however large a count the damaged data
  // claims.
  for (WORD i = 0; i < count && r.ok(); ++i) {
    DialogItem item;
    r.Align4();
    if (dlg.extended) {
      item.helpId = r.U32();
      item.exStyle = r.U32();
      item.style = r.U32();
    } else {
      item.style = r.U32();
      item.exStyle = r.U32();
    }
    item.x = SHORT(r.U16());
    item.y = SHORT(r.U16());
    item.cx = SHORT(r.U16());
    item.cy = SHORT(r.U16());
    // A plain template's 16-bit id is zero-extended, so a stored 0xFFFF becomes 65535, not
    // 0xFFFFFFFF.
    item.id = dlg.extended ? r.U32() : r.U16();
    item.className = ClassFromName(r.Name());
    item.title = r.Name();
    WORD extra = r.U16();
    item.creationData = r.Bytes(extra);
    if (r.ok()) dlg.items.push_back(std::move(item));
  }
  // The caller's template is assigned only after this check, so a failed parse leaves it
  // unchanged.
  if (!r.ok()) return SetError(error, std::string("damaged dialog template: ") + r.what());
  *out = std::move(dlg);
  return true;
}

bool BuildMenuTemplate(const MenuTemplate& menu, std::vector<BYTE>* out, std::string* error) {
  Writer w(out);
  w.U16(0);  // version
  w.U16(0);  // header size beyond these four bytes
  return BuildMenuLevel(w, menu.items, error, 0);
}

bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate* out, std::string* error) {
  if (!data) return SetError(error, "no template");
  Reader r(data, size);
  WORD version = r.U16();
  WORD offset = r.U16();
  if (!r.ok()) return SetError(error, "damaged menu template: it ends early");
  if (version != 0) return SetError(error, "unsupported menu template version");
  // Skips the extra header bytes. If the offset runs past the end, the reader is marked failed and
  // ParseMenuLevel returns false at its first read, which reports the error.
  r.Bytes(offset);
  MenuTemplate menu;
  if (!ParseMenuLevel(r, &menu.items, 0)) return SetError(error, std::string("damaged menu template: ") + r.what());
  *out = std::move(menu);
  return true;
}

}  // namespace cvx::base
