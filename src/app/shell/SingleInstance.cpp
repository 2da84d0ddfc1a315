/*
 * Decides by a lock file which process is the running one, and carries one-line requests from
 * later starts to it over a local socket. The process that gets the lock in claim listens and
 * answers in onNewConnection; one told it is secondary calls handOver, which sends its line and
 * waits for the acknowledgement. Both ends derive the socket path from the same folder, so they
 * meet only when that folder matches.
 */
#include "app/shell/SingleInstance.hpp"

#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace tallyglass {

namespace {

// The newline is part of each message: both ends wait with canReadLine and then compare the whole
// line, ending included.
const QByteArray activateLine = QByteArrayLiteral("activate\n");
const QByteArray showDashboardLine = QByteArrayLiteral("show-dashboard\n");
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

QString runtimeFolder(QString folder)
{
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      m_folder(runtimeFolder(std::move(folder))),
      m_socketPath(QDir{m_folder}.filePath(QStringLiteral("tallyglass.socket")))
{
}

SingleInstance::~SingleInstance()
{
    // Closed here because m_lock is released when the members go, before QObject deletes its child
    // server. The socket thus stops listening while the lock is still held.
    if (m_server) {
        m_server->close();
    }
}

SingleInstance::Request SingleInstance::requestFor(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--show-dashboard")) ? Request::showDashboard : Request::activate;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_primary) {
        return Claim::primary;
    }
    if (m_folder.isEmpty() || !QDir{}.mkpath(m_folder)) {
        return Claim::unavailable;
    }
    m_lock = std::make_unique<QLockFile>(QDir{m_folder}.filePath(QStringLiteral("tallyglass.lock")));
    // Zero turns off expiry by age, so a long-running process does not lose its lock to a later
    // start.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Only this error means that another process holds the lock; others, such as a missing
        // permission, make the claim unavailable.
        const bool heldByAnother = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        return heldByAnother ? Claim::secondary : Claim::unavailable;
    }
    // Holding the lock makes any socket left here a leftover of a crash.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // Undoes the claim in full: with the lock released, a later call or another process can
        // try again.
        delete m_server;
        m_server = nullptr;
        m_lock.reset();
        return Claim::unavailable;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_primary = true;
    return Claim::primary;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead can come with part of a line; returning leaves the bytes buffered until
            // more arrive.
            if (!socket->canReadLine()) {
                // A peer that sends more than a short line without an end is not ours.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine(64);
            const std::optional<Request> request = line == showDashboardLine ? std::optional{Request::showDashboard}
                                                   : line == activateLine    ? std::optional{Request::activate}
                                                                             : std::nullopt;
            if (request) {
                // Answered before the request is carried out: opening a
                // window can keep this loop busy for longer than the later
                // start waits, which would then take this one for stuck.
                socket->write(acknowledgement);
                socket->flush();
                emit requestReceived(*request);
            }
            // Bytes still waiting are written before the socket closes, and disconnected then
            // deletes it. An unknown line gets no answer, so the sender's handOver returns false.
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::handOver(const QStringList& arguments, int timeoutMs) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    // The running process may hold the lock a moment before it listens.
    while (true) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(timeoutMs)) {
            break;
        }
        // A refused connection can fail at once, so tries repeat about every 50 ms until timeoutMs
        // has passed.
        if (elapsed.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(requestFor(arguments) == Request::showDashboard ? showDashboardLine : activateLine);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    while (!socket.canReadLine()) {
        // The wait for the answer gets only what is left since the start: with 5000 ms allowed and
        // 1200 spent, 3800 remain.
        const auto left = timeoutMs - static_cast<int>(elapsed.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            return false;
        }
    }
    return socket.readLine(16) == acknowledgement;
}

}  // namespace tallyglass
