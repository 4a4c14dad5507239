#pragma once
// The seven 32x32 seat pictures, indexed by SeatIcon. Drawn in code so they
// stay sharp and need no files. Needs a QGuiApplication.
#include "roster/SeatIcon.h"

#include <QImage>
#include <QList>

// devicePixelRatio: drawn with that many pixels per logical pixel (still 32 x 32 logical).
QImage seatIconImage(SeatIcon icon, qreal devicePixelRatio = 1);
