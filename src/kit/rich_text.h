#pragma once
// The kit's text escapes inside message, status and panel texts: \red and \blue set the colour,
// \bf bold, \it italic, \rm back to upright normal weight, \n (the two characters, or a real
// line end) a line break. One blank right after a word escape belongs to the escape. Texts are
// UTF-8 bytes. Both backends use this parser.
#include <string>
#include <vector>

namespace kit {

struct text_span {
  std::string text;        // empty for a line break
  bool line_break = false;
  int color = -1;          // palette index, -1: the base colour
  bool bold = false;
  bool italic = false;
};

// Splits a text into spans of equal style; adjacent characters of one style form one span.
std::vector<text_span> parse_rich_text(const std::string& text);

// The text without its escapes; line breaks become the two characters backslash n when
// one_line is set (for one-line transcripts), else '\n'.
std::string plain_text(const std::string& text, bool one_line = false);

}  // namespace kit
