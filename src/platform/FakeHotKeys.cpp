/*
 * Keeps registrations in a hash keyed by id, so registering an id again replaces its combination.
 */
#include "FakeHotKeys.h"

bool FakeHotKeys::registerHotKey(int id, int modifiers, unsigned long keysym) {
    keys.insert(id, {modifiers, keysym});
    return true;
}

bool FakeHotKeys::press(int modifiers, unsigned long keysym) {
    // When two ids share one combination, only the first in hash order fires.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (it->modifiers == modifiers && it->keysym == keysym) {
            emit activated(it.key());
            return true;
        }
    }
    return false;
}
