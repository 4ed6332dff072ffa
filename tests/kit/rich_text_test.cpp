/*
 * Checks that kit::parse_rich_text turns backslash escapes into spans with colour, bold and line
 * breaks, and that kit::plain_text drops known escapes but keeps unknown backslashes, a trailing
 * backslash and Latin-1 bytes.
 */
#include <gtest/gtest.h>

#include "kit/rich_text.h"

TEST(RichText, EscapesSetColourAndFontAndBreakLines) {
  // Traced: \red colours Cellvane; \blue takes one of the two blanks after it; \bf and \rm bracket
  // good; the escape \n and the real newline each give an empty line-break span.
  const auto spans = kit::parse_rich_text("\\red Cellvane\\blue  is \\bf good\\rm\\nok\nend");
  struct expected_span {
    const char* text;
    bool line_break;
    int color;
    bool bold;
  };
  const expected_span expected[] = {
      {"Cellvane", false, 2, false},  // the blank after \red belongs to the escape
      {" is ", false, 4, false},      // only one blank is taken
      {"good", false, 4, true},
      {"", true, 4, false},
      {"ok", false, 4, false},
      {"", true, 4, false},
      {"end", false, 4, false},
  };
  ASSERT_EQ(spans.size(), std::size(expected));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].text, expected[i].text) << i;
    EXPECT_EQ(spans[i].line_break, expected[i].line_break) << i;
    EXPECT_EQ(spans[i].color, expected[i].color) << i;
    EXPECT_EQ(spans[i].bold, expected[i].bold) << i;
  }
}

TEST(RichText, PlainTextDropsEscapesAndKeepsOtherBackslashesAndLatin1) {
  struct plain_case {
    const char* text;
    const char* one_line;
    const char* multi_line;
  };
  const plain_case cases[] = {
      {"\\it Warning:\\rm  disk", "Warning: disk", "Warning: disk"},
      {"a\\nb", "a\\nb", "a\nb"},
      {"C:\\x \\\\", "C:\\x \\\\", "C:\\x \\\\"},
      {"caf\xe9", "caf\xe9", "caf\xe9"},
      {"trailing\\", "trailing\\", "trailing\\"},
  };
  for (const plain_case& c : cases) {
    // True asks for one-line text, which keeps \n as its two characters; false turns it into a
    // newline.
    EXPECT_EQ(kit::plain_text(c.text, true), c.one_line) << c.text;
    EXPECT_EQ(kit::plain_text(c.text, false), c.multi_line) << c.text;
  }
}
