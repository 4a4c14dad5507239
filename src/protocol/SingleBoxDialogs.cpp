#include "SingleBoxDialogs.h"

void SingleBoxDialogs::showOnce(void (Dialogs::*box)(const QString&), const QString& text) {
    if (open_) {
        ++dropped_;
        return;
    }
    open_ = true;
    // Reset even when the box's handler throws, or no box would ever open again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{open_};
    (inner_.*box)(text);
}

void SingleBoxDialogs::message(const QString& text) {
    showOnce(&Dialogs::message, text);
}

void SingleBoxDialogs::error(const QString& text) {
    showOnce(&Dialogs::error, text);
}
