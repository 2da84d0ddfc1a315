#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// Private D-Bus buses and python-dbusmock services for adapter tests. Nothing
// here touches the machine's own buses: each bus is a dbus-daemon of its own
// with its socket in a temporary folder and no service activation, so a test
// meets exactly the services it started.
//
//     PrivateDbusBus system;                       // stands in for the system bus
//     ASSERT_TRUE(system.isRunning()) << system.errorText();
//     auto logind = DbusMock::fromTemplate(system, "logind", "org.freedesktop.login1");
//     ASSERT_TRUE(logind->isRunning()) << logind->errorText();
//     SomeAdapter adapter{system.connection()};
namespace tallyglass::test {

class PrivateDbusBus {
public:
    PrivateDbusBus();
    ~PrivateDbusBus();
    PrivateDbusBus(const PrivateDbusBus&) = delete;
    PrivateDbusBus& operator=(const PrivateDbusBus&) = delete;

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] const QString& address() const { return m_address; }
    // This process's connection to the bus.
    [[nodiscard]] QDBusConnection connection() const;

    // Runs the event loop until `name` has an owner, `process` (if given) ends,
    // or `timeoutMs` passes. True when the name is owned.
    bool waitForName(const QString& name, const QProcess* process = nullptr, int timeoutMs = 20000) const;
    // The same for the name losing its owner.
    bool waitForNameGone(const QString& name, int timeoutMs = 20000) const;
    [[nodiscard]] bool hasOwner(const QString& name) const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QString m_error;
};

// One `python3 -m dbusmock` process on a private bus.
class DbusMock {
public:
    static constexpr const char* mockInterface = "org.freedesktop.DBus.Mock";

    // Loads `templateName` (logind, upower, notification_daemon, ...); `busName`
    // is the name the template claims. `parametersJson` is the template's
    // parameter object, if any.
    static std::unique_ptr<DbusMock> fromTemplate(PrivateDbusBus& bus, const QString& templateName,
                                                  const QString& busName, const QString& parametersJson = {});
    // A bare mock object at `path` that claims `busName`; give it methods with addMethod().
    static std::unique_ptr<DbusMock> bare(PrivateDbusBus& bus, const QString& busName, const QString& path,
                                          const QString& interface);

    ~DbusMock();
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] const QString& busName() const { return m_busName; }
    [[nodiscard]] const QString& mainPath() const { return m_mainPath; }

    // Calls `method` of the mock control interface on `path` (the main object when empty).
    QDBusMessage callMock(const QString& method, const QVariantList& arguments = {}, const QString& path = {}) const;
    // Calls `method` of `interface` on `path`, as a client of the mocked service would.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // Adds or replaces a method; `code` is the mock's Python body (set `ret`, or raise).
    bool addMethod(const QString& interface, const QString& name, const QString& inSignature,
                   const QString& outSignature, const QString& code, const QString& path = {}) const;
    // How many times `method` of the main object was called.
    [[nodiscard]] int callCount(const QString& method) const;
    // The arguments of every call of `method` of the main object, oldest
    // first; nothing when the mock could not be asked.
    [[nodiscard]] std::optional<std::vector<QVariantList>> methodCalls(const QString& method) const;

    // Ends the mock now, as a service leaving the bus would.
    void stop();

private:
    DbusMock(PrivateDbusBus& bus, QString busName, QString mainPath);
    void start(const QStringList& arguments);

    PrivateDbusBus& m_bus;
    QString m_busName;
    QString m_mainPath;
    QProcess m_process;
    bool m_running = false;
    QString m_error;
};

// Re-checks `condition` until it holds or `timeoutMs` passes. Meant for
// conditions that are themselves calls on a bus: each check is a round trip that
// lets the service catch up, so the loop waits on the service, not on a clock.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

}  // namespace tallyglass::test
