// Which IPX transport and tunnel port the console uses: the command line
// over teacher.ini's [IPX] UdpPort over the default.
#include "base/IniFile.h"
#include "console/IpxWiring.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IpxNetwork, CommandLineOverTeacherIniOverTheDefault) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("teacher.ini");
    struct Case {
        const char* iniPort; // null: no key
        QString mode;
        int port;
        ipx::IpxNetwork::Mode wantMode;
        int wantPort;
    };
    const Case cases[] = {
        {nullptr, {}, 0, ipx::IpxNetwork::Auto, 8213},
        {"21300", {}, 0, ipx::IpxNetwork::Auto, 21300},
        {"21300", "udp", 5000, ipx::IpxNetwork::Udp, 5000},
        {"70000", "native", 0, ipx::IpxNetwork::Native, 8213}, // out of range: the default
        {"abc", {}, 0, ipx::IpxNetwork::Auto, 8213},
    };
    for (const Case& c : cases) {
        QFile::remove(ini);
        if (c.iniPort) IniFile(ini).writeString("IPX", "UdpPort", c.iniPort);
        const ipx::IpxNetwork n = ipxNetworkFor(ini, c.mode, c.port);
        EXPECT_EQ(n.mode, c.wantMode) << c.iniPort;
        EXPECT_EQ(n.udpPort, c.wantPort) << c.iniPort;
    }
}
