#pragma once
// The virtual-key code a student machine expects for a key of the viewer:
// letters and digits as their upper-case ASCII, F1..F24 from 112, Shift 16,
// Ctrl 17, Alt 18 and the usual named and punctuation keys; 0 for a key with
// no such code (it is not sent).
#include <Qt>

namespace viewing {

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace viewing
