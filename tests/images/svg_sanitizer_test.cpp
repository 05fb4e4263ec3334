/*
 * Checks the SVG sniffing, sanitizing and attribute-filtering functions against exact expected
 * texts. Tables of inputs go through sanitize_svg and are compared byte for byte with the result.
 * Malformed input must instead fail with an error that starts with "XML parse error: ", or with a
 * fixed message for invalid UTF-8. The cases cover kept structure, lenient readings, content that
 * runs code or reaches outside, entity growth and malformed documents.
 */
#include "images/svg_sanitizer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plixta::images {
namespace {

// Leading white space, including the em space, is allowed, and so is an XML declaration followed
// by comments. Without a declaration, a comment or DOCTYPE before the root refuses. The name match
// is case-sensitive. A byte-order mark is refused here even though sanitize_svg skips it. An
// unclosed declaration refuses, and so does an invalid byte even after the root.
TEST(SniffSvg, RecognizesOnlyDocumentsThatOpenWithSvgOrADeclaration) {
  struct Case {
    std::string data;
    bool svg;
  };
  const Case cases[] = {
      {" \n\t<svg xmlns=\"x\"/>", true},
      {"<SVG/>", false},
      {"<?xml version=\"1.0\"?><!-- c --><svg/>", true},
      {"<?xml version=\"1.0\"?>\n  <svg/>", true},
      {"<!-- c --><svg/>", false},
      {"<!DOCTYPE svg><svg/>", false},
      {"\xEF\xBB\xBF<svg/>", false},
      {"<?xml version=\"1.0\" <svg/>", false},
      {"<svg/>\xff", false},
      {"\xE2\x80\x83<svg/>", true},  // em space is white space
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_svg(c.data), c.svg) << c.data;
}

// Traced: the declaration stays and onload leaves svg. The comment vanishes and rect passes. The a
// element goes together with its text child. In the last text, the bare > becomes &gt; and the
// &amp; reference is dropped, leaving the two spaces that surrounded it.
TEST(SanitizeSvg, WorkedExampleByteForByte) {
  const std::string input =
      "<?xml version='1.0'?><svg onload='go()'><!--note--><rect/><a><text>hi</text></a>"
      "<text>a > b &amp; c</text></svg>";
  const auto out = sanitize_svg(input);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, "<?xml version='1.0'?><svg><rect/><text>a &gt; b  c</text></svg>");
}

// A disallowed element takes its whole subtree with it, as pattern does with its rect. Names
// compare with their exact case, so a prefixed svg:rect is a different, dropped name. Of viewbox
// and viewBox only the latter survives. An href survives only as a fragment or a raster data URL,
// whose scheme may be in any case.
TEST(SanitizeSvg, KeepsAllowedStructureAndDropsEverythingElse) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // In style, each declaration loses everything from url(, expression(, javascript: or
  // -moz-binding, in any case, up to the next semicolon. That covers nested parentheses and an
  // unclosed url(. References are removed from text but re-escaped in kept attribute values.
  // Single-quoted values come back double-quoted with &quot;.
  const Case cases[] = {
      {"script with its text", "<svg><script>alert(1)</script><rect/></svg>", "<svg><rect/></svg>"},
      {"pattern with a rect", "<svg><pattern><rect/></pattern></svg>", "<svg></svg>"},
      {"deep foreignObject", "<svg><foreignObject><div><g><g/></g></div></foreignObject><g/></svg>", "<svg><g/></svg>"},
      {"names keep their case", "<svg><RECT/><LinearGradient></LinearGradient></svg>",
       "<svg><RECT/><LinearGradient></LinearGradient></svg>"},
      {"prefixed name", "<svg><svg:rect><rect/></svg:rect></svg>", "<svg></svg>"},
      {"attribute allow-list",
       R"x(<svg onload="x" viewbox="0 0 1 1" viewBox="0 0 2 2" xml:space="preserve" data-x="1"><rect onclick="y" width="3"/></svg>)x",
       R"x(<svg viewBox="0 0 2 2"><rect width="3"/></svg>)x"},
      {"links", R"x(<svg><use href=" #a "/><image href="DATA:IMAGE/PNG;base64,AA"/><image href="data:image/png"/><image href="data:image/svg+xml;base64,AA"/><use xlink:href="https://x/y"/><use href="  "/><use href="javascript:go()"/></svg>)x",
       R"x(<svg><use href=" #a "/><image href="DATA:IMAGE/PNG;base64,AA"/><image href="data:image/png"/><image/><use/><use/><use/></svg>)x"},
      {"style constructs", R"x(<svg><rect style="fill:red;background:URL(a(b)c);color:blue"/><rect style="x:javascript:go();y:1"/><rect style="url(x)"/><rect style="a:1;b:url(never closed"/><rect style="A:Expression(1);-MOZ-BINDING:x;z:2"/></svg>)x",
       R"x(<svg><rect style="fill:red;background:;color:blue"/><rect style="x:;y:1"/><rect style=""/><rect style="a:1;b:"/><rect style="A:;;z:2"/></svg>)x"},
      {"references in text", "<svg><text>x &amp; y &#60; z</text></svg>", "<svg><text>x  y  z</text></svg>"},
      {"cdata as escaped text", "<svg><text><![CDATA[a<b]]></text></svg>", "<svg><text>a&lt;b</text></svg>"},
      {"doctype and its entities", "<!DOCTYPE svg [<!ENTITY e \"boom\">]><svg><text>&e;!</text></svg>",
       "<svg><text>!</text></svg>"},
      {"declaration kept, stylesheet dropped",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?xml-stylesheet href=\"a.css\"?><svg/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg/>"},
      {"unclosed elements", "<svg><g><rect/>", "<svg><g><rect/>"},
      {"repeated quote styles", R"x(<svg><rect id='say "hi"'/></svg>)x", R"x(<svg><rect id="say &quot;hi&quot;"/></svg>)x"},
      {"reference in a kept value", R"x(<svg><rect id="a&amp;b"/></svg>)x", R"x(<svg><rect id="a&amp;amp;b"/></svg>)x"},
      {"white space and line breaks kept", "<svg>\r\n  <g>\t</g>\n</svg>\n", "<svg>\r\n  <g>\t</g>\n</svg>\n"},
  };
  for (const Case& c : cases) {
    const auto out = sanitize_svg(c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.output) << c.name;
  }
}

// What documents in the wild do and the reader accepts.
TEST(SanitizeSvg, ToleratesWhatTheReaderAccepts) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // Several top-level elements and text outside the root pass through. Both copies of a repeated
  // attribute are kept. An unquoted or valueless attribute is dropped alone, even when the
  // unquoted value runs into the closing slash. Undeclared entities vanish from text but are
  // escaped in values, and < and > inside values come back escaped.
  const Case cases[] = {
      {"several top-level elements", "<svg/><svg><rect/></svg><g/>", "<svg/><svg><rect/></svg><g/>"},
      {"two hyphens in a comment", "<svg><!-- a -- b --- c --><rect/></svg>", "<svg><rect/></svg>"},
      {"repeated attribute", R"x(<svg><rect width="1" width='2'/></svg>)x", R"x(<svg><rect width="1" width="2"/></svg>)x"},
      {"unquoted value", R"x(<svg><rect width=3 height="4"/></svg>)x", R"x(<svg><rect height="4"/></svg>)x"},
      {"unquoted value at the tag end", R"x(<svg><rect height="4" width=3/></svg>)x", R"x(<svg><rect height="4"/></svg>)x"},
      {"attribute without a value", R"x(<svg><rect hidden height = "4" /></svg>)x", R"x(<svg><rect height="4"/></svg>)x"},
      {"undeclared entities in text", "<svg><text>a &nbsp; b &undefined;c</text></svg>", "<svg><text>a  b c</text></svg>"},
      {"undeclared entity in a value", R"x(<svg><rect id="&nope;"/></svg>)x", R"x(<svg><rect id="&amp;nope;"/></svg>)x"},
      {"byte-order mark skipped", "\xEF\xBB\xBF<svg/>", "<svg/>"},
      {"blank after an end tag's name", "<svg><g></g \n></svg>", "<svg><g></g></svg>"},
      {"text outside the root", "x<svg/>y", "x<svg/>y"},
      {"markup characters in a value", R"x(<svg><rect id="a<b>c"/></svg>)x", R"x(<svg><rect id="a&lt;b&gt;c"/></svg>)x"},
  };
  for (const Case& c : cases) {
    const auto out = sanitize_svg(c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.output) << c.name;
  }
}

// Documents built to run code, reach outside or grow on expansion.
TEST(SanitizeSvg, StripsHostileContent) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // A script is removed in any case or with a prefix, and one left open swallows the rest of the
  // document. Handlers whose names start with on are removed regardless of case. Other schemes and
  // SVG data URLs leave the element bare. Entities are never expanded, even when the subset hides
  // ]> in literals, comments or instructions. CDATA and quotes inside values come out escaped.
  const Case cases[] = {
      {"script in any case or prefix", "<svg><SCRIPT>a()</SCRIPT><svg:script>b()</svg:script><g><script>c()</script></g></svg>",
       "<svg><g></g></svg>"},
      {"script left open", "<svg><script>alert(1)x", "<svg>"},
      {"event handlers", R"x(<svg onload="a()" ONLOAD="b()"><rect onclick="c()" onmouseover='d()'/></svg>)x", "<svg><rect/></svg>"},
      {"external references",
       R"x(<svg><image href="http://evil/x.png"/><use xlink:href="file:///etc/passwd"/><use href="data:image/svg+xml,&lt;svg/&gt;"/><image href=" javascript:go()"/></svg>)x",
       "<svg><image/><use/><use/><image/></svg>"},
      {"resources and code in style", R"x(<svg><rect style="fill:url(http://x/a.svg#p);b:expression(alert(1));behavior:-moz-binding(x)"/></svg>)x",
       R"x(<svg><rect style="fill:;b:;behavior:"/></svg>)x"},
      {"external entity", R"x(<!DOCTYPE svg [<!ENTITY xxe SYSTEM "file:///etc/passwd">]><svg><text>&xxe;</text></svg>)x",
       "<svg><text></text></svg>"},
      {"parameter entities and a subset with tricky literals",
       R"x(<!DOCTYPE svg [<!ENTITY % p "]>"><!-- ]> --><?pi ]>?>%p;<!ENTITY e '<script>'>]><svg>&e;</svg>)x", "<svg></svg>"},
      {"markup hidden in CDATA", "<svg><text><![CDATA[</text><script>a()</script>]]></text></svg>",
       "<svg><text>&lt;/text&gt;&lt;script&gt;a()&lt;/script&gt;</text></svg>"},
      {"tag injection through a value", R"x(<svg><rect id='"/><script>a()</script>'/></svg>)x",
       R"x(<svg><rect id="&quot;/&gt;&lt;script&gt;a()&lt;/script&gt;"/></svg>)x"},
      {"html inside foreignObject", "<svg><foreignObject><body onload=\"a()\"><img src=x/></body></foreignObject></svg>",
       "<svg></svg>"},
      {"animation that sets a link", R"x(<svg><a><set attributeName="href" to="javascript:a()"/></a><animate href="#x"/></svg>)x",
       "<svg></svg>"},
  };
  for (const Case& c : cases) {
    const auto out = sanitize_svg(c.input);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.output) << c.name;
  }
}

// Each of these refuses the whole document rather than returning partial output. The causes are
// mismatched or case-different end tags, an end tag with nothing open, and truncation inside a
// tag, comment, CDATA section, instruction or subset. A bare or empty reference, an unknown <!
// construct, an attribute on an end tag, an empty tag and markup inside the declaration also
// refuse.
TEST(SanitizeSvg, RefusesMalformedDocumentsWhole) {
  const char* cases[] = {
      "<svg><g></svg>",         // closes the wrong element
      "</svg>",                 // nothing open
      "<svg><rect width=\"1\"", // cut off inside a tag
      "<svg><!-- never ends",
      "<svg><text>a & b</text></svg>",
      "<svg><![CDATA[x</svg>",
      "<svg><!BOGUS></svg>",
      "<svg><g></G></svg>",      // names compare exactly
      "<svg></svg x>",
      "<svg><></svg>",
      "<svg><?pi never ends",
      "<!DOCTYPE svg [<!ENTITY a 'x'>",
      "<svg>&;</svg>",
      "<svg><rect id=\"open/></svg>",
      "<?xml version=\"1.0\" <script>a()</script>?><svg/>",  // markup inside the declaration
  };
  for (const char* input : cases) {
    const auto out = sanitize_svg(input);
    ASSERT_FALSE(out.has_value()) << input;
    EXPECT_TRUE(out.error().starts_with("XML parse error: ")) << out.error();
  }
  EXPECT_EQ(sanitize_svg("<svg>\xff</svg>").error(), "SVG data is not valid UTF-8");
}

// Entities are never expanded into the output, and nested definitions cannot
// make the parser do work far beyond the document's size.
TEST(SanitizeSvg, EntityExpansionStaysBounded) {
  // a0 holds sixteen characters, and each later entity references the previous one ten times. So
  // a11 would expand to 16 × 10^11 characters, used once in text and once in an attribute value.
  std::string doc = "<!DOCTYPE svg [<!ENTITY a0 \"xxxxxxxxxxxxxxxx\">";
  for (int i = 1; i < 12; ++i) {
    doc += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&a" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  doc += "]><svg><text>&a11;</text><rect id=\"&a11;\"/></svg>";
  const auto out = sanitize_svg(doc);
  // Either result passes: a parse error, or output shorter than the input, which rules out
  // expansion.
  if (out) {
    EXPECT_LT(out->size(), doc.size());
  } else {
    EXPECT_TRUE(out.error().starts_with("XML parse error: "));
  }
}

// The result is the value to keep, or nullopt to drop the attribute. An href needs a # or a full
// raster data prefix, so data:image/pn fails. Names match exactly, so HREF is refused. An ordinary
// attribute such as fill keeps its value unchanged.
TEST(FilterSvgAttribute, HrefNeedsAFragmentOrRasterDataPrefix) {
  EXPECT_EQ(filter_svg_attribute("href", "#x"), "#x");
  EXPECT_EQ(filter_svg_attribute("xlink:href", "data:image/webp;base64,AA"), "data:image/webp;base64,AA");
  EXPECT_EQ(filter_svg_attribute("href", "data:image/pn"), std::nullopt);
  EXPECT_EQ(filter_svg_attribute("href", "file:///etc/passwd"), std::nullopt);
  EXPECT_EQ(filter_svg_attribute("HREF", "#x"), std::nullopt);
  EXPECT_EQ(filter_svg_attribute("fill", "red"), "red");
}

}  // namespace
}  // namespace plixta::images
