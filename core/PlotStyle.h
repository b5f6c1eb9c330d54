#pragma once

#include <QColor>
#include <QPen>
#include <QScatterSeries>
#include <QString>

// How the probes look in every plot the project draws, the trend window and vemo-log's
// pictures alike, so that one reads like the other. Only the programs that draw charts
// include it.
namespace plotStyle {

inline QColor probeColour(int probe) {
    return QColor(probe == 0 ? 0x1f5fbf : 0xd7301f);
}

// Out-of-range samples: a triangle in a lighter shade of the probe's colour, edged darker.
inline void styleOutOfRangeMarks(QScatterSeries& marks, int probe) {
    const QColor colour = probeColour(probe);
    marks.setName(QStringLiteral("Probe %1 out of range").arg(probe + 1));
    marks.setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    marks.setMarkerSize(9);
    marks.setColor(colour.lighter(150));
    marks.setBorderColor(colour.darker(130));
}

inline QPen probePen(int probe) {
    return QPen(probeColour(probe), 1.5);
}

} // namespace plotStyle
