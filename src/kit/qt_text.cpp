/*
 * Converts text between UTF-8 std::string and QString, and turns kit rich-text markup into Qt
 * HTML. rich_text takes the spans from parse_rich_text and writes each as a styled HTML span, or
 * as a break for a line break; base colour and bold fill in what a span leaves unset.
 */
#include "kit/qt_text.h"

#include "kit/color.h"
#include "kit/rich_text.h"

namespace kit::qt {

// Passing the size keeps embedded zero bytes instead of stopping at the first one.
QString from_utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string to_utf8(const QString& s) {
  const QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

QString rich_text(const std::string& text, const char* base_colour, bool base_bold, bool wrap) {
  QString html;
  for (const text_span& span : parse_rich_text(text)) {
    if (span.line_break) {
      html += QStringLiteral("<br>");
      continue;
    }
    QString style;
    if (span.color >= 0) {
      int r = 0, g = 0, b = 0;
      color(span.color).get_rgb(r, g, b);
      // For example, RGB 255, 128, 0 gives "color:#ff8000;".
      style += QString::asprintf("color:#%02x%02x%02x;", r, g, b);
    } else if (base_colour) {
      style += QStringLiteral("color:%1;").arg(QLatin1String(base_colour));
    }
    style += span.bold || base_bold ? QStringLiteral("font-weight:bold;") : QStringLiteral("font-weight:normal;");
    if (span.italic) style += QStringLiteral("font-style:italic;");
    // Escaping before any markup is added makes characters like < and & in the text show
    // literally.
    QString body = from_utf8(span.text).toHtmlEscaped();
    if (wrap) {
      // A blank after another blank (or at the start of a line) keeps its width; single blanks
      // between words are where the line may wrap.
      QString kept;
      for (qsizetype i = 0; i < body.size(); ++i) {
        // At the start of a span, the preceding HTML stands in for the previous character, so
        // blank runs that cross span boundaries are still counted.
        const bool after_blank = i == 0 ? (html.isEmpty() || html.endsWith(QStringLiteral("<br>")) ||
                                           html.endsWith(QStringLiteral(" </span>")))
                                        : body.at(i - 1) == QLatin1Char(' ');
        kept += body.at(i) == QLatin1Char(' ') && after_blank ? QStringLiteral("&nbsp;") : QString(body.at(i));
      }
      body = kept;
    } else {
      // Without wrapping, every blank is non-breaking, so HTML neither collapses nor breaks there.
      body.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    }
    html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, body);
  }
  return html;
}

}  // namespace kit::qt
