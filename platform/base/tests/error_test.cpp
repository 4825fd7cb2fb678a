/*
 * Checks the error-reporting calls: the last-error value kept per thread, MulDiv's rounding and
 * its -1 failure result, and FormatMessageW with system texts, inserts and a buffer it allocates
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace {

TEST(Errors, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        // The new thread's starting value travels back as its exit code, since the main thread
        // cannot read another thread's last error.
        DWORD inherited = GetLastError();
        SetLastError(ERROR_INVALID_DATA);
        return inherited;
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  // Starts at 99 so that the expected 0 has to come from GetExitCodeThread.
  DWORD code = 99;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Errors, MulDivRoundsAndReportsOverflow) {
  // Halves round away from zero: 10 * 3 / 4 = 7.5 gives 8, and -5 / 2 = -2.5 gives -3. A zero
  // divisor or a quotient outside 32 bits gives -1, as 0x40000000 * 4 does, while INT32_MIN still
  // fits.
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},  {5, 1, 2, 3},     {-5, 1, 2, -3}, {7, -1, 2, -4}, {600, 254, 600, 254},
      {1, 1, 0, -1},  {0x40000000, 4, 1, -1},           {-0x40000000, 2, 1, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// Turns C varargs into the va_list pointer that FormatMessageW takes for its inserts. On a result
// of 0, out is left as it was.
DWORD FromString(std::u16string* out, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  WCHAR buf[128];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buf, 128, &ap);
  va_end(ap);
  if (n) *out = buf;
  return n;
}

TEST(Errors, FormatMessage) {
  WCHAR buf[600];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                           0, buf, 519, nullptr);
  EXPECT_EQ(std::u16string(buf, n), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, buf, 519, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  std::u16string text;
  // %1 defaults to a string and %2!d! takes a printf format; %n writes the CR LF and %0 ends the
  // text without adding another.
  ASSERT_GT(FromString(&text, u"%1 has %2!d! pages%n%0", u"doc", 3), 0u);
  EXPECT_EQ(text, u"doc has 3 pages\r\n");
  LPWSTR allocated = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer that receives the
  // block, hence the cast; the caller must release it with LocalFree.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                     u"keep %1 as is", 0, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated, n), u"keep %1 as is");
  EXPECT_EQ(LocalFree(allocated), nullptr);
}

}  // namespace
