#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

// What a picture shows, counted: the pixels within the area (the whole picture when it is
// empty) whose colour lies near the given one, so that a line or a text drawn in it can be
// told from a frame or an empty background.
inline int pixelsNear(const QImage& image, QColor colour, QRect area = {}) {
    area = area.isEmpty() ? image.rect() : area & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}
