#include "platform/support/DbusMockFixture.hpp"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUuid>

namespace tallyglass::test {
namespace {

const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int startupTimeoutMs = 15000;

QString busConfig(const QString& dir)
{
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(dir);
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file{path};
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

}  // namespace

DbusMockFixture::DbusMockFixture()
{
    if (!m_dir.isValid()) {
        return;
    }
    const QString dir = m_dir.path();
    const QString config = dir + QStringLiteral("/bus.conf");
    if (!QDir{dir}.mkdir(QStringLiteral("services")) || !writeFile(config, busConfig(dir))) {
        return;
    }
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(startupTimeoutMs)) {
        return;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(startupTimeoutMs)) {
            return;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    m_connectionName = QStringLiteral("dbusmock-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
}

DbusMockFixture::~DbusMockFixture()
{
    for (auto& mock : m_mocks) {
        mock.process->terminate();
        if (!mock.process->waitForFinished(startupTimeoutMs)) {
            mock.process->kill();
            mock.process->waitForFinished();
        }
    }
    m_mocks.clear();
    if (m_connection) {
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(startupTimeoutMs)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
}

QDBusConnection DbusMockFixture::connection() const
{
    return m_connection ? *m_connection : QDBusConnection{QStringLiteral("not-connected")};
}

bool DbusMockFixture::waitForName(const QString& busName, bool owned) const
{
    QDBusServiceWatcher watcher{busName, *m_connection,
                                owned ? QDBusServiceWatcher::WatchForRegistration
                                      : QDBusServiceWatcher::WatchForUnregistration};
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    if (m_connection->interface()->isServiceRegistered(busName).value() == owned) {
        return true;
    }
    guard.start(startupTimeoutMs);
    loop.exec();
    return m_connection->interface()->isServiceRegistered(busName).value() == owned;
}

bool DbusMockFixture::startTemplate(const QString& templateName, const QString& busName,
                                    const QString& parametersJson)
{
    if (!isRunning()) {
        return false;
    }
    auto process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          templateName};
    if (!parametersJson.isEmpty()) {
        arguments << QStringLiteral("--parameters") << parametersJson;
    }
    process->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process->waitForStarted(startupTimeoutMs)) {
        return false;
    }
    m_mocks.push_back({busName, std::move(process)});
    return waitForName(busName, true);
}

void DbusMockFixture::stopTemplate(const QString& busName)
{
    for (auto it = m_mocks.begin(); it != m_mocks.end(); ++it) {
        if (it->busName == busName) {
            it->process->terminate();
            it->process->waitForFinished(startupTimeoutMs);
            m_mocks.erase(it);
            break;
        }
    }
    static_cast<void>(waitForName(busName, false));
}

bool DbusMockFixture::makeActivatable(const QString& templateName, const QString& busName)
{
    if (!isRunning()) {
        return false;
    }
    const QString service = QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/python3 -m dbusmock --template %2\n")
                                .arg(busName, templateName);
    if (!writeFile(m_dir.path() + QStringLiteral("/services/") + busName + QStringLiteral(".service"), service)) {
        return false;
    }
    const auto reload = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("ReloadConfig"));
    return m_connection->call(reload).type() == QDBusMessage::ReplyMessage;
}

std::vector<QVariantList> DbusMockFixture::methodCalls(const QString& busName, const QString& path,
                                                       const QString& method) const
{
    std::vector<QVariantList> calls;
    auto message = QDBusMessage::createMethodCall(busName, path, mockInterface, QStringLiteral("GetMethodCalls"));
    message << method;
    const QDBusMessage reply = m_connection->call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return calls;
    }
    const auto array = reply.arguments().constFirst().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        quint64 timestamp = 0;
        QVariantList arguments;
        array.beginStructure();
        array >> timestamp >> arguments;
        array.endStructure();
        calls.push_back(arguments);
    }
    array.endArray();
    return calls;
}

void DbusMockFixture::clearCalls(const QString& busName, const QString& path) const
{
    m_connection->call(QDBusMessage::createMethodCall(busName, path, mockInterface, QStringLiteral("ClearCalls")));
}

bool DbusMockFixture::emitSignal(const QString& busName, const QString& path, const QString& interface,
                                 const QString& name, const QString& signature, const QVariantList& args) const
{
    auto message = QDBusMessage::createMethodCall(busName, path, mockInterface, QStringLiteral("EmitSignal"));
    QVariantList wrapped;
    for (const auto& arg : args) {
        wrapped << QVariant::fromValue(QDBusVariant{arg});
    }
    message << interface << name << signature << wrapped;
    return m_connection->call(message).type() == QDBusMessage::ReplyMessage;
}

}  // namespace tallyglass::test
