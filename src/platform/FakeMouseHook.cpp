/*
 * Posts an encoded PointerMessage to the enabled target, as the real watcher does.
 */
#include "FakeMouseHook.h"

#include "PointerMessage.h"

#include <QCoreApplication>

bool FakeMouseHook::moveTo(QPoint p) {
    if (target_.isNull()) return false;
    QCoreApplication::postEvent(target_.data(), new PointerMessage(PointerMessage::encode(p)));
    return true;
}
