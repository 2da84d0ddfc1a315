#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/support/DbusMockFixture.hpp"

namespace tallyglass {
namespace {

// The program in a home of its own, on a private bus that stands for both the
// session and the system bus, with no tray host and no keyring on it.
class ProgramHome {
public:
    explicit ProgramHome(const test::PrivateDbusBus& bus)
    {
        QDir root{m_home.path()};
        for (const char* folder : {"data", "config", "cache", "run"}) {
            root.mkpath(QString::fromLatin1(folder));
        }
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        m_environment.remove(QStringLiteral("TALLYGLASS_TEST_SESSION"));
    }

    void start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TALLYGLASS_EXECUTABLE), arguments);
    }

    [[nodiscard]] QString socketPath() const { return QDir{m_home.path()}.filePath(QStringLiteral("run/tallyglass.socket")); }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// Lets the loop run until the running program listens, or it ends.
bool waitUntilListening(const QProcess& process, const QString& socket)
{
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        if (QFileInfo::exists(socket)) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

TEST(Program, ASecondStartHandsOverAndEndsWhileTheFirstStopsCleanlyOnASignal)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        test::PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        const ProgramHome home{bus};

        QProcess first;
        home.start(first, {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(waitUntilListening(first, home.socketPath()));

        QProcess second;
        home.start(second, {QStringLiteral("--show-dashboard")});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running);

        ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), signalNumber), 0);
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(home.socketPath()));
    }
}

}  // namespace
}  // namespace tallyglass
