#include "LocalComputerName.h"

#include <unistd.h>

QByteArray LocalComputerName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return QByteArray(buffer).left(15);
}
