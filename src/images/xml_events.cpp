/*
 * Implements the pull reader. Each call of next looks at the byte at pos_ and hands off to one
 * reader per construct. That reader fills the event with views into the document and moves pos_
 * past what it read. Text runs, references and tags are told apart by their first byte, and "<!"
 * constructs by their opening keyword. Start tags push their name onto open_, end tags must match
 * the top and pop it, and empty-element tags leave it unchanged. An error returns a failed Status
 * with located's line and column and leaves pos_ where the construct began.
 */
#include "images/xml_events.hpp"

#include <algorithm>

namespace plixta::images {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that end a name inside a tag.
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\''; }

}  // namespace

XmlEventReader::XmlEventReader(std::string_view document) : doc_(document) {
  if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

std::string XmlEventReader::located(std::string_view what, std::size_t at) const {
  at = std::min(at, doc_.size());
  const std::string_view before = doc_.substr(0, at);
  // The line is 1 plus the newlines before the error. The column is the byte distance from the
  // last newline, so offset 0 and the byte right after a newline are both column 1.
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
  return std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Status XmlEventReader::next(XmlEvent& event) {
  event.name = {};
  event.text = {};
  event.attributes.clear();
  // Once the document is used up, every further call answers End.
  if (pos_ >= doc_.size()) {
    event.kind = XmlEventKind::End;
    return {};
  }
  const char c = doc_[pos_];
  if (c == '&') return read_reference(event);
  if (c != '<') {
    // A text run stops at each "&", so character data is split into separate events around each
    // reference.
    const std::size_t end = doc_.find_first_of("<&", pos_);
    const std::size_t stop = end == std::string_view::npos ? doc_.size() : end;
    event.kind = XmlEventKind::Text;
    event.text = doc_.substr(pos_, stop - pos_);
    pos_ = stop;
    return {};
  }
  const std::string_view rest = doc_.substr(pos_);
  if (rest.starts_with("</")) return read_end_tag(event);
  if (rest.starts_with("<!")) return read_markup_declaration(event);
  if (rest.starts_with("<?")) return read_instruction(event);
  return read_tag(event);
}

Status XmlEventReader::read_reference(XmlEvent& event) {
  const std::size_t start = pos_;
  // The reference must reach ";" before any "<", "&" or the end of the text, and "&;" is refused.
  // The event text keeps both the "&" and the ";".
  const std::size_t stop = doc_.find_first_of(";<&", start + 1);
  if (stop == std::string_view::npos || doc_[stop] != ';' || stop == start + 1)
    return fail(located("unterminated or empty reference", start));
  event.kind = XmlEventKind::Reference;
  event.text = doc_.substr(start, stop + 1 - start);
  pos_ = stop + 1;
  return {};
}

Status XmlEventReader::read_tag(XmlEvent& event) {
  const std::size_t start = pos_;
  std::size_t i = start + 1;
  while (i < doc_.size() && !ends_name(doc_[i])) ++i;
  // A "<" followed at once by white space, ">", "=" or a quote, as in "<>" or "< a", has no name.
  if (i == start + 1) return fail(located("invalid element name", start));
  event.name = doc_.substr(start + 1, i - start - 1);
  for (;;) {
    while (i < doc_.size() && is_space(doc_[i])) ++i;
    if (i >= doc_.size()) return fail(located("unclosed tag", start));
    const char c = doc_[i];
    if (c == '>') {
      event.kind = XmlEventKind::StartTag;
      // Only start tags go onto open_; an empty-element tag needs no end tag.
      open_.push_back(event.name);
      pos_ = i + 1;
      return {};
    }
    if (c == '/') {
      if (i + 1 < doc_.size() && doc_[i + 1] == '>') {
        event.kind = XmlEventKind::EmptyTag;
        pos_ = i + 2;
        return {};
      }
      ++i;  // a stray slash is skipped like a malformed attribute
      continue;
    }
    if (c == '<') return fail(located("unclosed tag", start));
    // One attribute: a name, then "=" and a quoted value; anything short of
    // that is left out and reading goes on after it.
    const std::size_t name_start = i;
    // A quote or "=" cannot begin a name. That one byte is taken as the name so the loop always
    // advances, and the check below then drops it.
    if (c == '"' || c == '\'' || c == '=') {
      ++i;
    } else {
      while (i < doc_.size() && !ends_name(doc_[i])) ++i;
    }
    const std::string_view name = doc_.substr(name_start, i - name_start);
    std::size_t j = i;
    while (j < doc_.size() && is_space(doc_[j])) ++j;
    // A name with no "=" after it, such as a bare `hidden`, is dropped. Reading resumes at the end
    // of the name, not at j.
    if (j >= doc_.size() || doc_[j] != '=' || c == '"' || c == '\'' || c == '=') continue;
    ++j;
    while (j < doc_.size() && is_space(doc_[j])) ++j;
    if (j >= doc_.size()) return fail(located("unclosed tag", start));
    const char quote = doc_[j];
    if (quote != '"' && quote != '\'') {
      // An unquoted value: skipped up to white space or the end of the tag.
      while (j < doc_.size() && !is_space(doc_[j]) && doc_[j] != '>' && doc_[j] != '<' &&
             !(doc_[j] == '/' && j + 1 < doc_.size() && doc_[j + 1] == '>'))
        ++j;
      i = j;
      continue;
    }
    // The value ends at the next matching quote. The other quote character and ">" may appear
    // inside it, and references in it are left undecoded.
    const std::size_t close = doc_.find(quote, j + 1);
    if (close == std::string_view::npos) return fail(located("unclosed attribute value", j));
    event.attributes.push_back({name, doc_.substr(j + 1, close - j - 1)});
    i = close + 1;
  }
}

Status XmlEventReader::read_end_tag(XmlEvent& event) {
  const std::size_t start = pos_;
  std::size_t i = start + 2;
  while (i < doc_.size() && !ends_name(doc_[i])) ++i;
  const std::string_view name = doc_.substr(start + 2, i - start - 2);
  while (i < doc_.size() && is_space(doc_[i])) ++i;
  if (i >= doc_.size()) return fail(located("unclosed end tag", start));
  if (doc_[i] != '>' || name.empty()) return fail(located("malformed end tag", start));
  if (open_.empty()) return fail(located("end tag without an open element", start));
  // Names are compared byte for byte with the innermost open element, so "</A>" does not close
  // "<a>".
  if (open_.back() != name) return fail(located("mismatched end tag", start));
  open_.pop_back();
  event.kind = XmlEventKind::EndTag;
  event.name = name;
  pos_ = i + 1;
  return {};
}

Status XmlEventReader::read_instruction(XmlEvent& event) {
  const std::size_t start = pos_;
  const std::size_t close = doc_.find("?>", start + 2);
  if (close == std::string_view::npos) return fail(located("unclosed processing instruction", start));
  event.text = doc_.substr(start + 2, close - start - 2);
  std::size_t target_end = 0;
  while (target_end < event.text.size() && !is_space(event.text[target_end])) ++target_end;
  if (target_end == 0) return fail(located("processing instruction without a target", start));
  // Only the exact target "xml" makes a declaration; "XML" and "xml-stylesheet" are ordinary
  // instructions.
  event.kind = event.text.substr(0, target_end) == "xml" ? XmlEventKind::XmlDeclaration
                                                        : XmlEventKind::ProcessingInstruction;
  // A declaration holds only pseudo-attributes; markup inside one is no XML
  // and would be markup again to a reader that takes the text for HTML.
  if (event.kind == XmlEventKind::XmlDeclaration && event.text.find_first_of("<>") != std::string_view::npos)
    return fail(located("XML declaration not well-formed", start));
  pos_ = close + 2;
  return {};
}

Status XmlEventReader::read_markup_declaration(XmlEvent& event) {
  const std::size_t start = pos_;
  const std::string_view rest = doc_.substr(start);
  if (rest.starts_with("<!--")) {
    // The search starts after "<!--", so "<!-->" is not taken as a closed comment; "--" inside the
    // body is allowed.
    const std::size_t close = doc_.find("-->", start + 4);
    if (close == std::string_view::npos) return fail(located("unclosed comment", start));
    event.kind = XmlEventKind::Comment;
    event.text = doc_.substr(start + 4, close - start - 4);
    pos_ = close + 3;
    return {};
  }
  if (rest.starts_with("<![CDATA[")) {
    const std::size_t close = doc_.find("]]>", start + 9);
    if (close == std::string_view::npos) return fail(located("unclosed CDATA section", start));
    event.kind = XmlEventKind::CData;
    event.text = doc_.substr(start + 9, close - start - 9);
    pos_ = close + 3;
    return {};
  }
  if (rest.starts_with("<!DOCTYPE")) {
    PLIXTA_TRY(std::size_t end, skip_doctype(start));
    event.kind = XmlEventKind::Doctype;
    // The event text keeps the whole declaration, from "<!DOCTYPE" through its closing ">".
    event.text = doc_.substr(start, end - start);
    pos_ = end;
    return {};
  }
  return fail(located("unknown markup declaration", start));
}

// The position after a document type declaration: quoted literals and the
// internal subset (its declarations, comments and instructions) are passed
// over without being read.
Result<std::size_t> XmlEventReader::skip_doctype(std::size_t from) const {
  std::size_t i = from + 9;
  bool in_subset = false;
  while (i < doc_.size()) {
    const char c = doc_[i];
    // Quoted literals are skipped whole, inside or outside the subset, so a "]" or ">" inside one
    // changes nothing. An unclosed quote ends the scan with the unclosed-declaration error.
    if (c == '"' || c == '\'') {
      const std::size_t close = doc_.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    if (in_subset && doc_.substr(i).starts_with("<!--")) {
      const std::size_t close = doc_.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    if (in_subset && doc_.substr(i).starts_with("<?")) {
      const std::size_t close = doc_.find("?>", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    // Only a ">" outside the brackets ends the declaration. Example: in <!DOCTYPE svg [<!ENTITY a
    // "b">]> the scan ends after the last ">".
    if (c == '[' && !in_subset) in_subset = true;
    else if (c == ']' && in_subset) in_subset = false;
    else if (c == '>' && !in_subset) return i + 1;
    ++i;
  }
  return fail(located("unclosed document type declaration", from));
}

}  // namespace plixta::images
