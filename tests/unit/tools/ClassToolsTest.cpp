// The pure rules of the remote command, the play count and the cinema share:
// joined and trimmed texts, refused characters, counts, the share's moves.
#include "base/Gbk.h"
#include "commands/TYuanCf.h"
#include "commands/ToolText.h"
#include "commands/cinema/CinemaShare.h"
#include "commands/cinema/TTmovieF.h"
#include "platform/FileShares.h"

#include <QStringList>
#include <gtest/gtest.h>

using gbk::operator""_gbk;

namespace {

// remoteCommandText joins file and path with '#' and only then trims the whole text, so " \t
// notepad " and " c:\a b \r\n" keep their inner spaces: "notepad # c:\a b". Any character GBK
// cannot encode refuses the whole text rather than being replaced.
TEST(RemoteCommandText, JoinsTrimsAndRefuses) {
    struct Case {
        QString file, path;
        std::optional<QByteArray> sent;
    };
    const QList<Case> cases = {
        {"notepad", "c:\\windows", "notepad#c:\\windows"},
        {"notepad", "", "notepad#"},
        {"", "", "#"},
        {" \t notepad ", " c:\\a b \r\n", "notepad # c:\\a b"},
        {QStringLiteral("记事本"), QStringLiteral("d:\\课件"), "记事本#d:\\课件"_gbk},
        {QStringLiteral("\ud55c"), "", std::nullopt},     // Hangul: no GBK code, refused, never "?"
        {QStringLiteral("\U0001F600"), "", std::nullopt}, // outside the BMP
    };
    // The result is an optional, so a refusal (nullopt) is distinct from a sent text such as "#".
    for (const Case& c : cases)
        EXPECT_EQ(TYuanCf::remoteCommandText(c.file, c.path), c.sent) << c.file.toStdString();
}

// The menu order is fixed: index 1 is zllock, whose entry text is checked separately.
TEST(RemoteCommandText, ProgramListInItsOrder) {
    QStringList files;
    for (const TYuanCf::Program& p : TYuanCf::programs())
        files << QString::fromUtf8(p.fileName);
    EXPECT_EQ(files, (QStringList{"unlock", "zllock", "mspaint", "notepad", "calc", "sol", "winmine",
                                  "WINWORD", "excel"}));
    EXPECT_EQ(QString::fromUtf8(TYuanCf::programs()[1].entry), QStringLiteral("加锁"));
}

// \n, \r\n and a lone \r each become \r\n, and non-ASCII text comes out as GBK bytes.
TEST(ToolText, BoxLinesBecomeCrLf) {
    EXPECT_EQ(ToolText::boxToGbk("a\nb\r\nc\rd"), QByteArray("a\r\nb\r\nc\r\nd"));
    EXPECT_EQ(ToolText::boxToGbk(QStringLiteral("你好\n")), "你好\r\n"_gbk);
}

// Leading blanks are skipped but a trailing blank, sign, letter or empty text refuses; zero, even
// "000", counts as 1.
TEST(PlayCount, LeadingBlanksPassEverythingElseIsRefused) {
    const QList<std::pair<QString, std::optional<int>>> cases = {
        {"1", 1},
        {"0", 1},
        {"000", 1},
        {"12", 12},
        {"999", 999},
        {"  7", 7},
        {"7 ", std::nullopt},
        {" 7 ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-1", std::nullopt},
        {"1a", std::nullopt},
        {"+3", std::nullopt},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(TTmovieF::playCount(text), count) << '"' << text.toStdString() << '"';
}

// Spaces, '$', quotes and parentheses pass; each of the six refused characters yields a problem
// text that contains the name.
TEST(FilmName, WhatTheStudentsCannotOpenIsNamed) {
    for (const QString& fine : {QStringLiteral("影片 1$.avi"), QStringLiteral("a'b (2).mpg")})
        EXPECT_TRUE(TTmovieF::filmNameProblem(fine).isEmpty()) << fine.toStdString();
    for (const QString& bad :
         {QStringLiteral("say \"hi\".avi"), QStringLiteral("a:b.avi"), QStringLiteral("a?.mpg"),
          QStringLiteral("a|b.dat"), QStringLiteral("a\\b.avi"), QStringLiteral("a\nb.avi")})
        EXPECT_TRUE(TTmovieF::filmNameProblem(bad).contains(bad)) << bad.toStdString();
}

// Remembers the shares; can be told to refuse.
struct FakeShares : FileShares {
    // Keyed by share name, valued by folder.
    QMap<QString, QString> shares; // name -> folder
    QStringList calls;
    QString refuse;
    // The attempt is logged before refuse is checked, so refused adds appear in calls; a refusal
    // stores nothing and is returned as the error text.
    QString add(const QString& n, const QString& f) override {
        calls << "add " + f;
        if (!refuse.isEmpty()) return refuse;
        shares[n] = f;
        return {};
    }
    // Only removals of an existing share are logged, so calls shows real removals.
    QString remove(const QString& n) override {
        if (shares.remove(n)) calls << "remove";
        return {};
    }
    QStringList list() override { return shares.keys(); }
};

// The constructor removes the stale share, the first folder is added, the same folder again makes
// no call, a new folder removes then adds, and destruction removes the last one.
TEST(CinemaShare, StaleShareGoesSameFolderStaysOtherFolderMovesAndTheEndRemovesIt) {
    FakeShares shares;
    shares.shares["ZEZODAR$"] = "/old";
    QList<int> pauses;
    {
        CinemaShare share(shares, [&](int ms) { pauses << ms; });
        EXPECT_TRUE(shares.shares.isEmpty()); // left by a crashed run
        EXPECT_EQ(share.shareFolder("/films/a/"), QString());
        EXPECT_EQ(share.SharedFolder(), "/films/a/");
        EXPECT_EQ(share.shareFolder("/films/a/"), QString()); // the same folder: nothing made again
        EXPECT_EQ(share.shareFolder("/films/b/"), QString());
        // The stored folder loses its trailing slash while SharedFolder keeps the text as given.
        EXPECT_EQ(shares.shares.value("ZEZODAR$"), "/films/b");
        // Two 100 ms pauses are taken across these steps, passed to the given function rather than
        // slept.
        EXPECT_EQ(pauses, (QList<int>{100, 100}));
    }
    EXPECT_TRUE(shares.shares.isEmpty()); // the console ended: no share left
    EXPECT_EQ(shares.calls, (QStringList{"remove", "add /films/a", "remove", "add /films/b", "remove"}));
}

// A refused add returns the refusal text and leaves SharedFolder empty, so the same folder is
// tried again on the next call.
TEST(CinemaShare, AFailedShareIsReportedAndTriedAgain) {
    FakeShares shares;
    shares.refuse = "no";
    CinemaShare share(shares, [](int) {});
    EXPECT_EQ(share.shareFolder("/films/a/"), "no");
    EXPECT_TRUE(share.SharedFolder().isEmpty());
    shares.refuse.clear();
    EXPECT_EQ(share.shareFolder("/films/a/"), QString());
    EXPECT_EQ(share.SharedFolder(), "/films/a/");
    // unshare empties SharedFolder and removes the share.
    EXPECT_EQ(share.unshare(), QString());
    EXPECT_TRUE(share.SharedFolder().isEmpty());
    EXPECT_TRUE(shares.shares.isEmpty());
}

TEST(CinemaShare, UncPath) {
    EXPECT_EQ(CinemaShare::uncPath("ROOM-T", "lesson1.mpg"), QByteArray("\\\\ROOM-T\\ZEZODAR$\\lesson1.mpg"));
    // An empty host is not checked: the path starts with three backslashes.
    EXPECT_EQ(CinemaShare::uncPath("", "a b$.avi"), QByteArray("\\\\\\ZEZODAR$\\a b$.avi"));
}

} // namespace
