#pragma once
// A pull reader over JSON text, for readers that walk a document without
// building it whole (board files, answer bodies with many rows). It applies
// the same rules as json::parse: strict UTF-8, 127 levels of nesting at most,
// integers apart from floats, duplicate keys kept. Every error it answers ends
// with " at line L column C", counted where reading stopped.
#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::json {

class Reader {
 public:
  // The text is not copied: it must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  // The first byte of the next token after whitespace, or '\0' at the end.
  char peek();

  // One whole value at the cursor.
  Result<Value> read_value();
  Status skip_value();

  // Objects: after begin_object, call next_member until it answers false; it
  // reads the separators, the key and the colon.
  Status begin_object();
  Result<bool> next_member(std::string& key);
  // Arrays: after begin_array, call next_item until it answers false; a true
  // answer leaves the cursor on the item's value.
  Status begin_array();
  Result<bool> next_item();

  // Only whitespace may follow the document.
  Status finish();

  // `message` with the position reached so far.
  std::string at(std::string_view message) const;

 private:
  friend class ParserCore;
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  bool first_ = false;  // no member/item read yet in the current container
};

}  // namespace plixta::json
