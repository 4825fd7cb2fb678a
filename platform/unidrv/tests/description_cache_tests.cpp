// The parsed form of a description kept in the system folder: read in place
// of the text while sound and current, rebuilt when damaged or when any
// source file changes, and always equal to a fresh parse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/testing.h"
#include "platform/unidrv/description.h"

namespace cvx::unidrv {
namespace {

namespace fs = std::filesystem;

fs::path SourceModelFolder() {
  // This file is platform/unidrv/tests/ in the source tree.
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "models" / "office";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// CRC-32 (the reflected 0xEDB88320 polynomial of zip and PNG).
uint32_t Crc32(const std::string& bytes, size_t from, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < from + count; ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Makes the header agree with the payload again: length and both checksums
// (header layout: magic 0-7, version 8, header size 12, payload length 16,
// payload CRC 24, header CRC 28; the payload follows at 32).
void Reseal(std::string& b) {
  const uint64_t length = b.size() - 32;
  Put32(b, 16, static_cast<uint32_t>(length));
  Put32(b, 20, static_cast<uint32_t>(length >> 32));
  Put32(b, 24, Crc32(b, 32, length));
  Put32(b, 28, Crc32(b, 0, 28));
}

class DescriptionCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = cvx::testing::SystemRoot();
    root_ = fs::temp_directory_path() / ("cvx_unidrv_cache_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "C" / "drivers";
    fs::create_directories(folder_);
    for (const char* name : {"cvxoffice.gpd", "cvxoffice-doc.gpi", "cvxoffice-model.gpi"})
      fs::copy_file(SourceModelFolder() / name, folder_ / name);
    cvx::testing::SetSystemRoot(root_.string());
    main_ = (folder_ / "cvxoffice.gpd").string();
    cache_ = folder_ / "cvxoffice.bud";
  }
  void TearDown() override {
    cvx::testing::SetSystemRoot(saved_root_);
    fs::remove_all(root_);
  }

  // What parsing the text as it is now gives, without any parsed form.
  PrinterDescription Fresh() const {
    LoadResult r = PrinterDescription::Parse(ReadFile(main_), main_);
    EXPECT_TRUE(r) << r.error.ToString();
    return r ? *r.description : PrinterDescription();
  }
  PrinterDescription Loaded() const {
    LoadResult r = PrinterDescription::Load(main_);
    EXPECT_TRUE(r) << r.error.ToString();
    return r ? *r.description : PrinterDescription();
  }

  std::string saved_root_;
  fs::path root_, folder_, cache_;
  std::string main_;
};

TEST_F(DescriptionCacheTest, ParsedFormIsWrittenThenReadAndEqualsAFreshParse) {
  EXPECT_EQ(PrinterDescription::CachePath(main_), cache_.string());
  EXPECT_EQ(PrinterDescription::CachePath((SourceModelFolder() / "cvxoffice.gpd").string()), "");

  const PrinterDescription first = Loaded();
  ASSERT_TRUE(fs::exists(cache_));
  const PrinterDescription fresh = Fresh();
  EXPECT_TRUE(first == fresh);
  EXPECT_EQ(fresh.Files().size(), 3u);
  const PrinterDescription second = Loaded();
  EXPECT_TRUE(second == fresh);
  EXPECT_EQ(second.FeatureIndex("papersize"), fresh.FeatureIndex("PaperSize"));

  // A parsed form that is sound is what the next load reads: a model name
  // changed in it (and sealed again) shows up.
  std::string bytes = ReadFile(cache_);
  const size_t at = bytes.find(fresh.ModelName());
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'Q';
  Reseal(bytes);
  WriteFile(cache_, bytes);
  EXPECT_EQ(Loaded().ModelName()[0], 'Q');
}

struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
};

TEST_F(DescriptionCacheTest, DamagedParsedFormIsRebuiltNeverTrusted) {
  // Sources changed long ago, so that a sound form is never written again
  // only to record them as settled.
  for (const auto& e : fs::directory_iterator(folder_))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
  Loaded();
  const std::string sound = ReadFile(cache_);
  const PrinterDescription fresh = Fresh();
  std::vector<Damage> damages = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"cut inside the header", [](std::string& b) { b.resize(20); }},
      {"other magic", [](std::string& b) { b[0] = 'X'; }},
      {"byte changed in the payload", [](std::string& b) { b[b.size() / 2] ^= 0x40; }},
      {"payload cut, header not", [](std::string& b) { b.resize(b.size() - 7); }},
      {"other version, sealed", [](std::string& b) { Put32(b, 8, 99); Reseal(b); }},
      {"bytes appended, sealed", [](std::string& b) { b += "xyz"; Reseal(b); }},
      {"huge source count, sealed", [](std::string& b) { Put32(b, 32, 0xFFFFFFF0u); Reseal(b); }},
      {"huge text length, sealed", [](std::string& b) { Put32(b, 36, 0x7FFFFFFFu); Reseal(b); }},
  };
  // Payloads cut anywhere and sealed again: every count and length is checked.
  for (int k = 0; k < 64; ++k) {
    damages.push_back({"payload cut and sealed", [k](std::string& b) {
                         b.resize(32 + (b.size() - 32) * static_cast<size_t>(k) / 64);
                         Reseal(b);
                       }});
  }
  for (const Damage& d : damages) {
    std::string bytes = sound;
    d.apply(bytes);
    WriteFile(cache_, bytes);
    EXPECT_TRUE(Loaded() == fresh) << d.what;
    // Rebuilt: a sound form again (the next load trusts it and leaves it
    // as it is; a rebuild would stamp new read times into it).
    const std::string rebuilt = ReadFile(cache_);
    EXPECT_EQ(rebuilt.size(), sound.size()) << d.what << ": not rebuilt";
    EXPECT_TRUE(Loaded() == fresh) << d.what;
    EXPECT_TRUE(ReadFile(cache_) == rebuilt) << d.what << ": the rebuilt form is not sound";
  }
}

TEST_F(DescriptionCacheTest, ChangedSourceFileRebuilds) {
  const fs::path include = folder_ / "cvxoffice-doc.gpi";
  // Sources written just before they are read (as here) are compared by
  // their contents; sources last changed long before are compared by time
  // and size, and an edit moves the time.
  for (const bool settled : {false, true}) {
    if (settled)
      for (const auto& e : fs::directory_iterator(folder_))
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
    Loaded();
    // The same size, so that only the contents (or the time) tell.
    std::string text = ReadFile(include);
    const size_t at = text.find("*Name: \"");
    ASSERT_NE(at, std::string::npos);
    text[at + 8] = text[at + 8] == 'Z' ? 'Y' : 'Z';
    WriteFile(include, text);
    PrinterDescription changed = Loaded();
    EXPECT_TRUE(changed == Fresh()) << settled;
    std::string loaded = ReadFile(cache_);
    EXPECT_NE(loaded.find(text.substr(at + 8, 6)), std::string::npos) << settled;
  }

  std::string main_text = ReadFile(main_);
  main_text += "\n*% a comment at the end\n";
  WriteFile(main_, main_text);
  EXPECT_TRUE(Loaded() == Fresh());

  // An include that is gone is an error, not the old parsed form.
  fs::remove(folder_ / "cvxoffice-model.gpi");
  const LoadResult r = PrinterDescription::Load(main_);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.reason.find("cvxoffice-model.gpi"), std::string::npos) << r.error.ToString();
}

// The shared form: one object while the files keep their bytes, a new one as
// soon as an include changes (same size, same instant), and an error rather
// than the old object once a file is gone.
TEST_F(DescriptionCacheTest, SharedDescriptionIsReadAgainWhenASourceChanges) {
  DescriptionError error;
  const auto first = PrinterDescription::LoadShared(main_, &error);
  ASSERT_TRUE(first) << error.ToString();
  EXPECT_EQ(PrinterDescription::LoadShared(main_), first);

  const fs::path include = folder_ / "cvxoffice-doc.gpi";
  std::string text = ReadFile(include);
  const size_t at = text.find("*Name: \"");
  ASSERT_NE(at, std::string::npos);
  text[at + 8] = text[at + 8] == 'Z' ? 'Y' : 'Z';
  WriteFile(include, text);
  const auto changed = PrinterDescription::LoadShared(main_);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, first);
  EXPECT_TRUE(*changed == Fresh());
  EXPECT_FALSE(*first == *changed);

  fs::remove(folder_ / "cvxoffice-model.gpi");
  EXPECT_FALSE(PrinterDescription::LoadShared(main_, &error));
  EXPECT_NE(error.reason.find("cvxoffice-model.gpi"), std::string::npos) << error.ToString();
}

}  // namespace
}  // namespace cvx::unidrv
