// Version information: the RT_VERSION resource of a file, read without
// running its code, and VerQueryValueW over the copied block.
#include "platform/base/version.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/resource_internal.h"
#include "platform/base/wstring.h"

namespace cvx::base {
namespace {

// Copies the bytes because p need not be aligned for a WORD. The stored words are little-endian
// and are taken in the host's order.
WORD Rd16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// The version entry of a file, or FALSE with the thread error set. `table`
// keeps the entry's bytes alive.
bool FindVersion(LPCWSTR file, std::shared_ptr<const ResourceTable>* table, const ResourceEntry** entry) {
  if (!file || !*file) return Fail(ERROR_INVALID_PARAMETER);
  std::string native;
  // Whatever stopped the name from resolving, the caller sees "file not found".
  if (ResolveModuleFile(file, &native) != ERROR_SUCCESS) return Fail(ERROR_FILE_NOT_FOUND);
  std::string message;
  DWORD err = ReadFileResources(native, table, &message);
  if (err == ERROR_BAD_EXE_FORMAT) return Fail(ERROR_BAD_FORMAT);
  if (err != ERROR_SUCCESS) return Fail(err);
  // Reading succeeded but gave no table: the file has no resources at all, which is told apart
  // from having resources without a version entry.
  if (!*table) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  *entry = FindResourceEntry(**table, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO),
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (!*entry) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return true;
}

// One block of the version tree.
struct Block {
  size_t length = 0;      // wLength
  WORD valueLength = 0;   // wValueLength (characters for text, bytes otherwise)
  WORD type = 0;          // 1 text, 0 binary
  std::u16string key;
  // Both offsets count from the start of this block, not from the root.
  size_t valueOffset = 0;
  size_t childrenOffset = 0;
};

// Reads the block at `p`, which may use at most `room` bytes.
bool ReadBlock(const BYTE* p, size_t room, Block* b) {
  // The three header words must be there before they are read.
  if (room < 6) return false;
  b->length = Rd16(p);
  b->valueLength = Rd16(p + 2);
  b->type = Rd16(p + 4);
  // Once the length is known to fit the room, the checks below need only compare with the length.
  if (b->length < 6 || b->length > room) return false;
  b->key.clear();
  size_t at = 6;
  for (;;) {
    // A key without a terminator fails here instead of running on into the next block.
    if (at + 2 > b->length) return false;
    WORD c = Rd16(p + at);
    at += 2;
    if (c == 0) break;
    b->key.push_back(char16_t(c));
  }
  b->valueOffset = Align4(at);
  // A text value of 4 characters takes 8 bytes. For the root the key ends at 38, the value starts
  // at 40 and, with its 52 bytes, puts the children at 92.
  size_t valueBytes = b->type == 1 ? size_t(b->valueLength) * 2 : b->valueLength;
  if (valueBytes && b->valueOffset + valueBytes > b->length) return false;
  b->childrenOffset = Align4(b->valueOffset + valueBytes);
  return true;
}

}  // namespace
}  // namespace cvx::base

using namespace cvx::base;

extern "C" {

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  std::shared_ptr<const ResourceTable> table;
  const ResourceEntry* entry = nullptr;
  if (!FindVersion(lptstrFilename, &table, &entry)) return 0;
  // The comma expression sets the thread error and then returns 0. Anything shorter than 6 bytes
  // has no complete header.
  if (entry->size < 6) return Fail(ERROR_INVALID_DATA), 0;
  return entry->size;
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<const ResourceTable> table;
  const ResourceEntry* entry = nullptr;
  if (!FindVersion(lptstrFilename, &table, &entry)) return FALSE;
  if (entry->size < 6) return Fail(ERROR_INVALID_DATA);
  if (dwLen < 6) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // A short buffer gets a cut copy and still succeeds; a longer one is filled only as far as the
  // entry goes.
  size_t n = std::min<size_t>(dwLen, entry->size);
  auto* out = static_cast<BYTE*>(lpData);
  std::memcpy(out, entry->data, n);
  // A cut copy tells VerQueryValueW where it ends.
  if (Rd16(out) > n) {
    // n is less than a 16-bit length here, so the cast loses nothing. A 260-byte block cut to 100
    // now says 100.
    WORD cut = WORD(n);
    std::memcpy(out, &cut, 2);
  }
  return TRUE;
}

// Walks the path one key at a time, going down into the matching child, and returns a pointer into
// the caller's block; nothing is copied, so the result lives only as long as that block.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) return Fail(ERROR_INVALID_PARAMETER);
  const BYTE* base = static_cast<const BYTE*>(pBlock);
  Block block;
  // The root's own length is the only bound available, which is why a cut copy has it rewritten.
  if (!ReadBlock(base, Rd16(base), &block)) return Fail(ERROR_INVALID_DATA);
  const BYTE* at = base;
  std::u16string path(lpSubBlock);
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(u'\\', pos);
    if (end == std::u16string::npos) end = path.size();
    std::u16string part = path.substr(pos, end - pos);
    pos = end + 1;
    // Skips empty parts, so the leading backslash has no effect and "\" alone names the root.
    if (part.empty()) continue;
    bool found = false;
    size_t offset = block.childrenOffset;
    while (offset + 6 <= block.length) {
      Block child;
      if (!ReadBlock(at + offset, block.length - offset, &child)) return Fail(ERROR_INVALID_DATA);
      if (EqualsNoCase(child.key, part)) {
        at += offset;
        block = child;
        found = true;
        break;
      }
      // Siblings start on 4-byte boundaries. ReadBlock refuses lengths under 6, so the offset
      // moves forward on every pass.
      offset = Align4(offset + child.length);
    }
    if (!found) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  }
  // Only the root is refused for having no value; a named item with an empty value succeeds with
  // length 0.
  if (at == base && block.valueLength == 0) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  *lplpBuffer = const_cast<BYTE*>(at + block.valueOffset);
  // Passed on as stored: characters for text, bytes for binary.
  if (puLen) *puLen = block.valueLength;
  return TRUE;
}

}  // extern "C"
