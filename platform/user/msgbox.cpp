// Message boxes and the file dialogs: what a person would answer comes
// from a script; what was shown is recorded.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/files.h"
#include "platform/testing.h"
#include "platform/user/commdlg.h"
#include "platform/user/internal.h"

namespace cvx::user {
namespace {

// Message box and file dialog calls take their answers from queues filled beforehand and append a
// record of what they were given to lists that can be read back. One process-wide Answers object
// holds the queues, the handler and the records, and its mutex guards them across threads. A file
// dialog goes through the message box path when it asks about overwriting, so that question uses
// up a box answer. Answers have to be pushed before the call that needs them, because nothing here
// waits for one to arrive.
struct Answers {
  std::mutex m;
  std::vector<cvx::testing::MessageBoxRecord> boxes;
  std::deque<int> boxAnswers;
  std::function<int(const cvx::testing::MessageBoxRecord&)> boxHandler;
  std::vector<cvx::testing::FileDialogRecord> fileDialogs;
  std::deque<std::optional<std::u16string>> fileAnswers;
};
Answers& A() {
  // Allocated once and never freed, so the object stays usable while other statics are being
  // destroyed at exit.
  static auto* a = new Answers;
  return *a;
}

// Kept per thread and reset at the start of each file dialog, so after a plain cancel
// CommDlgExtendedError gives 0, which tells a cancel from a failure.
thread_local DWORD t_commdlgError = 0;

// The buttons of a message box, in order.
std::vector<int> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    case MB_OK: return {IDOK};
    // An empty list marks an unknown type, which MessageBoxExW turns into ERROR_INVALID_PARAMETER.
    default: return {};
  }
}

}  // namespace
}  // namespace cvx::user

using namespace cvx::user;

extern "C" {

int WINAPI MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) {
  std::vector<int> buttons = Buttons(type);
  if (buttons.empty() || (owner && !IsWindow(owner))) {
    SetLastError(buttons.empty() ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  cvx::testing::MessageBoxRecord rec;
  rec.owner = owner;
  rec.text = Str(text);
  rec.caption = caption ? std::u16string(caption) : std::u16string(u"Error");
  rec.type = type;
  // The default button is stored as a zero-based number in bits 8 to 11. MB_YESNO with
  // MB_DEFBUTTON2 gives 1, which is IDNO; a number past the last button falls back to the first.
  size_t def = ((type & MB_DEFMASK) >> 8);
  rec.answer = buttons[def < buttons.size() ? def : 0];
  std::function<int(const cvx::testing::MessageBoxRecord&)> handler;
  bool scripted = false;
  {
    auto& a = A();
    std::lock_guard<std::mutex> lk(a.m);
    // A queued answer wins over the handler, and the handler wins over the default button. The
    // handler is only copied here.
    if (!a.boxAnswers.empty()) {
      rec.answer = a.boxAnswers.front();
      a.boxAnswers.pop_front();
      scripted = true;
    } else {
      handler = a.boxHandler;
    }
  }
  // Called with the mutex released, because the mutex is not recursive: a handler that pushes
  // answers, reads the records or opens another box would otherwise deadlock.
  if (!scripted && handler) rec.answer = handler(rec);
  // a script answering with a button the box doesn't have is a broken script
  bool valid = std::find(buttons.begin(), buttons.end(), rec.answer) != buttons.end();
  if (!valid) rec.answer = 0;
  {
    auto& a = A();
    std::lock_guard<std::mutex> lk(a.m);
    // Recorded once the answer is settled, so boxes opened by the handler come earlier in the list
    // than the box that called it.
    a.boxes.push_back(rec);
  }
  if (!valid) SetLastError(ERROR_INVALID_PARAMETER);
  return rec.answer;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(owner, text, caption, type, 0);
}

static BOOL FileDialog(LPOPENFILENAMEW ofn, bool save) {
  t_commdlgError = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    t_commdlgError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || !ofn->nMaxFile) {
    t_commdlgError = CDERR_INITIALIZATION;
    return FALSE;
  }
  cvx::testing::FileDialogRecord rec;
  rec.save = save;
  rec.owner = ofn->hwndOwner;
  rec.title = Str(ofn->lpstrTitle);
  rec.initialDir = Str(ofn->lpstrInitialDir);
  // The buffer is both input and output, so the suggested name has to be read before the chosen
  // path overwrites it.
  rec.initialFile = Str(ofn->lpstrFile);
  rec.flags = ofn->Flags;
  if (ofn->lpstrFilter) {
    // pairs of texts, each ending in a zero, the list in two zeros
    const WCHAR* p = ofn->lpstrFilter;
    // The filter "Text\0*.txt\0\0" gives two entries, "Text" and "*.txt"; the empty text after
    // them ends the loop.
    while (*p) {
      std::u16string s(p);
      rec.filter.push_back(s);
      p += s.size() + 1;
    }
  }
  // Each turn uses one queued answer and records it, including answers that are then refused. The
  // loop ends at the latest when the queue is empty, since a missing answer counts as a cancel.
  for (;;) {
    std::optional<std::u16string> answer;
    {
      auto& a = A();
      std::lock_guard<std::mutex> lk(a.m);
      if (!a.fileAnswers.empty()) {
        answer = a.fileAnswers.front();
        a.fileAnswers.pop_front();
      }
    }
    rec.answer = answer;
    {
      auto& a = A();
      std::lock_guard<std::mutex> lk(a.m);
      a.fileDialogs.push_back(rec);
    }
    if (!answer) return FALSE;  // cancelled
    std::u16string path = *answer;
    if (path.empty()) return FALSE;
    size_t slash = path.find_last_of(u"\\/");
    size_t name = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(u'.');
    // A dot counts as an extension only inside the file name. For "C:\a.b\report", name is 7 and
    // dot is 4, so a default extension "txt" is added and dot becomes 13.
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt && (dot == std::u16string::npos || dot < name)) {
      path += u".";
      path += ofn->lpstrDefExt;
      dot = path.find_last_of(u'.');
    }
    DWORD attrs = GetFileAttributesW(path.c_str());
    bool exists = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
    if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists) continue;  // the dialog stays open
    if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists) {
      std::u16string q = path.substr(name) + u" already exists.\nDo you want to replace it?";
      // The second button is the default, so with neither a queued answer nor a handler the reply
      // is No and the next file answer is tried.
      int r = MessageBoxW(ofn->hwndOwner, q.c_str(), ofn->lpstrTitle ? ofn->lpstrTitle : u"Save As",
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
      if (r != IDYES) continue;
    }
    if (path.size() + 1 > ofn->nMaxFile) {
      t_commdlgError = FNERR_BUFFERTOOSMALL;
      if (ofn->nMaxFile >= 2) {
        // On this error the first WORD of the buffer carries the needed length in characters with
        // the final zero, capped at 0xFFFF; a one-character buffer is left alone.
        WORD need = (WORD)std::min<size_t>(path.size() + 1, 0xFFFF);
        std::memcpy(ofn->lpstrFile, &need, sizeof need);
      }
      return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    ofn->nFileOffset = (WORD)name;
    // Offset of the first character after the dot, or of the final zero when the name has no
    // extension.
    ofn->nFileExtension = (WORD)(dot == std::u16string::npos || dot < name ? path.size() : dot + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
      std::u16string t = path.substr(name);
      // One place is kept for the final zero, so a long title is cut: with room for 8 characters,
      // 7 are copied.
      size_t n = std::min<size_t>(t.size(), ofn->nMaxFileTitle - 1);
      std::memcpy(ofn->lpstrFileTitle, t.data(), n * sizeof(WCHAR));
      ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
  }
}

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, true); }
DWORD WINAPI CommDlgExtendedError(void) { return t_commdlgError; }

}  // extern "C"

namespace cvx::testing {

std::vector<MessageBoxRecord> MessageBoxes() {
  std::lock_guard<std::mutex> lk(A().m);
  return A().boxes;
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard<std::mutex> lk(A().m);
  // Taking and emptying happen under one lock, so a box recorded by another thread lands either in
  // this result or in the next one.
  auto r = std::move(A().boxes);
  A().boxes.clear();
  return r;
}

void PushMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lk(A().m);
  A().boxAnswers.push_back(answer);
}

void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  std::lock_guard<std::mutex> lk(A().m);
  A().boxHandler = std::move(handler);
}

void PushFileDialogAnswer(std::optional<std::u16string> path) {
  std::lock_guard<std::mutex> lk(A().m);
  A().fileAnswers.push_back(std::move(path));
}

std::vector<FileDialogRecord> FileDialogs() {
  std::lock_guard<std::mutex> lk(A().m);
  return A().fileDialogs;
}

void ResetUser() {
  {
    std::lock_guard<std::mutex> lk(A().m);
    A().boxes.clear();
    A().boxAnswers.clear();
    A().boxHandler = nullptr;
    A().fileDialogs.clear();
    A().fileAnswers.clear();
  }
  // Called after the mutex is released, so it is not held while other parts of the module clear
  // their own state.
  ClearModalScripts();
  ClearMenuAnswers();
}

}  // namespace cvx::testing
