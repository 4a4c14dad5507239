#pragma once
// The 22 standard pointer shapes, by id 1..22; pointer reports and frames
// send the id negated (-1 none, -2 arrow, ... -22 size-all). On X11 the
// current shape is known by its cursor name; this is the one table that
// maps names to ids.
#include <QByteArray>

namespace cursor_table {

constexpr int None = 1;
constexpr int Arrow = 2;
constexpr int Count = 22;

// Id 1..22 of an X cursor name (case-sensitive, first table hit wins; an
// empty name is the arrow). 0 when the name is not in the table.
int idForName(const QByteArray& xCursorName);
// The id a pointer report carries: the table id, or Arrow for an unknown shape.
int reportIdForName(const QByteArray& xCursorName);

} // namespace cursor_table
