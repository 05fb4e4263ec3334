// Stores one picture the way save_image does (image id "bench") into the
// given folder: WebP at once, or with "deferred" the stored form first and
// then the WebP replacement the background conversion writes, from the
// picture the save decoded. Usage: images_save_once IN OUT_DIR [deferred]
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "images/conversion.hpp"
#include "images/file_io.hpp"
#include "images/store.hpp"

int main(int argc, char** argv) {
  const bool deferred = argc == 4 && std::string_view(argv[3]) == "deferred";
  if (argc != 3 && !deferred) {
    std::fprintf(stderr, "usage: %s IN OUT_DIR [deferred]\n", argv[0]);
    return 2;
  }
  std::error_code ec;
  const std::string bytes = plixta::images::read_whole_file(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "%s\n", ec.message().c_str());
    return 1;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(out);
  auto saved = plixta::images::process_saved_image(out, "bench", bytes, true, deferred);
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  if (saved->pending) {
    auto& pending = *saved->pending;
    auto replaced = plixta::images::write_webp_replacement("bench", pending.file_name, out, pending.decoded);
    if (!replaced) {
      std::fprintf(stderr, "%s\n", replaced.error().c_str());
      return 1;
    }
  }
  std::printf("%ux%u\n", saved->result.width, saved->result.height);
  return 0;
}
