// Fuzzes what student machines send: link replies and ConsoleInbox datagrams,
// through the parsers and through the console's handlers on a small roster.
// Nothing is opened: with the class channel and the links closed every send
// fails inside the handler, as it would on a dead network.
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/InboxDatagram.h"
#include "protocol/StudentReply.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

namespace {

class SilentDialogs : public Dialogs {
public:
    void message(const QString&) override {}
    void error(const QString&) override {}
    bool confirm(const QString&, const QString&) override { return false; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&) override { return {}; }
};

struct World {
    SilentDialogs dialogs;
    StudentRoster roster;
    ClassroomLinks links{roster, dialogs, QStringLiteral("/nonexistent/teacher.ini")};
    World() {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        const char* names[] = {"PC01", "pc02", " PC03 ", ""};
        for (int k = 0; k < 4; ++k) {
            seats[size_t(k)].computer = names[k];
            seats[size_t(k)].ip = "10.0.0." + QByteArray::number(k + 1);
        }
        roster.reset(4, seats);
        roster.ipLookupPause = nullptr;
        links.pause = [](int) {};
        for (int k = 0; k < 4; ++k)
            roster.setIcon(k, SeatIcon::Online);
    }
};

World* world = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    world = new World;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const StudentReply r = StudentReply::parse(bytes);
    if (r.kind != StudentReply::Kind::Ignored && !bytes.startsWith("/*kvt*/:\r\n")) std::abort();
    if (r.kind == StudentReply::Kind::ScreenPicture || r.kind == StudentReply::Kind::FrameLength) {
        try {
            if (StudentReply::parseCount(r.text) < 0) std::abort();
        } catch (const std::exception&) {
        }
    }
    const InboxDatagram d = InboxDatagram::parse(bytes);
    if (d.kind == InboxDatagram::Kind::Login && (!bytes.contains("kvtqpm") || !bytes.contains("qpmkvt")))
        std::abort();

    runGuarded(world->dialogs, [&] { world->links.handleReply(bytes); });
    runGuarded(world->dialogs, [&] { world->links.handleInboxDatagram(bytes); });
    // Seats stay within the icon range whatever arrives.
    for (int k = 0; k < world->roster.seatCount(); ++k)
        if (int(world->roster.icon(k)) < 0 || int(world->roster.icon(k)) >= SeatIconCount) std::abort();
    return 0;
}
