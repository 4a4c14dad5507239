// The IPX commands of the simulated lab: ipxframes, ipxcanvas, ipxseed,
// ipxseedmode, ipxpaint, ipxvoice, ipxflood, ipxpixel.
#include "SimIpx.h"
#include "SimLab.h"

#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QFile>

namespace {
std::array<std::uint8_t, 6> nodeOf(const SimIdentity& id) {
    std::array<std::uint8_t, 6> node{};
    ipx::bytesFromText(id.mac, node.data(), 6);
    return node;
}
} // namespace

// A lab whose tunnel port is taken still plays its agents on IP.
void SimLab::startIpx() {
    // The ear and one IPX side per agent are made before the port is opened, so ipx_ matches
    // agents_ index for index even when opening fails.
    ipxEar_ = new SimIpxEar(ipxPort_, this);
    for (SimAgent* a : agents_) {
        const std::array<std::uint8_t, 6> node = nodeOf(a->identity());
        ipx_.push_back(new SimIpxAgent(
            a->identity().computer,
            [this, node](const QByteArray& data, std::uint16_t socket) {
                // Each side's replies go out from its own agent's node, with one socket number as
                // both source and destination.
                ipxEar_->send(node, socket, socket, data);
            },
            this));
    }
    QString error;
    // On failure onPacket is never set, so nothing heard is handed to the agents.
    if (!ipxEar_->open(&error)) {
        qWarning("student-sim: %s", qPrintable(error));
        return;
    }
    // A packet goes to each agent that is on, except the one whose node sent it, so an agent never
    // hears its own sends back.
    ipxEar_->onPacket = [this](std::uint16_t socket, const ipx::IpxAddress& from, const QByteArray& data) {
        for (std::size_t k = 0; k < agents_.size(); ++k)
            if (agents_[k]->isOn() && from.node != nodeOf(agents_[k]->identity()))
                ipx_[k]->onPacket(socket, data);
    };
}

QStringList SimLab::ipxCommand(const QString& cmd, int i, const QStringList& args) {
    SimIpxAgent& x = *ipx_[size_t(i)];
    const QString arg = args.value(0);
    // One line of counters; receiving and seed print as 0 or 1, and heard prints its byte count.
    if (cmd == QLatin1String("ipxframes")) {
        const SimScreen& s = x.screen();
        return {QStringLiteral("ipxframes %1 receiving=%2 seed=%3 complete=%4 drawn=%5 dropped=%6 chunks=%7 "
                               "pointers=%8 voice=%9 heard=%10 words=%11")
                    .arg(i)
                    .arg(int(s.receiving()))
                    .arg(int(s.seed()))
                    .arg(s.framesComplete())
                    .arg(s.framesDrawn())
                    .arg(s.framesDropped())
                    .arg(s.chunksReceived())
                    .arg(x.pointerReports)
                    .arg(x.voiceDatagrams)
                    .arg(x.heard.size())
                    .arg(x.words)};
    }
    if (cmd == QLatin1String("ipxcanvas")) {
        if (x.screen().canvas().isNull()) return {QStringLiteral("err agent %1 has no picture").arg(i)};
        // Writes the canvas as PNG to the given path; an empty answer list means it worked.
        if (!x.screen().canvas().save(arg, "PNG")) return {QStringLiteral("err cannot write %1").arg(arg)};
        return {};
    }
    if (cmd == QLatin1String("ipxpixel")) {
        // ipxpixel <agent> <x> <y>: the canvas colour there as rrggbb ("none" without a picture).
        const QImage& c = x.screen().canvas();
        const int px = arg.toInt(), py = args.value(1).toInt();
        // Alpha is masked off and six hex digits are printed, so 0xFF3366CC gives 3366cc; a point
        // off the canvas, or any point on a null canvas, gives none.
        return {QStringLiteral("ipxpixel %1 %2")
                    .arg(i)
                    .arg(c.valid(px, py)
                             ? QStringLiteral("%1").arg(c.pixel(px, py) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                             : QStringLiteral("none"))};
    }
    if (cmd == QLatin1String("ipxseed")) {
        // Only the word on sets forceSeed; any other word clears it but leaves the screen's seed
        // flag as it was.
        x.forceSeed = arg == QLatin1String("on");
        if (x.forceSeed) x.screen().setSeed(true);
        return {};
    }
    if (cmd == QLatin1String("ipxseedmode")) {
        const QStringList modes = {"normal", "silent", "twice", "trailing"};
        if (!modes.contains(arg)) return {QStringLiteral("err ipxseedmode normal|silent|twice|trailing")};
        // The list order must match SeedMode's declaration because the index is cast to the enum:
        // trailing, at index 3, becomes Trailing.
        x.screen().seedMode = SimScreen::SeedMode(modes.indexOf(arg));
        return {};
    }
    if (cmd == QLatin1String("ipxpaint")) {
        // Any argument but off, including none, turns painting on.
        x.screen().paint = arg != QLatin1String("off");
        return {};
    }
    if (cmd == QLatin1String("ipxvoice")) {
        QFile f(arg);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {QStringLiteral("err cannot write \"%1\"").arg(arg)};
        f.write(x.heard);
        return {};
    }
    if (cmd == QLatin1String("ipxflood")) {
        // ipxflood <agent> <n>: n chunk reports and n frame reports from the agent's node.
        const int n = qBound(0, arg.toInt(), 100000);
        const std::array<std::uint8_t, 6> node = nodeOf(agent(i).identity());
        for (int k = 0; k < n; ++k) {
            ipxEar_->send(node, 22139, 22139, CommandEnvelope::build(CommandWords::BroadcastReceived()));
            ipxEar_->send(node, 22139, 22139, CommandEnvelope::build(CommandWords::ContinueBroadcast()));
        }
        return {};
    }
    return {QStringLiteral("err unknown command \"%1\"").arg(cmd)};
}
