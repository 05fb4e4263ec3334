#pragma once
// Where an exported board may be written: only to a path the user chose in
// the save dialog, once. `ExportAuthorizations` holds those one-use grants.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::export_ {

// The path rule of both export commands: not blank, no NUL, not a network
// ("//") path, absolute, with an extension among png, jpg, jpeg and pdf.
// Answers the path as given (untrimmed).
Result<std::string> validate_export_path(std::string_view path);

// The one-use grants of this process. Paths compare by component: repeated
// separators, a trailing separator and "." segments do not count.
class ExportAuthorizations {
 public:
  void grant(std::string_view path);
  // True when the path was granted; the grant is used up.
  bool take(std::string_view path);

 private:
  std::mutex mutex_;
  std::set<std::string> granted_;
};

// The process-wide instance, created empty on first use.
ExportAuthorizations& export_authorizations();

}  // namespace plixta::export_
