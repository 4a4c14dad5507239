/*
 * Moves the broadcast settings to and from the ini file through IniFile. read() fetches each key
 * with its default and clamps the numbers, write() stores all the keys together with zhongji in
 * one atomic write, and chunkSize() turns CompressMode into a byte count.
 */
#include "BroadcastSettings.h"

#include "base/IniFile.h"

#include <algorithm>

namespace broadcast {

BroadcastSettings BroadcastSettings::read(const QString& iniPath) {
    const IniFile ini(iniPath);
    BroadcastSettings s;
    // A value that does not parse falls back to the default before clamping; after that, a stored
    // geSpeed of 0 reads as 1, and a FaBaoSpeed of 500 reads as 300.
    s.geSpeed = std::clamp(ini.readInteger("CLASS", "geSpeed", 3), 1, 10);
    s.FaBaoSpeed = std::clamp(ini.readInteger("CLASS", "FaBaoSpeed", 100), 10, 300);
    // A flag is true only for exactly 1; any other number, such as 2, reads as false.
    s.HuanDeng = ini.readInteger("CLASS", "HuanDeng", 0) == 1;
    s.DrawMouse = ini.readInteger("CLASS", "DrawMouse", 1) == 1;
    s.Sendvoice = ini.readInteger("CLASS", "Sendvoice", 0) == 1;
    s.CompressMode = std::clamp(ini.readInteger("CLASS", "CompressMode", 0), 0, 2);
    return s;
}

QString BroadcastSettings::write(const QString& iniPath, const QByteArray& zhongji) const {
    const IniFile ini(iniPath);
    auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
    const QList<IniFile::Entry> entries = {
        {"geSpeed", QByteArray::number(geSpeed)},
        {"FaBaoSpeed", QByteArray::number(FaBaoSpeed)},
        {"HuanDeng", flag(HuanDeng)},
        {"DrawMouse", flag(DrawMouse)},
        {"Sendvoice", flag(Sendvoice)},
        {"CompressMode", QByteArray::number(CompressMode)},
        {"zhongji", zhongji},
    };
    // "Class" and "CLASS" name the same section, because IniFile compares names
    // case-insensitively, so an existing [CLASS] section is updated in place.
    if (!ini.writeStrings("Class", entries)) return ini.lastError();
    return {};
}

int BroadcastSettings::chunkSize() const {
    // Any CompressMode other than 1 or 2 gets 4096, although read() already keeps it in 0..2.
    switch (CompressMode) {
    case 1:
        return 2048;
    case 2:
        return 1024;
    default:
        return 4096;
    }
}

} // namespace broadcast
