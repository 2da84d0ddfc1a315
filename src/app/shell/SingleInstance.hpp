#pragma once

#include <memory>

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace tallyglass {

// One running Tallyglass per user session, so that starting it again reaches
// the one that runs. The first start holds a lock in the user's runtime
// folder and listens on a socket beside it; a later start hands its command
// line over through that socket and then ends. Keeping a second writer off
// the state file is the data folder's lock's business (DataFolderLock): a
// start from another environment has a runtime folder of its own.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // What a later start asks of the running one.
    enum class Request { activate, showDashboard };

    // `folder` is the per-user runtime folder (owner-only); empty picks the
    // platform's runtime location.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        // This process is the one that runs.
        primary,
        // Another process of this user runs; hand over to it.
        secondary,
        // The runtime folder cannot hold the lock or the socket.
        unavailable,
    };

    // Takes the lock and starts listening.
    Claim claim();
    [[nodiscard]] bool isPrimary() const { return m_primary; }

    // Sends the request for `arguments` to the running process and waits
    // until it took it. False when no running process answered.
    bool handOver(const QStringList& arguments, int timeoutMs = 5000) const;

    [[nodiscard]] static Request requestFor(const QStringList& arguments);
    [[nodiscard]] const QString& socketPath() const { return m_socketPath; }

signals:
    void requestReceived(tallyglass::SingleInstance::Request request);

private:
    void onNewConnection();

    QString m_folder;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
};

}  // namespace tallyglass
