#pragma once
// A small, tolerant XML pull reader for the SVG sanitizer. It reports markup
// as written and expands nothing: no document type is read, every entity or
// character reference is an event of its own, attribute values are the raw
// text between their quotes. It is lenient where documents in the wild are
// (several top-level elements, "--" in comments, attributes without a quoted
// value skipped, repeated attributes each reported, elements left open at the
// end) and strict about the structure it reports (end tags must match, markup
// must be closed, "<!" must begin a comment, CDATA section or document type,
// "&" must begin a reference closed by ";").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace plixta::images {

enum class XmlEventKind {
  StartTag,
  EmptyTag,
  EndTag,
  Text,
  CData,
  XmlDeclaration,
  ProcessingInstruction,
  Comment,
  Doctype,
  Reference,
  End,
};

struct XmlAttribute {
  std::string_view name;
  std::string_view value;  // raw, references not decoded
};

// Views into the document; valid until the next call of `next`.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::End;
  std::string_view name;   // tags: the element name as written
  std::string_view text;   // text, CDATA content, a declaration's or instruction's content, a reference
  std::vector<XmlAttribute> attributes;  // start and empty-element tags, in source order
};

class XmlEventReader {
 public:
  // The text is not copied; a UTF-8 byte-order mark at its start is skipped.
  explicit XmlEventReader(std::string_view document);

  // The next event, or a description of the fault ending with
  // " at line L column C" (1-based, columns in bytes).
  Status next(XmlEvent& event);

 private:
  std::string located(std::string_view what, std::size_t at) const;
  Status read_tag(XmlEvent& event);
  Status read_end_tag(XmlEvent& event);
  Status read_markup_declaration(XmlEvent& event);
  Status read_instruction(XmlEvent& event);
  Status read_reference(XmlEvent& event);
  Result<std::size_t> skip_doctype(std::size_t from) const;

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;  // names of the open elements
};

}  // namespace plixta::images
