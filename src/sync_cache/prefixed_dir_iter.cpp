#include "sync_cache/prefixed_dir_iter.hpp"

#include <system_error>

namespace plixta::sync_cache {

namespace {

// File names are bytes here; as text, each invalid UTF-8 sequence becomes U+FFFD.
std::string name_as_text(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  auto b = [&](std::size_t k) -> unsigned {
    return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u;
  };
  auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  while (i < bytes.size()) {
    unsigned b0 = b(0);
    std::size_t n = 0;
    if (b0 < 0x80) {
      n = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
      n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2) && !(b0 == 0xE0 && b(1) < 0xA0) &&
               !(b0 == 0xED && b(1) >= 0xA0)) {
      n = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3) && !(b0 == 0xF0 && b(1) < 0x90) &&
               !(b0 == 0xF4 && b(1) >= 0x90)) {
      n = 4;
    }
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> PrefixedDirIter::next() {
  std::size_t errors_in_a_row = 0;
  while (!finished_) {
    if (listing_ == std::filesystem::directory_iterator()) {
      finished_ = true;
      listing_ = std::filesystem::directory_iterator();  // closes the folder handle
      return std::nullopt;
    }
    std::string name = name_as_text(listing_->path().filename().string());
    std::error_code ec;
    listing_.increment(ec);
    if (ec) {
      // An entry the listing could not read: skip it, but do not walk forever
      // over a listing that never ends.
      if (++errors_in_a_row >= kMaxListingErrorsInARow) {
        finished_ = true;
        listing_ = std::filesystem::directory_iterator();
      }
      if (listing_ == std::filesystem::directory_iterator()) finished_ = true;
    } else {
      errors_in_a_row = 0;
    }
    if (name.size() >= prefix_.size() && std::string_view(name).substr(0, prefix_.size()) == prefix_) return name;
  }
  return std::nullopt;
}

std::optional<std::string> next_dir_entry_with_prefix(PrefixedDirIter& walk) { return walk.next(); }

}  // namespace plixta::sync_cache
