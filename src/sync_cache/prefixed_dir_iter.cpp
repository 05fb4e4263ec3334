#include "sync_cache/prefixed_dir_iter.hpp"

#include <system_error>

#include "textutil/text.hpp"

namespace plixta::sync_cache {

std::optional<std::string> PrefixedDirIter::next() {
  std::size_t errors_in_a_row = 0;
  while (!finished_) {
    if (listing_ == std::filesystem::directory_iterator()) {
      finished_ = true;
      listing_ = std::filesystem::directory_iterator();  // closes the folder handle
      return std::nullopt;
    }
    // File names are bytes here; as text, invalid UTF-8 becomes U+FFFD.
    std::string name = text::utf8_lossy(listing_->path().filename().string());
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
