// The committed sample documents: what the generator writes, whole and
// readable, and each draws a page.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/emfplay.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error. Two missing files would
// therefore compare equal, which is why the comparison below also checks that the fresh one is not
// empty.
std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const char* kDocs[] = {"text.emf", "shapes.emf", "photo.emf"};

TEST(SampleDocuments, CommittedFilesAreWhatTheGeneratorWrites) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/cvx-docs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string out = tmpl;
  std::string cmd = std::string(CVX_MAKE_DOCUMENTS) + " " + out + " > /dev/null";
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (const char* d : kDocs) {
    auto made = Read(out + "/" + d), committed = Read(std::string(CVX_DOCUMENTS_DIR) + "/" + d);
    EXPECT_FALSE(made.empty()) << d;
    // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure message.
    EXPECT_TRUE(made == committed) << d << " differs from a fresh one: run make_sample_documents models/documents";
  }
  std::filesystem::remove_all(out);
}

// The larger pages go into a folder the generator makes when it is
// missing; a place where no file can be made is refused with a message.
TEST(SampleDocuments, TheGeneratorMakesItsFolderAndRefusesOneItCannotWriteIn) {
  char tmpl[] = "/tmp/cvx-docs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/new/folder";
  ASSERT_EQ(system((std::string(CVX_MAKE_DOCUMENTS) + " --large " + out + " > /dev/null").c_str()), 0);
  for (const char* d : {"map.emf", "ledger.emf", "mesh.emf", "icons.emf", "scan.emf"})
    EXPECT_TRUE(std::filesystem::file_size(out + "/" + d) > 1000) << d;
  const std::string blocked = std::string(tmpl) + "/a-file";
  // A plain file stands where a folder is needed, so making the folder and opening files under it
  // both fail, whatever the user's permissions.
  std::ofstream(blocked) << "in the way";
  const int status = system((std::string(CVX_MAKE_DOCUMENTS) + " " + blocked + "/docs > /dev/null 2>&1").c_str());
  // system returns a wait status, not the exit code. Code 1 is the generator's write failure; its
  // usage error would be 2.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::filesystem::remove_all(tmpl);
}

TEST(SampleDocuments, EachPlaysIntoAPage) {
  for (const char* d : kDocs) {
    auto bytes = Read(std::string(CVX_DOCUMENTS_DIR) + "/" + d);
    std::string why;
    ASSERT_TRUE(cvx::gdi::CheckEmfFile(bytes, &why)) << d << ": " << why;
    EXPECT_LT(bytes.size(), 200000u) << d;
    HENHMETAFILE emf = SetEnhMetaFileBits((UINT)bytes.size(), bytes.data());
    ASSERT_NE(emf, nullptr) << d;
    // a letter page at 50 dpi
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 425, 550, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    RECT all{0, 0, 425, 550};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(PlayEnhMetaFile(dc, emf, &all)) << d << ": " << cvx::gdi::LastPlayStats().error;
    EXPECT_EQ(cvx::gdi::LastPlayStats().skipped, 0u) << d;
    // Rows are padded to 4 bytes: 425 * 3 = 1275 becomes 1276, times 550 rows is 701800 bytes. The
    // one padding byte per row can add at most 550 to the count, well under the 2000 asked for.
    size_t ink = 0, n = (size_t)(((425 * 3 + 3) & ~3) * 550);
    for (size_t i = 0; i < n; ++i) ink += ((BYTE*)bits)[i] != 0xFF;
    EXPECT_GT(ink, 2000u) << d;
    // The DC goes first because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(bmp);
    DeleteEnhMetaFile(emf);
  }
}

}  // namespace
