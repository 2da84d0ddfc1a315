/*
 * Checks askFileManagerToShow against a fake file manager on the test session's bus. The fake gets
 * a named connection of its own, so the request crosses the bus as it would between two programs,
 * and ask runs events until the callback has delivered its answer. The tests are skipped when
 * there is no bus or when its file manager name is already taken.
 */
#include "ui/settings/FileManager.hpp"

#include <optional>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "store/support/RefreshFakes.hpp"
#include "ui/settings/FakeFileManager.hpp"

namespace tallyglass {
namespace {

constexpr auto service = "org.freedesktop.FileManager1";

// The file manager on its own connection to the test session's bus.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus";
        }
        // A bus name has one owner at a time, so with another file manager present the requests
        // would reach that one and open real windows.
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(service))) {
            GTEST_SKIP() << "a real file manager owns the name on this bus";
        }
    }
    // Also runs after a skip in SetUp and after a test that did not start the fake, so each step
    // first checks what there is to undo.
    void TearDown() override
    {
        if (m_registered) {
            m_connection->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            m_connection->unregisterService(QString::fromLatin1(service));
        }
        if (m_connection) {
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        }
    }

    bool startFileManager()
    {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
        m_registered = m_connection->registerService(QString::fromLatin1(service)) &&
                       m_connection->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                                    QDBusConnection::ExportAllSlots);
        return m_registered;
    }

    // Asks and waits for the answer.
    std::optional<bool> ask(const QString& path, bool selectItem)
    {
        // Stays empty if no answer comes in time. That equals neither true nor false, so a lost
        // answer fails both kinds of check.
        std::optional<bool> shown;
        QObject context;
        askFileManagerToShow(path, selectItem, QDBusConnection::sessionBus(), &context,
                             [&shown](bool taken) { shown = taken; });
        test::spinUntil([&] { return shown.has_value(); }, 10000);
        return shown;
    }

    test::FakeFileManager fileManager;

private:
    std::optional<QDBusConnection> m_connection;
    bool m_registered = false;
};

TEST_F(FileManagerTest, SelectsAFileOrOpensAFolderByItsFileUrl)
{
    ASSERT_TRUE(startFileManager());
    // The flag picks the method, ShowItems to select a file and ShowFolders to open a folder. The
    // path travels as a file URL, in which the space becomes %20.
    EXPECT_EQ(ask(QStringLiteral("/home/me/.local/share/Tallyglass/state file.json"), true), true);
    EXPECT_EQ(fileManager.lastMethod, "ShowItems");
    EXPECT_EQ(fileManager.lastUris, QStringList{"file:///home/me/.local/share/Tallyglass/state%20file.json"});

    EXPECT_EQ(ask(QStringLiteral("/home/me/.local/share/Tallyglass"), false), true);
    EXPECT_EQ(fileManager.lastMethod, "ShowFolders");
    EXPECT_EQ(fileManager.lastUris, QStringList{"file:///home/me/.local/share/Tallyglass"});
}

TEST_F(FileManagerTest, ReportsWhenNoFileManagerAnswers)
{
    // The fake is not started here, so nobody owns the name and the answer must still come, as
    // false.
    EXPECT_EQ(ask(QStringLiteral("/tmp/somewhere"), false), false);
}

}  // namespace
}  // namespace tallyglass
