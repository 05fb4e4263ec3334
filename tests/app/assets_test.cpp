// The UI bundle: what the packer writes reads back byte for byte, a missing
// build gets the notice page, and look-ups fall back to index.html.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/assets/assets.hpp"

namespace plixta::platform::assets {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a temporary tree with `dist/assets`, named after the process id so that test
// processes running side by side do not share it, and wiped first in case an earlier run left
// files behind.
class Packer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plixta-packer-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dist" / "assets");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the packer named by `PLIXTA_ASSET_PACKER` with the dist folder, the blob output and the C
  // source output, each single-quoted so that the shell passes it as one argument. On a failed
  // read it returns an empty list, so the caller's size assertion fails instead of indexing into
  // nothing.
  std::vector<Asset> pack(const fs::path& dist) {
    const std::string cmd = std::string(PLIXTA_ASSET_PACKER) + " '" + dist.string() + "' '" +
                            (dir_ / "out.bin").string() + "' '" + (dir_ / "out.c").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    blob_ = slurp(dir_ / "out.bin");
    auto read = read_blob(blob_);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : std::vector<Asset>{};
  }

  fs::path dir_;
  std::string blob_;
};

// 20000 copies of one letter compress well, while 4096 bytes from an mt19937 seeded with 7 do not,
// so only the script should be stored compressed.
TEST_F(Packer, EveryFileReadsBackAndIncompressibleFilesStayRaw) {
  std::string script(20000, 'x');
  std::string noise;
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>(random() & 0xff));
  std::ofstream(dir_ / "dist" / "index.html") << "<!doctype html><div id=\"root\"></div>";
  std::ofstream(dir_ / "dist" / "assets" / "index-abc.js") << script;
  std::ofstream(dir_ / "dist" / "assets" / "font.woff2", std::ios::binary) << noise;
  std::ofstream(dir_ / "dist" / ".plixta-built") << "";

  const auto assets = pack(dir_ / "dist");
  // Entries come back sorted by path: "/assets/font.woff2", then "/assets/index-abc.js", then
  // "/index.html", because "/a" sorts before "/i". The empty ".plixta-built" stamp is left out.
  ASSERT_EQ(assets.size(), 3u) << "the build stamp is not packed";
  EXPECT_EQ(assets[0].path, "/assets/font.woff2");
  EXPECT_EQ(assets[0].mime, "font/woff2");
  EXPECT_FALSE(assets[0].brotli);
  EXPECT_EQ(assets[1].path, "/assets/index-abc.js");
  EXPECT_TRUE(assets[1].brotli) << "the bundle is stored brotli-compressed";
  EXPECT_LT(assets[1].bytes.size(), script.size());
  EXPECT_EQ(contents(assets[1]).value(), script);
  EXPECT_EQ(contents(assets[0]).value(), noise);
  EXPECT_EQ(assets[2].path, "/index.html");
  EXPECT_EQ(assets[2].mime, "text/html; charset=utf-8");

  // The generated C source pulls in the blob file with `.incbin` by its path rather than spelling
  // out the bytes.
  const std::string source = slurp(dir_ / "out.c");
  EXPECT_NE(source.find(".incbin"), std::string::npos);
  EXPECT_NE(source.find((dir_ / "out.bin").string()), std::string::npos);
}

// Builds a "'sha256-<base64>'" source in standard padded base64; the buffer size from
// `sodium_base64_ENCODED_LEN` includes room for the terminating NUL.
std::string expected_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + text + "'";
}

// Only files ending in ".js" are hashed. The list must appear as one null-terminated array with
// each hash, sorted, on its own line, so the expected text is built in exactly that layout.
TEST_F(Packer, ListsTheHashOfEveryScriptSorted) {
  std::ofstream(dir_ / "dist" / "index.html") << "<!doctype html>";
  std::ofstream(dir_ / "dist" / "assets" / "a.js") << "console.log(1)";
  std::ofstream(dir_ / "dist" / "assets" / "b.js") << "export const b = 2;";
  std::ofstream(dir_ / "dist" / "assets" / "style.css") << "body{}";
  pack(dir_ / "dist");
  std::vector<std::string> hashes = {expected_hash("console.log(1)"), expected_hash("export const b = 2;")};
  std::sort(hashes.begin(), hashes.end());
  const std::string source = slurp(dir_ / "out.c");
  std::string listed = "const char* const plixta_script_hashes[] = {";
  for (const std::string& h : hashes) listed += "\n    \"" + h + "\",";
  listed += "\n    0};";
  EXPECT_NE(source.find(listed), std::string::npos) << source;
  EXPECT_EQ(source.find(expected_hash("body{}")), std::string::npos) << "style sheets are not scripts";
}

// The hash table compiled into the program must match the scripts compiled into it, so a bundle
// and hash table from different builds fail here.
TEST(EmbeddedBundle, ScriptHashesAreThoseOfTheEmbeddedScripts) {
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> hashes;
  for (const Asset& a : all())
    if (a.path.ends_with(".js")) hashes.push_back(expected_hash(contents(a).value()));
  std::sort(hashes.begin(), hashes.end());
  const auto embedded = script_hashes();
  EXPECT_EQ(std::vector<std::string>(embedded.begin(), embedded.end()), hashes);
}

// A dist folder that does not exist still yields a single "/index.html" holding the notice page.
TEST_F(Packer, MissingBuildPacksTheNoticePage) {
  const auto assets = pack(dir_ / "no-such-dist");
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].path, "/index.html");
  EXPECT_NE(contents(assets[0]).value().find("The user interface was not built"), std::string::npos);
}

TEST(AssetBlob, DamagedBlobsAreRefused) {
  EXPECT_FALSE(read_blob(""));
  // The explicit length 30 keeps the embedded zero bytes, which would otherwise end the literal
  // early.
  EXPECT_FALSE(read_blob("NOTASSET\x01\0\0\0"));
  EXPECT_FALSE(read_blob(std::string("PLXASSET\x01\0\0\0\x05\0\0\0\0\0\0\0\xff\0\0\0\0\0\0\0/a", 30)));
  EXPECT_FALSE(unbrotli("not brotli at all"));
}

// Any unknown path, even one under "/assets", resolves to the entry page, while each packed path
// resolves to its own entry; pointers are compared, so this is the same object, not merely equal
// content.
TEST(EmbeddedBundle, UnknownPathsAnswerTheEntryPage) {
  const Asset* index = find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(find("/"), index);
  EXPECT_EQ(find("/boards/123"), index);
  EXPECT_EQ(find("/assets/missing.js"), index);
  for (const Asset& a : all()) EXPECT_EQ(find(a.path), &a);
}

// Extensions match without regard to case, and a dot in a folder name does not count as an
// extension. A missing or unknown extension gives "text/plain".
TEST(MimeTypes, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.js", "text/javascript; charset=utf-8"}, {"/a.CSS", "text/css; charset=utf-8"},
      {"/x/s.wasm", "application/wasm"},           {"/i.svg", "image/svg+xml"},
      {"/noext", "text/plain"},                    {"/dir.v2/file", "text/plain"},
      {"/a.unknownext", "text/plain"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace plixta::platform::assets
