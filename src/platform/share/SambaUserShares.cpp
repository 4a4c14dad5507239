#include "SambaUserShares.h"

#include <QProcess>

int SambaUserShares::run(const QStringList& args, QString* output) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all;
    if (!config_.isEmpty()) all << QStringLiteral("-s") << config_;
    p.start(net_, all + args);
    if (!p.waitForStarted(ToolTimeoutMs)) {
        *output = QStringLiteral("Samba 的 net 程序无法启动（是否已安装 samba？）：%1").arg(p.errorString());
        return -1;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(ToolTimeoutMs)) {
        p.kill(); // our own child, by its handle
        p.waitForFinished(1000);
        *output = QStringLiteral("net usershare 没有应答");
        return -1;
    }
    *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString SambaUserShares::add(const QString& name, const QString& folder) {
    // The share file drops a double quote from the path and ends it at a line
    // break: another folder than the chosen one would be shared.
    if (folder.contains(QLatin1Char('"')) || folder.contains(QLatin1Char('\n')) ||
        folder.contains(QLatin1Char('\r')))
        return QStringLiteral("文件夹名中含有双引号或换行，Samba 无法共享：%1").arg(folder);
    QString out;
    // S-1-1-0 is Everyone: read only; the name form needs a running smbd to resolve.
    const int rc = run({QStringLiteral("usershare"), QStringLiteral("add"), name, folder, QString(),
                        QStringLiteral("S-1-1-0:R"), QStringLiteral("guest_ok=y")},
                       &out);
    if (rc == 0) return {};
    return out.isEmpty() ? QStringLiteral("net usershare add 失败（%1）").arg(rc) : out;
}

QString SambaUserShares::remove(const QString& name) {
    if (!list().contains(name, Qt::CaseInsensitive)) return {};
    QString out;
    const int rc = run({QStringLiteral("usershare"), QStringLiteral("delete"), name}, &out);
    if (rc == 0) return {};
    return out.isEmpty() ? QStringLiteral("net usershare delete 失败（%1）").arg(rc) : out;
}

QStringList SambaUserShares::list() {
    QString out;
    if (run({QStringLiteral("usershare"), QStringLiteral("list")}, &out) != 0) return {};
    QStringList names;
    for (const QString& l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << l.trimmed();
    return names;
}
