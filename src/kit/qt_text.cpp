#include "kit/qt_text.h"

#include "kit/color.h"
#include "kit/rich_text.h"

namespace kit::qt {

QString from_latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

std::string to_latin1(const QString& s) {
  const QByteArray bytes = s.toLatin1();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

QString rich_text(const std::string& text, const char* base_colour, bool base_bold) {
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
      style += QString::asprintf("color:#%02x%02x%02x;", r, g, b);
    } else if (base_colour) {
      style += QStringLiteral("color:%1;").arg(QLatin1String(base_colour));
    }
    style += span.bold || base_bold ? QStringLiteral("font-weight:bold;") : QStringLiteral("font-weight:normal;");
    if (span.italic) style += QStringLiteral("font-style:italic;");
    // Blanks keep their width (a status text starts with one).
    QString body = from_latin1(span.text).toHtmlEscaped();
    body.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, body);
  }
  return html;
}

}  // namespace kit::qt
