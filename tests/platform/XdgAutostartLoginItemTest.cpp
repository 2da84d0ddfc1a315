/*
 * Checks how the login item writes, reads and removes its autostart entry, and how a program path
 * is turned into an Exec value and back. The fixture points XDG_CONFIG_HOME into a temporary
 * folder before the test body builds an item, so the entry path resolves there. Tests then create
 * the entry through the item or write it by hand, and judge the result by status() and by the file
 * itself. The last two tests work on strings alone and need no fixture.
 */
#include "platform/XdgAutostartLoginItem.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/FileSizeLimit.hpp"

namespace tallyglass {
namespace {

// Points XDG_CONFIG_HOME at a temporary folder for one test, then puts it back.
class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The flag is kept beside the bytes because an unset variable and one set to nothing have
        // to be restored differently.
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // The folder is named but not created, so a test can start without one or put a file in
        // its place.
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }

    void TearDown() override
    {
        if (hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    QString configHome() const { return home.filePath(QStringLiteral("config")); }
    QString entryPath() const { return configHome() + QStringLiteral("/autostart/tallyglass.desktop"); }

    // An executable script standing in for the installed program.
    QString makeProgram(const QString& relativePath) const
    {
        const QString path = home.filePath(relativePath);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The execute permission matters: status() answers notFound for an Exec program that
        // exists but cannot be executed.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Opening for writing truncates, so a later call replaces the whole entry. The file is closed
    // on return, so the contents are complete before status() reads them.
    void writeEntry(const QByteArray& contents) const
    {
        ASSERT_TRUE(QDir().mkpath(configHome() + QStringLiteral("/autostart")));
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // GoogleTest builds a new fixture object for each test, so the folder and all in it go away
    // with that object, after TearDown.
    QTemporaryDir home;
    QByteArray savedConfigHome;
    bool hadConfigHome = false;
};

TEST_F(XdgAutostartLoginItemTest, RegisterAndUnregisterTheEntry)
{
    const QString program = makeProgram(QStringLiteral("bin/tallyglass"));
    XdgAutostartLoginItem item(program);
    // The item was given no config folder, so a match here shows that it follows the redirected
    // variable.
    EXPECT_EQ(item.entryPath(), entryPath());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    QFile file(entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(contents.startsWith(QStringLiteral("[Desktop Entry]\n"))) << contents.toStdString();
    EXPECT_TRUE(contents.contains(QStringLiteral("\nType=Application\n")));
    // The leading newline ties the key to the start of a line, so a TryExec line could not satisfy
    // this check.
    EXPECT_TRUE(contents.contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\"\n")));

    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Removing an entry that is already gone counts as success, so callers need not ask for the
    // status first.
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(XdgAutostartLoginItemTest, ProgramPathWithAwkwardCharactersStillStarts)
{
    // The folder name holds a space, a dollar sign, backticks, quotes, a percent sign and one
    // backslash. The status is enabled only if the written Exec value decodes to exactly this
    // path; one lost or extra escape would name a program that does not exist.
    const QString program = makeProgram(QStringLiteral("My Apps/$HOME `x` \"q\" 100% back\\slash/tallyglass"));
    XdgAutostartLoginItem item(program);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST_F(XdgAutostartLoginItemTest, RegisteringReplacesAnEntryTheUserSwitchedOff)
{
    const QString program = makeProgram(QStringLiteral("bin/tallyglass"));
    // Exec=sh can be found on PATH, so Hidden=true alone accounts for the first status.
    // Registering must overwrite the entry, since keeping the Hidden line would leave it switched
    // off.
    writeEntry("[Desktop Entry]\nType=Application\nExec=sh\nHidden=true\n");
    XdgAutostartLoginItem item(program);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST_F(XdgAutostartLoginItemTest, StatusOfHandWrittenEntries)
{
    const QString program = makeProgram(QStringLiteral("bin/tallyglass"));
    const QByteArray exec = "Exec=\"" + program.toUtf8() + "\"\n";
    // This file exists without the execute permission, which sets the "program not executable"
    // case apart from "program gone".
    const QString plain = home.filePath(QStringLiteral("bin/plain"));
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    ASSERT_TRUE(plainFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    struct Case {
        const char* name;
        QByteArray contents;
        LoginItemStatus expected;
    };
    // Three answers are told apart: enabled for an entry that would start, notRegistered for a
    // well-formed one that is switched off, and notFound for one that cannot start a program. The
    // switched-off cases keep a working Exec line, so only the switch can decide them. An empty
    // file gives notFound, unlike a missing file, which gives notRegistered.
    const Case cases[] = {
        {"usable", "[Desktop Entry]\nType=Application\n" + exec, LoginItemStatus::enabled},
        {"program found on PATH", "[Desktop Entry]\nType=Application\nExec=sh -c true\n", LoginItemStatus::enabled},
        {"comments and spaces", "# mine\n\n[Desktop Entry]\nType = Application\n" + exec, LoginItemStatus::enabled},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n" + exec, LoginItemStatus::notRegistered},
        {"switched off in GNOME", "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n" + exec,
         LoginItemStatus::notRegistered},
        {"switched on in GNOME", "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=true\n" + exec,
         LoginItemStatus::enabled},
        {"program gone", "[Desktop Entry]\nType=Application\nExec=\"/nonexistent/tallyglass\"\n",
         LoginItemStatus::notFound},
        {"program not executable", "[Desktop Entry]\nType=Application\nExec=" + plain.toUtf8() + "\n",
         LoginItemStatus::notFound},
        {"no Exec", "[Desktop Entry]\nType=Application\n", LoginItemStatus::notFound},
        {"unterminated quote", "[Desktop Entry]\nType=Application\nExec=\"" + program.toUtf8() + "\n",
         LoginItemStatus::notFound},
        {"not an application", "[Desktop Entry]\nType=Link\n" + exec, LoginItemStatus::notFound},
        {"TryExec missing", "[Desktop Entry]\nType=Application\nTryExec=/nonexistent/x\n" + exec,
         LoginItemStatus::notFound},
        {"no desktop entry group", "[Other]\nType=Application\n" + exec, LoginItemStatus::notFound},
        {"keys of another group ignored", "[Desktop Entry]\nType=Application\n" + exec + "[Extra]\nHidden=true\n",
         LoginItemStatus::enabled},
        {"empty file", "", LoginItemStatus::notFound},
    };
    // One item serves all the cases, so status() has to read the file again on each call; a
    // remembered answer would fail as soon as the expected value changes.
    const XdgAutostartLoginItem item(program);
    for (const Case& c : cases) {
        writeEntry(c.contents);
        EXPECT_EQ(item.status(), c.expected) << c.name;
    }
}

TEST_F(XdgAutostartLoginItemTest, UnreadableEntryIsUnknown)
{
    ASSERT_TRUE(QDir().mkpath(entryPath()));  // a folder where the file should be
    const XdgAutostartLoginItem item(makeProgram(QStringLiteral("bin/tallyglass")));
    // Something is at the entry's path but it cannot be read as a file, so the item claims neither
    // enabled nor absent.
    EXPECT_EQ(item.status(), LoginItemStatus::unknown);
}

TEST_F(XdgAutostartLoginItemTest, FailuresCarryTheSystemsReason)
{
    XdgAutostartLoginItem item(makeProgram(QStringLiteral("bin/tallyglass")));
    // A file where the config folder should be: nothing can be written below it.
    QFile blocker(configHome());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        item.registerItem();
        FAIL() << "register should have failed";
    } catch (const LoginItemError& error) {
        // Only the path is matched, because the rest of the message depends on the system.
        EXPECT_NE(error.errorDescription().find(configHome().toStdString()), std::string::npos)
            << error.errorDescription();
    }
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

// As on a full disk: the entry the user had stays whole, and the failure names it.
TEST_F(XdgAutostartLoginItemTest, EntryThatCannotBeWrittenWholeLeavesTheOldOne)
{
    // The old entry is hidden, so it reads as notRegistered while a newly written one would read
    // as enabled; the status check at the end can tell which is in place.
    const QByteArray switchedOff = "[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n";
    writeEntry(switchedOff);
    XdgAutostartLoginItem item(makeProgram(QStringLiteral("bin/tallyglass")));
    try {
        // The header "[Desktop Entry]" with its newline already takes 16 bytes, so no complete
        // entry fits. The limit lives inside the try block and is destroyed before the handler and
        // the later checks run.
        const test::FileSizeLimit limit{16};
        ASSERT_TRUE(limit.active());
        item.registerItem();
        // ADD_FAILURE does not return, unlike FAIL, so the state of the old entry is still
        // checked.
        ADD_FAILURE() << "register should have failed";
    } catch (const LoginItemError& error) {
        EXPECT_NE(error.errorDescription().find("Could not write " + entryPath().toStdString() + ": "),
                  std::string::npos)
            << error.errorDescription();
    }
    QFile file(entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), switchedOff);
    // Hidden files are listed too, so a partly written temporary file left beside the entry would
    // be noticed.
    EXPECT_EQ(QDir(configHome() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tallyglass.desktop")});
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartLoginItemTest, EntryLivesUnderTheConfigHome)
{
    // A folder passed to the constructor wins over the environment, which still holds the
    // fixture's path here.
    EXPECT_EQ(XdgAutostartLoginItem(QStringLiteral("/x"), QStringLiteral("/cfg")).entryPath(),
              "/cfg/autostart/tallyglass.desktop");
    // A relative value is treated like an unset variable: both lead to .config in the home folder.
    // TearDown puts the saved value back afterwards.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(XdgAutostartLoginItem(QStringLiteral("/x")).entryPath(),
              QDir::homePath() + "/.config/autostart/tallyglass.desktop");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartLoginItem(QStringLiteral("/x")).entryPath(),
              QDir::homePath() + "/.config/autostart/tallyglass.desktop");
}

// Two layers of escaping apply. Inside the quotes a quote, dollar sign, backtick or backslash gets
// a backslash, and then each backslash is doubled for the file. So /a"b first becomes /a\"b and
// then /a\\"b, while a single backslash ends up as four. A percent sign is doubled because a
// single one starts a field code. The tab in the last case is a real tab character, written out as
// one backslash and a t.
TEST(DesktopExecValue, QuotesAndEscapesTheProgram)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/tallyglass", R"("/usr/bin/tallyglass")"},
        {"/opt/My Apps/tallyglass", R"("/opt/My Apps/tallyglass")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/a$b`c`", R"("/a\\$b\\`c\\`")"},
        {"/100%/x", R"("/100%%/x")"},
        {"/tab\there", R"("/tab\there")"},
    };
    for (const Case& c : cases) {
        const QString program = QString::fromUtf8(c.program);
        EXPECT_EQ(desktopExecValue(program), QString::fromUtf8(c.exec)) << c.program;
        // Reading the value back must give the original path, so the writer and the reader have to
        // change together.
        EXPECT_EQ(desktopExecProgram(desktopExecValue(program)), program) << c.program;
    }
}

TEST(DesktopExecProgram, ReadsTheFirstArgument)
{
    struct Case {
        const char* exec;
        // Empty when the value names no program; a quoted empty string counts as that too, not as
        // a program with an empty name.
        std::optional<QString> program;
    };
    const Case cases[] = {
        {"tallyglass --show-dashboard", QStringLiteral("tallyglass")},
        {"/usr/bin/tallyglass", QStringLiteral("/usr/bin/tallyglass")},
        {R"("/opt/x y/tallyglass" %U)", QStringLiteral("/opt/x y/tallyglass")},
        {R"("/opt/unterminated)", std::nullopt},
        {R"("")", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExecProgram(QString::fromUtf8(c.exec)), c.program) << c.exec;
    }
}

}  // namespace
}  // namespace tallyglass
