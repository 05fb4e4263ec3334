/*
 * Loads .env settings into the process environment without overriding variables that are already
 * set. load_dotenv walks up from the working directory to the nearest .env, reads its bytes and
 * passes them to apply_dotenv, which drops a byte order mark, cuts the text before the first line
 * holding invalid UTF-8 and runs Parser on what remains. Parser reads one KEY=value statement per
 * line, with single-quoted, double-quoted or unquoted values and $NAME substitution, looking up
 * and setting variables through an Environment. It stops at the first bad statement and reports
 * that line with the error's column.
 */
#include "app/dotenv.hpp"
#include "textutil/text.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plixta::app {
namespace fs = std::filesystem;
namespace {

bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Keys may contain dots after the first character, but is_ref_char excludes them, so a $NAME
// reference stops at a dot.
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9') || c == '.'; }
bool is_ref_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Parser {
 public:
  Parser(std::string_view text, const Environment& env) : s_(text), env_(env) {}

  DotenvOutcome run() {
    DotenvOutcome out;
    while (pos_ < s_.size()) {
      line_start_ = pos_;
      skip_blanks();
      if (at_end_of_line()) {
        next_line();
        continue;
      }
      if (s_[pos_] == '#') {
        skip_to_end_of_line();
        next_line();
        continue;
      }
      std::string key, value;
      if (!statement(key, value)) {
        out.kind = DotenvOutcome::Kind::ParseError;
        out.error = describe_error();
        return out;
      }
      // An existing variable wins; since each value is set immediately, later lines see earlier
      // ones, and a duplicate key keeps its first value.
      if (!env_.get(key)) {
        env_.set(key, value);
        ++out.assigned;
      }
      next_line();
    }
    return out;
  }

 private:
  std::string_view s_;
  const Environment& env_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  // The position where the failing rule gave up, later turned into a column within the line.
  std::size_t error_at_ = 0;

  bool at_end_of_line() const { return pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r'; }
  void skip_blanks() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  }
  void skip_to_end_of_line() {
    while (!at_end_of_line()) ++pos_;
  }
  void next_line() {
    // Accepts "\n", "\r\n" and a lone "\r" as line endings.
    if (pos_ < s_.size() && s_[pos_] == '\r') ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
  }
  bool error() {
    error_at_ = pos_;
    return false;
  }

  std::string describe_error() const {
    std::size_t end = s_.find('\n', line_start_);
    // Traced on the text A="x: the unterminated quote fails at the end, giving "Error parsing
    // line: 'A="x', error at line index: 4".
    std::string_view line = s_.substr(line_start_, end == std::string_view::npos ? std::string_view::npos : end - line_start_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return fmt::format("Error parsing line: '{}', error at line index: {}", line, error_at_ - line_start_);
  }

  bool statement(std::string& key, std::string& value) {
    // "export" must be followed by a blank, so a key such as exportX is read as an ordinary key.
    if (s_.substr(pos_).starts_with("export") && pos_ + 6 < s_.size() && is_blank(s_[pos_ + 6])) {
      pos_ += 6;
      skip_blanks();
    }
    if (pos_ >= s_.size() || !is_key_start(s_[pos_])) return error();
    const std::size_t key_begin = pos_;
    while (pos_ < s_.size() && is_key_char(s_[pos_])) ++pos_;
    key = std::string(s_.substr(key_begin, pos_ - key_begin));
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != '=') return error();
    ++pos_;
    skip_blanks();
    if (pos_ < s_.size() && s_[pos_] == '\'') {
      if (!single_quoted(value)) return false;
    } else if (pos_ < s_.size() && s_[pos_] == '"') {
      if (!double_quoted(value)) return false;
    } else {
      return unquoted(value);
    }
    // After a quoted value only blanks or a comment may follow.
    skip_blanks();
    if (pos_ < s_.size() && s_[pos_] == '#') skip_to_end_of_line();
    if (!at_end_of_line()) return error();
    return true;
  }

  // Takes the text literally with no escapes or substitution; because find looks past newlines,
  // the value may span lines.
  bool single_quoted(std::string& value) {
    ++pos_;
    const std::size_t end = s_.find('\'', pos_);
    if (end == std::string_view::npos) return error();
    value = std::string(s_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return true;
  }

  // Reads until the closing quote, across newlines if needed, handling escapes and substitution;
  // an unterminated value fails at the end of the text.
  bool double_quoted(std::string& value) {
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= s_.size()) break;
        const char e = s_[pos_ + 1];
        switch (e) {
          case 'n': value += '\n'; break;
          case 'r': value += '\r'; break;
          case 't': value += '\t'; break;
          case '\\': case '"': case '\'': case '$': value += e; break;
          // Steps one place so the error points at the unknown escape letter rather than at the
          // backslash.
          default: pos_ += 1; return error();
        }
        pos_ += 2;
        continue;
      }
      if (c == '$') {
        substitute(value);
        continue;
      }
      value += c;
      ++pos_;
    }
    return error();
  }

  bool unquoted(std::string& value) {
    while (!at_end_of_line()) {
      const char c = s_[pos_];
      // A '#' starts a comment only at the start of the value or after a blank, so a#b keeps its
      // '#'.
      if (c == '#' && (value.empty() || is_blank(value.back()))) {
        skip_to_end_of_line();
        break;
      }
      if (c == '\'' || c == '"') return error();
      if (c == '\\' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == '$' || s_[pos_ + 1] == '\\' || s_[pos_ + 1] == '#')) {
        value += s_[pos_ + 1];
        pos_ += 2;
        continue;
      }
      if (c == '$') {
        substitute(value);
        continue;
      }
      value += c;
      ++pos_;
    }
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    return true;
  }

  // At a '$': `${NAME}` or `$NAME` becomes the variable's value (empty when
  // unset); a lone '$' stays.
  void substitute(std::string& value) {
    // For example, ${HOME} or $HOME is replaced; in ${A-B} the name fails is_ref_char, so the '$'
    // is kept and the rest reads as plain text.
    std::size_t p = pos_ + 1;
    std::string name;
    if (p < s_.size() && s_[p] == '{') {
      const std::size_t close = s_.find('}', p + 1);
      if (close != std::string_view::npos) {
        name = std::string(s_.substr(p + 1, close - p - 1));
        bool ok = !name.empty();
        for (char ch : name) ok = ok && is_ref_char(ch);
        if (ok) {
          value += env_.get(name).value_or("");
          pos_ = close + 1;
          return;
        }
      }
    } else {
      while (p < s_.size() && is_ref_char(s_[p])) name += s_[p++];
      if (!name.empty()) {
        value += env_.get(name).value_or("");
        pos_ = p;
        return;
      }
    }
    value += '$';
    ++pos_;
  }
};

}  // namespace

// setenv with overwrite set to 0 leaves an existing value untouched, even when set is called.
Environment process_environment() {
  return Environment{
      [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
      },
      [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 0); },
  };
}

// Checks the start folder and then each parent; a missing file or a path part that is not a folder
// just moves the search up, while any other status error ends it with nothing found.
std::optional<fs::path> find_dotenv(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::nullopt;
  for (;;) {
    const fs::path candidate = dir / ".env";
    const fs::file_status status = fs::status(candidate, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return std::nullopt;
    if (!ec && fs::is_regular_file(status)) return candidate;
    // Only the root has no relative part, which ends the walk once the root has been checked.
    if (!dir.has_relative_path()) return std::nullopt;  // the root: nothing found
    dir = dir.parent_path();
  }
}

DotenvOutcome apply_dotenv(std::string_view bytes, const Environment& env) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  bool cut = false;
  if (const std::size_t bad = text::first_invalid_utf8(bytes); bad != std::string_view::npos) {
    // Keep only the whole lines before the one that is not valid UTF-8.
    const std::size_t line_start = bytes.rfind('\n', bad);
    // rfind from the bad byte finds the newline that ends the previous line; "A=1\nB=\xff" keeps
    // "A=1\n", while a bad first line keeps nothing.
    bytes = line_start == std::string_view::npos ? std::string_view{} : bytes.substr(0, line_start + 1);
    cut = true;
  }
  DotenvOutcome out = Parser(bytes, env).run();
  // A cut file that otherwise parsed reports IoError, so the truncation is not taken for a full
  // load; a parse error in the kept part takes precedence.
  if (cut && out.kind == DotenvOutcome::Kind::Applied) out.kind = DotenvOutcome::Kind::IoError;
  return out;
}

void load_dotenv() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return;
  const auto path = find_dotenv(cwd);
  if (!path) return;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  // A read failure, like a missing file or folder, skips loading without any message; only parse
  // errors are printed.
  if (in.bad()) return;
  const DotenvOutcome outcome = apply_dotenv(text.view(), process_environment());
  if (outcome.kind == DotenvOutcome::Kind::ParseError)
    std::fprintf(stderr, "Failed to parse .env file: %s\n", outcome.error.c_str());
}

}  // namespace plixta::app
