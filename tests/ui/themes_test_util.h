#pragma once

// Pixel checks on rendered widgets for the theme tests.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace carvelle::theme_test {

// The widget as it shows on screen, with its parents' background behind
// any transparent part.
inline QImage snapshot(QWidget* widget) {
    QWidget* window = widget->window();
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor at(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// Pixels of `image` (inside `area`, default all) within `tolerance` of `colour`.
inline int count_near(const QImage& image, const QColor& colour, int tolerance = 24,
                      QRect area = {}) {
    if (area.isNull()) area = image.rect();
    area = area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(at(image, x, y), colour, tolerance)) ++count;
    return count;
}

inline std::string hex(const QColor& c) {
    return c.name().toStdString();
}

}  // namespace carvelle::theme_test
