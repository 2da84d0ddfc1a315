#include "ui/dashboard/FileManager.hpp"

#include <optional>

#include <gtest/gtest.h>

#include <QDBusConnection>

#include "platform/support/DbusMockFixture.hpp"
#include "store/support/RefreshFakes.hpp"
#include "ui/dashboard/FakeFileManager.hpp"

namespace tallyglass {
namespace {

constexpr auto service = "org.freedesktop.FileManager1";

// Each test has a bus of its own: the session bus is shared by tests running
// side by side, and a file manager one of them registers would answer another.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.isRunning()) << m_bus.errorText().toStdString(); }
    void TearDown() override
    {
        if (m_connection) {
            m_connection->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
            m_connection->unregisterService(QString::fromLatin1(service));
            QDBusConnection::disconnectFromBus(m_connection->name());
        }
    }

    // The file manager on a connection of its own, as a separate process would be.
    bool startFileManager()
    {
        m_connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("fake-file-manager"));
        return m_connection->registerService(QString::fromLatin1(service)) &&
               m_connection->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                            QDBusConnection::ExportAllSlots);
    }

    // Asks and waits for the answer.
    std::optional<bool> ask(const QString& path, bool selectItem)
    {
        std::optional<bool> shown;
        QObject context;
        askFileManagerToShow(path, selectItem, m_bus.connection(), &context, [&shown](bool taken) { shown = taken; });
        test::spinUntil([&] { return shown.has_value(); }, 10000);
        return shown;
    }

    test::FakeFileManager fileManager;

private:
    test::PrivateDbusBus m_bus;
    std::optional<QDBusConnection> m_connection;
};

TEST_F(FileManagerTest, SelectsAFileOrOpensAFolderByItsFileUrl)
{
    ASSERT_TRUE(startFileManager());
    EXPECT_EQ(ask(QStringLiteral("/home/me/.local/share/Tallyglass/state file.json"), true), true);
    EXPECT_EQ(fileManager.lastMethod, "ShowItems");
    EXPECT_EQ(fileManager.lastUris, QStringList{"file:///home/me/.local/share/Tallyglass/state%20file.json"});

    EXPECT_EQ(ask(QStringLiteral("/home/me/.local/share/Tallyglass"), false), true);
    EXPECT_EQ(fileManager.lastMethod, "ShowFolders");
    EXPECT_EQ(fileManager.lastUris, QStringList{"file:///home/me/.local/share/Tallyglass"});
}

TEST_F(FileManagerTest, ReportsWhenNoFileManagerAnswers)
{
    EXPECT_EQ(ask(QStringLiteral("/tmp/somewhere"), false), false);
}

}  // namespace
}  // namespace tallyglass
