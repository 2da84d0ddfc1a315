#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tallyglass::apptest {

// Counts one D-Bus signal as a client of the bus sees it, with the text
// arguments of the last one.
class DbusSignalCounter : public QObject {
    Q_OBJECT

public:
    DbusSignalCounter(QDBusConnection connection, const QString& service, const QString& path,
                      const QString& interface, const QString& name);

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] const QStringList& lastArguments() const { return m_lastArguments; }

public slots:
    void take(const QDBusMessage& message);

private:
    bool m_connected = false;
    int m_count = 0;
    QStringList m_lastArguments;
};

}  // namespace tallyglass::apptest
