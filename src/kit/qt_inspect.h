#pragma once
// Looks into the Qt backend's widgets of a kit window (tests and screenshots). Private to
// src/kit and its tests; includes Qt.
#include <QImage>

class QWidget;

namespace kit {
class window;
}

namespace kit::qt {

// The picture the window shows (its screen store), or null for a window of another backend.
const QImage* shown_image(const window& w);
// The top-level widget and the drawing area of the window, or null.
QWidget* top_widget(const window& w);
QWidget* drawing_area(const window& w);

}  // namespace kit::qt
