/*
 * Starts a dbus-daemon and dbusmock processes as children of the test and waits for bus names to
 * appear or go. Startup failures are kept as error text instead of thrown, and the mark of success
 * is set last: the address for a bus, the running flag for a mock. A mock holds a reference to its
 * bus and uses it while stopping, so the bus must outlive it. Waiting for names runs a Qt event
 * loop, while calls to a mock block.
 */
#include "platform/support/DbusMockFixture.hpp"

#include <atomic>
#include <utility>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace tallyglass::test {

namespace {

// Bounds each wait by itself, not a whole startup: starting the daemon and reading its address may
// take 20 seconds each.
constexpr int startTimeoutMs = 20000;

// Qt keeps connections under names shared by the whole process. Counting up gives each bus its own
// name, from tallyglass-test-bus-1 on, so two buses in one test do not share a connection.
std::atomic<int> busCounter{0};

// The policy lets any client own any name, which the mocks need to claim well-known services. The
// folder's path goes into XML, so it is escaped.
QString busConfig(const QString& socketDir)
{
    // No <servicedir>: nothing on this bus is ever activated behind the test's back.
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(socketDir.toHtmlEscaped());
}

// Waits in either direction: for an owner when `owned` is true, for none when it is false. A null
// `process` leaves only the name and the deadline to end the wait.
bool waitUntil(const QDBusConnection& connection, const QString& name, bool owned, const QProcess* process,
               int timeoutMs)
{
    // Asks the bus itself in a blocking call, so the connection must be open.
    auto ownedNow = [&] { return connection.interface()->isServiceRegistered(name).value(); };
    QEventLoop loop;
    QDBusServiceWatcher watcher(name, connection,
                                owned ? QDBusServiceWatcher::WatchForRegistration
                                      : QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    if (process) {
        // A process that dies early ends the wait at once instead of using up the whole timeout.
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    // The watcher is in place before the first look, so no change slips between them.
    while (ownedNow() != owned && deadline.isActive() &&
           (!process || process->state() != QProcess::NotRunning)) {
        // Waking up proves nothing by itself, since a signal, the process's end and the deadline
        // all quit the loop; the condition above is checked again each time.
        loop.exec();
    }
    // The bus is asked once more, so a name that changed just as the deadline passed or the
    // process ended still counts.
    return ownedNow() == owned;
}

}  // namespace

PrivateDbusBus::PrivateDbusBus()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(m_folder.path()).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Closing flushes the text to disk, which has to happen before the daemon starts and reads it.
    config.close();

    // Standard output is read for the address, so error output must not be mixed into it.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // Without forking, the daemon stays the direct child, so the state checks here and the
    // terminate in the destructor act on the right process.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!m_daemon.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // The daemon prints its address once it listens.
    QByteArray line;
    const QDeadlineTimer deadline(startTimeoutMs);
    // The address may arrive in pieces, so output is gathered until a newline. The loop also ends
    // when the daemon exits or time runs out.
    while (!line.contains('\n') && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        if (m_daemon.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            line += m_daemon.readAllStandardOutput();
        }
    }
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    // The name is stored before connecting, so the destructor also drops the entry of a connection
    // that failed.
    m_connectionName = QStringLiteral("tallyglass-test-bus-%1").arg(++busCounter);
    const auto connection = QDBusConnection::connectToBus(address, m_connectionName);
    if (!connection.isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus: ") + connection.lastError().message();
        return;
    }
    // Set last because isRunning() only looks at the address; after any earlier return it stays
    // empty.
    m_address = address;
}

PrivateDbusBus::~PrivateDbusBus()
{
    // The test's own connection is dropped before the daemon is ended, so the bus does not vanish
    // beneath it.
    if (!m_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(startTimeoutMs)) {
            // A daemon that ignores the polite request is killed, and the second wait makes sure
            // it has ended before the QProcess is destroyed.
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
}

QDBusConnection PrivateDbusBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

bool PrivateDbusBus::hasOwner(const QString& name) const
{
    return connection().interface()->isServiceRegistered(name).value();
}

bool PrivateDbusBus::waitForName(const QString& name, const QProcess* process, int timeoutMs) const
{
    return waitUntil(connection(), name, true, process, timeoutMs);
}

bool PrivateDbusBus::waitForNameGone(const QString& name, int timeoutMs) const
{
    return waitUntil(connection(), name, false, nullptr, timeoutMs);
}

DbusMock::DbusMock(PrivateDbusBus& bus, QString busName, QString mainPath)
    : m_bus(bus), m_busName(std::move(busName)), m_mainPath(std::move(mainPath))
{
}

// The result is never null, even when startup fails, so callers check isRunning() before using the
// mock.
std::unique_ptr<DbusMock> DbusMock::fromTemplate(PrivateDbusBus& bus, const QString& templateName,
                                                 const QString& busName, const QString& parametersJson)
{
    // The template's main object sits at the name turned into a path.
    QString mainPath = QLatin1Char('/') + busName;
    // For example, org.freedesktop.Notifications becomes /org/freedesktop/Notifications.
    mainPath.replace(QLatin1Char('.'), QLatin1Char('/'));
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<DbusMock> mock(new DbusMock(bus, busName, mainPath));
    QStringList arguments{QStringLiteral("--template"), templateName};
    if (!parametersJson.isEmpty()) {
        arguments << QStringLiteral("--parameters") << parametersJson;
    }
    mock->start(arguments);
    return mock;
}

std::unique_ptr<DbusMock> DbusMock::bare(PrivateDbusBus& bus, const QString& busName, const QString& path,
                                         const QString& interface)
{
    std::unique_ptr<DbusMock> mock(new DbusMock(bus, busName, path));
    mock->start({QStringLiteral("--session"), busName, path, interface});
    return mock;
}

void DbusMock::start(const QStringList& arguments)
{
    if (!m_bus.isRunning()) {
        m_error = QStringLiteral("the bus is not running: ") + m_bus.errorText();
        return;
    }
    // Whichever bus a template asks for, it lands on the private one.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    m_process.setProcessEnvironment(environment);
    // Errors printed by Python are merged into the output, so the message for an unclaimed name
    // can quote them.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    if (!m_process.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("python3 -m dbusmock did not start: ") + m_process.errorString();
        return;
    }
    // A started process is not yet ready for calls; owning its bus name is the sign that it is.
    if (!m_bus.waitForName(m_busName, &m_process, startTimeoutMs)) {
        m_error = QStringLiteral("the mock never claimed %1: %2")
                      .arg(m_busName, QString::fromUtf8(m_process.readAll()));
        stop();
        return;
    }
    m_running = true;
}

DbusMock::~DbusMock()
{
    stop();
}

// Can be called twice: once the process has ended and the flag is cleared, nothing is left to do.
// The destructor relies on this after a test has stopped the mock itself.
void DbusMock::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(startTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The bus may notice the exit a little later than the process ends, so the name is awaited
    // too. A mock that never claimed its name skips this wait.
    if (m_running) {
        m_bus.waitForNameGone(m_busName);
    }
    m_running = false;
}

QDBusMessage DbusMock::call(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments) const
{
    auto message = QDBusMessage::createMethodCall(m_busName, path, interface, method);
    message.setArguments(arguments);
    // Blocks without running the event loop. A failure or timeout comes back as an error message,
    // not as an exception, so callers check the reply's type.
    return m_bus.connection().call(message, QDBus::Block, startTimeoutMs);
}

QDBusMessage DbusMock::callMock(const QString& method, const QVariantList& arguments, const QString& path) const
{
    return call(path.isEmpty() ? m_mainPath : path, QString::fromLatin1(mockInterface), method, arguments);
}

bool DbusMock::addMethod(const QString& interface, const QString& name, const QString& inSignature,
                         const QString& outSignature, const QString& code, const QString& path) const
{
    const auto reply =
        callMock(QStringLiteral("AddMethod"), {interface, name, inSignature, outSignature, code}, path);
    // An error reply gives false, so a method the mock refused is not taken for added.
    return reply.type() == QDBusMessage::ReplyMessage;
}

int DbusMock::callCount(const QString& method) const
{
    const auto calls = methodCalls(method);
    // Minus one keeps a mock that could not be asked apart from one that was asked and had no
    // calls, which gives 0.
    return calls ? static_cast<int>(calls->size()) : -1;
}

std::optional<std::vector<QVariantList>> DbusMock::methodCalls(const QString& method) const
{
    const auto reply = callMock(QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // a(tav): one entry per call.
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    std::vector<QVariantList> result;
    calls.beginArray();
    while (!calls.atEnd()) {
        calls.beginStructure();
        // The timestamp is not used, but fields are read in order, so it has to be taken out
        // before the arguments.
        qulonglong timestamp = 0;
        QVariantList arguments;
        calls >> timestamp >> arguments;
        calls.endStructure();
        result.push_back(std::move(arguments));
    }
    calls.endArray();
    return result;
}

bool pollUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0. A condition that blocks can overrun the timeout, since the clock is only read between
    // checks.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Handles events already waiting and returns, so signals from the bus reach this process
        // between checks.
        QCoreApplication::processEvents();
    }
    return true;
}

}  // namespace tallyglass::test
