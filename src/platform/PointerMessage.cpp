/*
 * Registers message names once per process and packs pointer positions into decimal lParams.
 */
#include "PointerMessage.h"

#include <QHash>
#include <algorithm>

QEvent::Type registeredMessage(const char* name) {
    static QHash<QByteArray, int> types;
    const QByteArray key(name);
    auto it = types.find(key);
    // The first call for a name registers a new type; later calls return the same one.
    if (it == types.end()) it = types.insert(key, QEvent::registerEventType());
    return QEvent::Type(it.value());
}

long PointerMessage::encode(QPoint p) {
    const long x = std::clamp(p.x(), 0, 9999);
    const long y = std::clamp(p.y(), 0, 9999);
    // (12, 345) gives 100000000 + 120000 + 345 = 100120345; a negative x is clamped to 0 first.
    return 100000000L + x * 10000L + y;
}
