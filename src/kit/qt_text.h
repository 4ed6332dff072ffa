#pragma once
// Text helpers of the Qt window-kit backend: Latin-1 conversion and the kit's text escapes
// (\red \blue \bf \it \rm \n) turned into Qt rich text. Private to src/kit.
#include <QString>
#include <string>

namespace kit::qt {

// The program's texts are single-byte Latin-1.
QString from_latin1(const std::string& s);
std::string to_latin1(const QString& s);

// Rich text (HTML) for a text with the kit's escapes (kit/rich_text.h). Spans without a colour
// of their own take the base colour ("#rrggbb", or the widget's own when null); base_bold sets
// the whole text in bold.
// With wrap, single blanks stay ordinary so that a long line can wrap; otherwise every blank
// keeps its width (a status text starts with one).
QString rich_text(const std::string& text, const char* base_colour = nullptr, bool base_bold = false,
                  bool wrap = false);

}  // namespace kit::qt
