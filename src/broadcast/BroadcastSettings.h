#pragma once
// The broadcast settings kept in teacher.ini, section CLASS, with their
// defaults and ranges. Values outside a range are brought into it on reading,
// as the settings window's spin boxes would.
#include <QByteArray>
#include <QString>

namespace broadcast {

struct BroadcastSettings {
    int geSpeed = 3;       // seconds the settings window waits before it closes, 1..10
    int FaBaoSpeed = 100;  // frame delay in ms, 10..300
    bool HuanDeng = false; // slide mode
    bool DrawMouse = true;
    bool Sendvoice = false;
    int CompressMode = 0; // 0 "很好" 4096, 1 "中等" 2048, 2 "一般" 1024

    static BroadcastSettings read(const QString& iniPath);
    // Writes the six keys and zhongji in one write under the section name
    // "Class". Returns an error text, empty on success.
    QString write(const QString& iniPath, const QByteArray& zhongji) const;
    int chunkSize() const;
};

} // namespace broadcast
