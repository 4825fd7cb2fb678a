// cvxtest_events: a document-event dialog DLL for the tests. Its
// VDisplayDialog records each call; CvxTestTakeDuplexCalls hands the record
// of the last one to the test and clears the count.
#include <cstring>

#include "common/duplexdata.h"

namespace {
CVDUPLEXDATA g_last;
BOOL g_fAsync = FALSE;
HANDLE g_hValue = nullptr;
int g_cCalls = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) void WINAPI VDisplayDialog(CVDUPLEXDATA data, BOOL fAsync,
                                                                              HANDLE hValue) {
  g_last = data;
  g_fAsync = fAsync;
  g_hValue = hValue;
  g_cCalls++;
}

extern "C" __attribute__((visibility("default"))) int CvxTestTakeDuplexCalls(CVDUPLEXDATA* pData, BOOL* pfAsync,
                                                                              HANDLE* phValue) {
  if (pData != nullptr) std::memcpy(pData, &g_last, sizeof(g_last));
  if (pfAsync != nullptr) *pfAsync = g_fAsync;
  if (phValue != nullptr) *phValue = g_hValue;
  int c = g_cCalls;
  g_cCalls = 0;
  return c;
}
