/*
 * Turns kit text markup into styled spans. parse_rich_text walks the bytes once while holding a
 * current style: escapes from a fixed word table change that style, real line ends and the two
 * characters backslash n become break spans, and any other byte joins the last span when its style
 * matches. plain_text reparses a text and joins the spans' characters and breaks.
 */
#include "kit/rich_text.h"

#include <cstring>

namespace kit {

namespace {

// The style in force while parsing; color -1 keeps the base colour, and the "rm" word clears bold
// and italic but leaves the colour.
struct style {
  int color = -1;
  bool bold = false;
  bool italic = false;
  bool operator==(const style&) const = default;
};

// A new span starts when there is none yet, the last one is a break, or any style field differs,
// so "a\bf b" gives the span "a" and then a bold "b".
void append(std::vector<text_span>& spans, const style& s, char c) {
  if (spans.empty() || spans.back().line_break || spans.back().color != s.color || spans.back().bold != s.bold ||
      spans.back().italic != s.italic) {
    text_span span;
    span.color = s.color;
    span.bold = s.bold;
    span.italic = s.italic;
    spans.push_back(span);
  }
  spans.back().text.push_back(c);
}

// A break span records the style in force, although its text stays empty.
void line_break(std::vector<text_span>& spans, const style& s) {
  text_span span;
  span.line_break = true;
  span.color = s.color;
  span.bold = s.bold;
  span.italic = s.italic;
  spans.push_back(span);
}

}  // namespace

std::vector<text_span> parse_rich_text(const std::string& text) {
  struct word {
    const char* name;
    void (*apply)(style&);
  };
  // Matching is by prefix and the first entry that fits wins, so "\redx" applies red and leaves
  // "x" as text; "\red apple" sets colour 2, drops the blank and appends "apple".
  static const word words[] = {
      {"red", [](style& s) { s.color = 2; }},
      {"blue", [](style& s) { s.color = 4; }},
      {"bf", [](style& s) { s.bold = true; }},
      {"it", [](style& s) { s.italic = true; }},
      {"rm", [](style& s) {
         s.bold = false;
         s.italic = false;
       }},
  };
  std::vector<text_span> spans;
  style s;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      line_break(spans, s);
      ++i;
      continue;
    }
    // Carriage returns are dropped, so a CRLF line end yields one break.
    if (c == '\r') {
      ++i;
      continue;
    }
    // A backslash as the last byte, or before a word not in the table and not 'n', is appended as
    // an ordinary character.
    if (c == '\\' && i + 1 < n) {
      bool matched = false;
      for (const word& w : words) {
        const std::size_t len = std::strlen(w.name);
        if (text.compare(i + 1, len, w.name) == 0) {
          w.apply(s);
          i += 1 + len;
          if (i < n && text[i] == ' ') ++i;  // the blank after a word escape belongs to it
          matched = true;
          break;
        }
      }
      if (matched) continue;
      if (text[i + 1] == 'n') {
        line_break(spans, s);
        i += 2;
        continue;
      }
    }
    append(spans, s, c);
    ++i;
  }
  return spans;
}

std::string plain_text(const std::string& text, bool one_line) {
  std::string out;
  for (const text_span& span : parse_rich_text(text)) {
    if (span.line_break) {
      out += one_line ? "\\n" : "\n";
    } else {
      out += span.text;
    }
  }
  return out;
}

}  // namespace kit
