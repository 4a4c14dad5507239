// teacher.ini comes from a lab technician's hands or an imported class model:
// reading and updating must survive any bytes.
#include "base/IniFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    bool found = false;
    const QByteArray v = IniFile::lookup(content, "CLASS", "student_count", &found);
    const QByteArray updated =
        IniFile::update(content, "class", {{"student_count", "5\r\nx=1"}, {"Llie", v}});
    const QByteArray back = IniFile::lookup(updated, "CLASS", "STUDENT_COUNT", &found);
    if (!found || back != "5") __builtin_trap();
    return 0;
}
