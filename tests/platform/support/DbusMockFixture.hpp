#pragma once

#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

namespace tallyglass::test {

// A private D-Bus daemon of its own, with python3-dbusmock templates running on
// it, so adapters are tested against real D-Bus traffic without touching the
// machine's buses. The adapters take this fixture's connection; the same bus
// stands in for the session or the system bus as a test needs.
class DbusMockFixture {
public:
    DbusMockFixture();
    ~DbusMockFixture();
    DbusMockFixture(const DbusMockFixture&) = delete;
    DbusMockFixture& operator=(const DbusMockFixture&) = delete;

    [[nodiscard]] bool isRunning() const { return m_connection != nullptr && m_connection->isConnected(); }
    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] QDBusConnection connection() const;

    // Runs `python3 -m dbusmock --template <name>` on this bus and waits until it
    // owns `busName`. Parameters are the template's JSON parameter object.
    [[nodiscard]] bool startTemplate(const QString& templateName, const QString& busName,
                                     const QString& parametersJson = {});
    // Stops the mock that owns `busName` and waits until the name is gone.
    void stopTemplate(const QString& busName);
    // Lets the bus start the template on demand instead of running it now.
    [[nodiscard]] bool makeActivatable(const QString& templateName, const QString& busName);

    // Calls of one method recorded by the mock object, oldest first: the
    // arguments of each call.
    [[nodiscard]] std::vector<QVariantList> methodCalls(const QString& busName, const QString& path,
                                                        const QString& method) const;
    void clearCalls(const QString& busName, const QString& path) const;
    // Has the mock object emit a signal, as the real service would.
    [[nodiscard]] bool emitSignal(const QString& busName, const QString& path, const QString& interface,
                                  const QString& name, const QString& signature, const QVariantList& args) const;

private:
    [[nodiscard]] bool waitForName(const QString& busName, bool owned) const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    struct Mock {
        QString busName;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Mock> m_mocks;
};

}  // namespace tallyglass::test
