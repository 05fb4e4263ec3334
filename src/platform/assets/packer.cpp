// Build-time tool: packs every file under the UI's build folder into one blob
// (brotli-compressed where that makes it smaller) and writes a tiny C source that
// embeds the blob with the assembler's .incbin, so the executable carries the
// bundle without a giant generated array.
//
//   plixta_asset_packer <ui-dist-dir> <out-blob> <out-c-source>
//
// When the folder is missing or holds no index.html, a one-page bundle saying
// that the UI was not built is packed instead.
//
// The source also lists the page policy's script hashes: "'sha256-" + base64
// of the SHA-256 digest + "'" of every JavaScript file of the bundle, sorted
// by that text, so the policy always names the scripts of this very build.
#include <sodium.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/assets/blob_format.hpp"
#include "platform/assets/brotli_encode.hpp"

namespace fs = std::filesystem;
using namespace plixta::platform::assets;

namespace {

constexpr const char* kNotBuiltPage =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Plixta</title></head>\n"
    "<body><h1>Plixta</h1><p>The user interface was not built. Run <code>./scripts/build</code> "
    "(it builds ui/dist and then the core) and start Plixta again.</p></body></html>\n";

struct Entry {
  std::string path;  // "/index.html"
  std::string bytes;
};

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = std::move(s).str();
  return static_cast<bool>(in) || in.eof();
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::vector<Entry> collect(const fs::path& dist) {
  std::vector<Entry> entries;
  std::error_code ec;
  if (!fs::is_regular_file(dist / "index.html", ec)) return entries;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    fs::path rel = fs::relative(it->path(), dist, ec);
    if (ec) continue;
    bool hidden = false;
    for (const auto& part : rel) hidden = hidden || part.string().starts_with(".");
    if (hidden) continue;  // build stamps and editor files
    Entry e;
    const std::string relative = rel.generic_string();
    e.path.reserve(relative.size() + 1);
    e.path.push_back('/');
    e.path.append(relative);
    if (!read_file(it->path(), e.bytes)) {
      std::cerr << "plixta_asset_packer: cannot read " << it->path() << "\n";
      std::exit(1);
    }
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

bool is_script(const std::string& path) { return path.ends_with(".js"); }

std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + text + "'";
}

std::string escape_for_asm(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: plixta_asset_packer <ui-dist-dir> <out-blob> <out-c-source>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path blob_path = fs::absolute(argv[2]);
  const fs::path source_path = argv[3];

  if (sodium_init() < 0) {
    std::cerr << "plixta_asset_packer: libsodium failed to start\n";
    return 1;
  }
  std::vector<Entry> entries = collect(dist);
  if (entries.empty()) entries.push_back({"/index.html", kNotBuiltPage});
  std::vector<std::string> hashes;
  for (const Entry& e : entries)
    if (is_script(e.path)) hashes.push_back(script_hash(e.bytes));
  std::sort(hashes.begin(), hashes.end());

  std::string blob(blob::kMagic);
  put_u32(blob, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    std::string packed = e.bytes;
    std::uint32_t flags = 0;
    if (auto compressed = brotli_compress(e.bytes); compressed && compressed->size() < e.bytes.size()) {
      packed = std::move(*compressed);
      flags = blob::kFlagBrotli;
    }
    put_u32(blob, static_cast<std::uint32_t>(e.path.size()));
    put_u32(blob, flags);
    put_u64(blob, packed.size());
    blob += e.path;
    blob += packed;
  }

  {
    std::ofstream out(blob_path, std::ios::binary | std::ios::trunc);
    out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    if (!out) {
      std::cerr << "plixta_asset_packer: cannot write " << blob_path << "\n";
      return 1;
    }
  }
  // The checksum in the comment changes the source text whenever the blob
  // changes, so compiler caches never hand back an object with an old bundle.
  const unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(blob.data()), static_cast<uInt>(blob.size()));
  std::ostringstream c;
  c << "/* Generated by plixta_asset_packer: " << entries.size() << " files, " << blob.size()
    << " bytes, crc32 " << std::hex << crc << std::dec << ". */\n"
    << "__asm__(\".section .rodata\\n\"\n"
    << "        \".global plixta_asset_blob_begin\\n\"\n"
    << "        \".type plixta_asset_blob_begin, @object\\n\"\n"
    << "        \".balign 16\\n\"\n"
    << "        \"plixta_asset_blob_begin:\\n\"\n"
    << "        \".incbin \\\"" << escape_for_asm(escape_for_asm(blob_path.string())) << "\\\"\\n\"\n"
    << "        \".global plixta_asset_blob_end\\n\"\n"
    << "        \".type plixta_asset_blob_end, @object\\n\"\n"
    << "        \"plixta_asset_blob_end:\\n\"\n"
    << "        \".byte 0\\n\"\n"
    << "        \".previous\\n\");\n";
  // Hash texts hold only base64 characters, quotes and a dash: no escaping needed.
  c << "const char* const plixta_script_hashes[] = {";
  for (const std::string& h : hashes) c << "\n    \"" << h << "\",";
  c << "\n    0};\n";
  std::string text = std::move(c).str();
  std::string old;
  if (read_file(source_path, old) && old == text) return 0;  // unchanged: keep the time stamp
  std::ofstream out(source_path, std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
