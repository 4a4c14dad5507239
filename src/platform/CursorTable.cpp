#include "CursorTable.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace cursor_table {
namespace {

struct Shape {
    int id;
    std::initializer_list<std::string_view> names;
};

// Order matters: the first hit wins ("move" means size-all, not drag). Ids 16
// (multi-drag), 17 (database wait) and 22 (size-all, same picture as 5) have
// no X name and are never produced. fd/bd_double_arrow follow the themes'
// links (nesw and nwse respectively), the reverse of what the names suggest.
const std::array<Shape, 19> kShapes{{
    {1, {"blank", "none"}},
    {2, {"left_ptr", "default", "arrow", "top_left_arrow", "left_arrow", "X_cursor"}},
    {3, {"cross", "crosshair", "tcross", "cross_reverse", "diamond_cross"}},
    {4, {"xterm", "text", "ibeam", "vertical-text"}},
    {5, {"fleur", "size_all", "all-scroll", "move"}},
    {6,
     {"size_bdiag", "nesw-resize", "fd_double_arrow", "top_right_corner", "bottom_left_corner", "ne-resize",
      "sw-resize"}},
    {7,
     {"sb_v_double_arrow", "size_ver", "ns-resize", "n-resize", "s-resize", "top_side", "bottom_side",
      "v_double_arrow", "double_arrow"}},
    {8,
     {"size_fdiag", "nwse-resize", "bd_double_arrow", "top_left_corner", "bottom_right_corner", "nw-resize",
      "se-resize"}},
    {9,
     {"sb_h_double_arrow", "size_hor", "ew-resize", "e-resize", "w-resize", "left_side", "right_side",
      "h_double_arrow"}},
    {10, {"center_ptr", "up_arrow", "sb_up_arrow"}},
    {11, {"watch", "wait", "clock"}},
    {12, {"dnd-move", "dnd-copy", "copy", "dnd-link", "alias", "link", "grabbing", "closedhand", "dnd-ask"}},
    {13, {"dnd-none", "no-drop", "dnd-no-drop"}},
    {14, {"col-resize", "split_h"}},
    {15, {"row-resize", "split_v"}},
    {18, {"not-allowed", "crossed_circle", "forbidden", "circle", "pirate"}},
    {19, {"left_ptr_watch", "progress", "half-busy"}},
    {20, {"help", "question_arrow", "whats_this", "left_ptr_help"}},
    {21, {"hand2", "hand1", "hand", "pointer", "pointing_hand", "openhand"}},
}};

} // namespace

int idForName(const QByteArray& xCursorName) {
    if (xCursorName.isEmpty()) return Arrow;
    const std::string_view name(xCursorName.constData(), size_t(xCursorName.size()));
    for (const Shape& shape : kShapes)
        for (std::string_view candidate : shape.names)
            if (candidate == name) return shape.id;
    return 0;
}

int reportIdForName(const QByteArray& xCursorName) {
    const int id = idForName(xCursorName);
    return id == 0 ? Arrow : id;
}

} // namespace cursor_table
