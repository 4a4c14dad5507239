/*
 * Checks the gbk helpers on GBK bytes: encoding to GBK and decoding back, '?' for characters GBK
 * cannot hold, U+FFFD for invalid or cut-short input, and upper-casing, lower-casing and trimming
 * that work directly on encoded bytes.
 */
#include "base/Gbk.h"

#include <gtest/gtest.h>

using namespace gbk;

TEST(Gbk, RoundTripsChineseAndAscii) {
    const QString text = QString::fromUtf8("你好世界 abc 丂謅");
    // Each of the four Chinese characters takes two bytes, so the first eight bytes are fixed. The
    // rest of the text is checked only by decoding it back.
    const QByteArray bytes = fromUnicode(text);
    EXPECT_EQ(bytes.left(8), QByteArray("\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7"));
    EXPECT_EQ(toUnicode(bytes), text);
}

TEST(Gbk, UnencodableCharactersBecomeQuestionMarks) {
    // The emoji is two UTF-16 units in QString but still becomes a single '?'.
    EXPECT_EQ(fromUnicode(QString::fromUtf8("a😀b")), QByteArray("a?b"));
}

TEST(Gbk, InvalidBytesDecodeWithoutThrowing) {
    const QString s = toUnicode(QByteArray("ok\xff\x80", 4));
    EXPECT_TRUE(s.startsWith("ok"));
    EXPECT_TRUE(s.contains(QChar(0xFFFD)));
    EXPECT_TRUE(toUnicode(QByteArray("\xc4", 1)).contains(QChar(0xFFFD))); // truncated character
}

TEST(Gbk, UpperCaseLeavesTrailBytesAlone) {
    // 謅 is D6 61: its trail byte is 'a' and must not become 'A'.
    const QByteArray in = "ab " + fromUnicode(QString::fromUtf8("謅你")) + " z";
    EXPECT_EQ(upper(in), "AB " + fromUnicode(QString::fromUtf8("謅你")) + " Z");
    EXPECT_EQ(lower("PC-" + fromUnicode(QString::fromUtf8("謅"))),
              "pc-" + fromUnicode(QString::fromUtf8("謅")));
}

TEST(Gbk, TrimRemovesControlAndBlankBytes) {
    EXPECT_EQ(trim(" \t 192.168.0.1 \r\n"), QByteArray("192.168.0.1"));
    EXPECT_EQ(trim("   "), QByteArray());
}
