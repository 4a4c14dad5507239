// MAC texts as the roster holds them (and as teachers mistype them), the
// magic packet, and the text boxes' way to the wire.
#include "commands/WakeOnLan.h"
#include "base/TeacherError.h"
#include "commands/WireText.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const WakeOnLan::MacBytes& mac) {
    return QByteArray(reinterpret_cast<const char*>(mac.data()), 6).toHex();
}

TEST(WakeOnLan, MacTextsGiveTheirBytes) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"00.e0.4c.12.34.56", "00e04c123456"},
        {"  00.E0.4C.12.34.56 ", "00e04c123456"},
        {"00-E0-4C-12-34-56", "00e04c123456"},       // dashes separate groups too
        {"00:e0:4c:12:34:56", "00e04c123456"},       // and colons
        {"00.E0.4C", "00e04c000000"},                // missing groups stay 0
        {"00.E0.4C.12.34.56.77.88", "00e04c123456"}, // groups after the sixth are ignored
        {"00E04C123456", "00e04c123456"},            // twelve digits in pairs
        {"00..4C.12.34.56", "000000000000"},         // an empty group reads as 0; the rest shift out of step
        {"", "000000000000"},
        {"1FF.", "ff0000000000"}, // a long group keeps its low byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(WakeOnLan::parseMac(c.text)), QByteArray(c.bytes)) << c.text;
}

TEST(WakeOnLan, NonHexadecimalTextIsRefused) {
    for (const char* text :
         {"00.E0.4G.12.34.56", "00 E0 4C 12 34 56", "00.e0.4c.12.34.5x", "未填写", "00.E0.4C.12.34.56.ZZ"}) {
        try {
            WakeOnLan::parseMac(text);
            ADD_FAILURE() << text;
        } catch (const TeacherError& e) {
            EXPECT_STREQ(e.what(), "输入的不是十六进制！") << text;
        }
    }
}

TEST(WakeOnLan, PacketIsSixFfThenTheMacSixteenTimes) {
    const QByteArray p = WakeOnLan::packet(WakeOnLan::parseMac("00.e0.4c.12.34.56"));
    ASSERT_EQ(p.size(), WakeOnLan::PacketSize);
    EXPECT_EQ(p.left(6), QByteArray(6, char(0xff)));
    EXPECT_EQ(p.mid(6), QByteArray::fromHex("00e04c123456").repeated(16));
}

TEST(WireText, LinesAreJoinedByCrLfAndUnencodableTextIsRefused) {
    EXPECT_EQ(WireText::fromTextBox(QStringLiteral("上课\n安静")).value(),
              QByteArray("\xc9\xcf\xbf\xce\r\n\xb0\xb2\xbe\xb2"));
    EXPECT_EQ(WireText::fromTextBox(QString()).value(), QByteArray());
    EXPECT_EQ(WireText::fromTextBox(QStringLiteral("a?b")).value(), QByteArray("a?b"));
    EXPECT_FALSE(WireText::fromTextBox(QStringLiteral("笑😀")).has_value());
    EXPECT_FALSE(WireText::fromTextBox(QStringLiteral("\u0e01")).has_value()); // Thai
}

} // namespace
