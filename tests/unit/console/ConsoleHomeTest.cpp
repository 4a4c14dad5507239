/*
 * Tests the preparation of the teacher's writable home folder. ConsoleHome::prepare copies
 * installed, read-only resources into the home and reports any failure as a folder plus a reason.
 * choose picks the home and resource folders from where the program runs. The checks take
 * snapshots of whole folder trees and permission bits, and they check that nothing is left behind
 * when a fill fails or is interrupted.
 */
#include "console/ConsoleHome.h"
#include "base/Gbk.h"
#include "console/ClassModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Permissions are set only after the content is written, so read-only files can still be created.
// When no permissions are given, the file keeps the default mode. An assertion that fails here
// only ends this helper, not the whole test.
void writeFile(const QString& path, const QByteArray& data, QFile::Permissions perms = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(data);
    f.close();
    if (perms) f.setPermissions(perms);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // An absent file reads as a marker rather than as empty bytes, so tree comparisons can tell a
    // missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Relative path -> content of every file under root.
QMap<QString, QByteArray> tree(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden and system entries are listed as well, so leftover dot-folders, part files and
    // symlinks show up in the snapshots. Keys are relative paths, so two different roots can be
    // compared directly.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

int modeOf(const QString& path) {
    struct stat st;
    // The mask keeps the permission bits and the setuid, setgid and sticky bits, and drops the
    // file type. A failed stat gives -1.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Installed resources the way a package leaves them: read-only to the user,
// one launcher executable.
struct Resources {
    QTemporaryDir dir;
    QString path = dir.filePath("share/teacher");
    Resources() {
        // Every resource is read-only for everyone, and only the ftpsrv launcher is executable.
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        writeFile(path + "/teacher.ini", "[CLASS]\nstudent_count=0\n", readOnly);
        writeFile(path + "/back.bmp", QByteArray(300, 'b'), readOnly);
        writeFile(path + "/skins/XP-chinese.mskn", "skin", readOnly);
        writeFile(path + "/ftp/ftpsrv", "#!/bin/sh\n",
                  readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
};

TEST(ConsoleHome, AMissingHomeIsFilledFromTheResourcesAndBelongsToTheUser) {
    Resources res;
    QTemporaryDir work;
    const QString home = work.filePath("data/nested/teacher"); // parents missing too
    const ConsoleHome::Failure failed = ConsoleHome::prepare(home, res.path);
    ASSERT_TRUE(failed.folder.isEmpty()) << qPrintable(failed.reason);

    EXPECT_EQ(tree(home), tree(res.path));
    // The home belongs to the user alone. Copied files become owner read-write, and files that
    // were executable keep the owner's execute bit.
    EXPECT_EQ(modeOf(home), 0700);
    EXPECT_EQ(modeOf(home + "/teacher.ini"), 0600); // writable although installed read-only
    EXPECT_EQ(modeOf(home + "/ftp/ftpsrv"), 0700);  // the launcher still runs
    // The parent holds only the home itself, so no temporary folder from the fill is left next to
    // it.
    EXPECT_EQ(
        QDir(work.filePath("data/nested")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"teacher"});
}

TEST(ConsoleHome, AnExistingHomeKeepsWhatItHasAndGetsWhatItLacks) {
    Resources res;
    QTemporaryDir work;
    const QString home = work.filePath("teacher");
    ASSERT_TRUE(ConsoleHome::prepare(home, res.path).folder.isEmpty());
    writeFile(home + "/teacher.ini", "[CLASS]\nstudent_count=30\n");
    writeFile(home + "/skins/XP-chinese.mskn", "the teacher's own skin");
    QFile::remove(home + "/back.bmp");
    writeFile(res.path + "/EMovie/Vcdplay", "new launcher"); // a later package adds a file
    // A fill killed half-way at an earlier start, and a half-copied file.
    writeFile(work.filePath(".teacher.new-AbC123/back.bmp"), "half");
    QFile::remove(home + "/ftp/ftpsrv");
    writeFile(home + "/ftp/ftpsrv.part", "half");

    // The expectation is built from the home before the second prepare. The user's edits survive,
    // the part file goes, and the missing or newly added resource files are copied in.
    QMap<QString, QByteArray> expected = tree(home);
    expected.remove("ftp/ftpsrv.part");
    expected.insert("ftp/ftpsrv", readFile(res.path + "/ftp/ftpsrv"));
    expected.insert("back.bmp", readFile(res.path + "/back.bmp"));
    expected.insert("EMovie/Vcdplay", "new launcher");
    EXPECT_TRUE(ConsoleHome::prepare(home, res.path).folder.isEmpty());
    EXPECT_EQ(tree(home), expected);
    // A newly added file gets the usual owner read-write mode, even though its source was written
    // with the default mode.
    EXPECT_EQ(modeOf(home + "/EMovie/Vcdplay"), 0600);
    EXPECT_EQ(modeOf(home + "/ftp/ftpsrv"), 0700);
    // The stale staging folder from the interrupted fill is also removed.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"teacher"});
}

TEST(ConsoleHome, AHomeThatCannotBeMadeIsNamedAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        const char* home; // relative to the work folder
        void (*arrange)(const QString& work, const QString& resources);
    };
    const Case cases[] = {
        {"a file in its place", "teacher",
         [](const QString& work, const QString&) { writeFile(work + "/teacher", "a file"); }},
        {"a file where a parent should be", "share/teacher",
         [](const QString& work, const QString&) { writeFile(work + "/share", "a file"); }},
        {"a resource that cannot be read half-way", "teacher",
         [](const QString& work, const QString& resources) {
             // The link points to a path that is never created, so copying the resources fails
             // when it reaches this entry.
             ASSERT_EQ(::symlink(qPrintable(work + "/nowhere"), qPrintable(resources + "/skins/zz.mskn")), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resources res;
        QTemporaryDir work;
        c.arrange(work.path(), res.path);
        const QStringList before =
            QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString home = work.filePath(c.home);

        const ConsoleHome::Failure failed = ConsoleHome::prepare(home, res.path);
        EXPECT_EQ(failed.folder, home);
        EXPECT_FALSE(failed.reason.isEmpty());
        EXPECT_TRUE(ConsoleHome::messageText(failed).contains(home));
        EXPECT_TRUE(ConsoleHome::errorLine(failed).contains(home));
        EXPECT_FALSE(ConsoleHome::errorLine(failed).contains('\n'));
        // The work folder lists exactly what it did before, so a failed prepare creates no home,
        // parent or staging folder.
        EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  before);
    }
}

TEST(ConsoleHome, AFailedFillIsDoneAgainAtTheNextStart) {
    Resources res;
    QTemporaryDir work;
    const QString home = work.filePath("teacher");
    const QString broken = res.path + "/skins/zz.mskn";
    ASSERT_EQ(::symlink(qPrintable(work.filePath("nowhere")), qPrintable(broken)), 0);
    const ConsoleHome::Failure failed = ConsoleHome::prepare(home, res.path);
    // The reason names the resource that could not be read, and no home exists afterwards, so the
    // next start does not mistake a partial copy for a finished one.
    EXPECT_TRUE(failed.reason.contains("zz.mskn")) << qPrintable(failed.reason);
    EXPECT_FALSE(QFileInfo::exists(home));

    QFile::remove(broken);
    EXPECT_TRUE(ConsoleHome::prepare(home, res.path).folder.isEmpty());
    EXPECT_EQ(tree(home), tree(res.path));
}

TEST(ConsoleHome, AReadOnlyHomeIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Resources res;
    QTemporaryDir work;
    const QString home = work.filePath("teacher");
    ASSERT_TRUE(QDir().mkpath(home));
    // Only read and search are allowed for the owner. Write permission is given back afterwards so
    // the temporary folder can be deleted.
    QFile(home).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(ConsoleHome::prepare(home, res.path).folder, home);
    QFile(home).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    QByteArray name, old;
    // This records whether the variable was set, so restoring can tell an unset variable from one
    // set to an empty value.
    bool had;
    ScopedEnv(const char* n, const QByteArray& value)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, value);
    }
    ~ScopedEnv() { had ? qputenv(name, old) : qunsetenv(name); }
};

TEST(ConsoleHome, TheHomeFollowsWhereTheProgramRuns) {
    QTemporaryDir work;
    const QString buildTree = work.filePath("build/src/app");
    const QString installed = work.filePath("usr/bin");
    const QString shared = work.filePath("usr/share/teacher");
    ASSERT_TRUE(QDir().mkpath(buildTree) && QDir().mkpath(installed) && QDir().mkpath(shared));
    const ScopedEnv home("HOME", work.filePath("user").toLocal8Bit());
    const ScopedEnv xdg("XDG_DATA_HOME", work.filePath("xdg").toLocal8Bit());

    struct Case {
        const char* what;
        QString programDir, option, folder, resources;
    };
    // Inside the build tree, the program's own folder is the home and there are no resources. When
    // installed, the home is under XDG_DATA_HOME and the resources are share/teacher next to bin,
    // resolved canonically. In both cases --home replaces only the home folder.
    const Case cases[] = {
        {"build tree", buildTree, {}, buildTree, {}},
        {"build tree, --home", buildTree, "/srv/class", "/srv/class", {}},
        {"installed", installed, {}, work.filePath("xdg/teacher"), QFileInfo(shared).canonicalFilePath()},
        {"installed, --home", installed, "/srv/class", "/srv/class", QFileInfo(shared).canonicalFilePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConsoleHome::Choice choice = ConsoleHome::choose(c.programDir, c.option);
        EXPECT_EQ(choice.folder, c.folder);
        EXPECT_EQ(choice.resources, c.resources);
    }

    const ScopedEnv relative("XDG_DATA_HOME", "relative/data"); // not absolute: ignored
    // With XDG_DATA_HOME ignored, the home falls back to HOME's .local/share.
    EXPECT_EQ(ConsoleHome::userHome(), work.filePath("user/.local/share/teacher"));
}

// The teacher.ini a new home starts with: an empty class the console opens
// without an error, with the default names and password.
TEST(ConsoleHome, TheDefaultClassIsEmptyAndReadable) {
    // This reads the default file whose path is given at build time, rather than a copy made in
    // the test.
    const ClassModel model = ClassModel::read(QStringLiteral(TEACHER_DEFAULT_INI));
    EXPECT_EQ(model.seatCount, 0);
    EXPECT_EQ(model.password, QByteArray(ClassModel::DefaultPassword));
    EXPECT_EQ(model.schoolName, gbk::fromUnicode(QStringLiteral("澜屿网络教室")));
    EXPECT_EQ(model.courseName, gbk::fromUnicode(QStringLiteral("数学（三角函数）")));
    EXPECT_EQ(model.ipMode, "0");
    EXPECT_EQ(model.autologin, "0");
}

} // namespace
