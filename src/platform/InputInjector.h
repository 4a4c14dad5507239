#pragma once
// Synthetic input on the console's own desktop: pointer moves, button and key
// presses, as if the teacher had made them. Keys are Windows virtual-key
// codes (the codes students send); the implementation maps them to its
// desktop. Main thread. Concrete classes are chosen in app/ by session type.
class InputInjector {
public:
    enum class Button { Left, Right };
    virtual ~InputInjector() = default;
    // Moves the pointer to (x, y) in screen pixels.
    virtual void movePointer(int x, int y) = 0;
    // Presses or releases a button where the pointer is.
    virtual void button(Button which, bool down) = 0;
    // Presses or releases the key of a virtual-key code; unknown codes do nothing.
    virtual void key(int virtualKey, bool down) = 0;
};
