// Stores one picture the way save_image does (image id "bench", WebP now,
// no deferral) into the given folder. Usage: images_save_once IN OUT_DIR
#include <cstdio>
#include <filesystem>

#include "images/file_io.hpp"
#include "images/store.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT_DIR\n", argv[0]);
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
  auto saved = plixta::images::process_saved_image(out, "bench", bytes, true, false);
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  std::printf("%ux%u\n", saved->result.width, saved->result.height);
  return 0;
}
