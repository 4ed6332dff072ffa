#pragma once
// Text helpers of the Qt window-kit backend: UTF-8 conversion and the kit's text escapes
// (\red \blue \bf \it \rm \n) turned into Qt rich text. Private to src/kit.
#include <QString>
#include <string>

namespace kit::qt {

// The program's texts, file names among them, are UTF-8: they cross to the window system and
// back unchanged. Bytes that are not UTF-8 show as the replacement character U+FFFD, which the
// path rules refuse, so such a name never comes back as another file's name.
QString from_utf8(const std::string& s);
std::string to_utf8(const QString& s);

// Rich text (HTML) for a text with the kit's escapes (kit/rich_text.h). Spans without a colour
// of their own take the base colour ("#rrggbb", or the widget's own when null); base_bold sets
// the whole text in bold.
// With wrap, single blanks stay ordinary so that a long line can wrap; otherwise every blank
// keeps its width (a status text starts with one).
QString rich_text(const std::string& text, const char* base_colour = nullptr, bool base_bold = false,
                  bool wrap = false);

}  // namespace kit::qt
