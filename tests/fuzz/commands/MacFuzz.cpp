// A seat's MAC text arrives in a student's announcement: reading it must
// survive any bytes, and an accepted text always gives the 102-byte packet.
#include "base/TeacherError.h"
#include "commands/WakeOnLan.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray packet = WakeOnLan::packet(WakeOnLan::parseMac(text));
        if (packet.size() != WakeOnLan::PacketSize) __builtin_trap();
    } catch (const TeacherError&) {
    }
    return 0;
}
