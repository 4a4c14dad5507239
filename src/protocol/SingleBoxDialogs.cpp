#include "SingleBoxDialogs.h"

void SingleBoxDialogs::message(const QString& text) {
    if (open_) {
        ++dropped_;
        return;
    }
    open_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{open_};
    inner_.message(text);
}

void SingleBoxDialogs::error(const QString& text) {
    if (open_) {
        ++dropped_;
        return;
    }
    open_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{open_};
    inner_.error(text);
}
