/*
 * Turns QtKeychain's asynchronous jobs into blocking save, load and remove calls. Each of them
 * hands runJob a factory that is run on a dedicated keyring thread; the job's finished signal
 * fills an answer shared by both threads, and the caller waits for it. The outcome then becomes a
 * normal return, an absent secret or a thrown KeychainStoreError. Loaded bytes must also pass a
 * UTF-8 check before they are returned as text.
 */
#include "platform/KeychainStore.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace tallyglass {

namespace {

// A secret-service request that gets no answer at all (a hung daemon) is given
// up after this long rather than blocking the application for ever.
constexpr auto answerTimeout = std::chrono::seconds{60};

// A copy of what the job reported, so the waiting thread never touches the job object, which is
// deleted on the keyring thread.
struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// QtKeychain's jobs finish through the event loop of the thread that starts
// them, and the calls here are synchronous. Running the jobs on a thread of
// their own lets a caller on the main thread block on the answer without
// spinning a nested event loop under its feet.
class KeychainThread {
public:
    // Starts the thread on first use, under the lock because callers may come from several
    // threads. The returned object does no work itself: it lives on the keyring thread, so calls
    // queued to it run there.
    static QObject* context()
    {
        const std::scoped_lock lock{s_mutex};
        if (s_context == nullptr) {
            s_thread = new QThread;
            s_thread->setObjectName(QStringLiteral("keychain"));
            s_thread->start();
            s_context = new QObject;
            s_context->moveToThread(s_thread);
            if (!s_postRoutineAdded && QCoreApplication::instance() != nullptr) {
                qAddPostRoutine(&KeychainThread::stop);
                s_postRoutineAdded = true;
            }
        }
        return s_context;
    }

    static bool isCurrent()
    {
        const std::scoped_lock lock{s_mutex};
        return s_thread != nullptr && QThread::currentThread() == s_thread;
    }

private:
    // Runs as the application object is destroyed. The event loop must have ended before the
    // context is deleted, since that object belongs to the thread. Clearing the pointers and the
    // flag lets a later context() start afresh. The lock is held during wait(), so code running on
    // the keyring thread must not call context() or isCurrent().
    static void stop()
    {
        const std::scoped_lock lock{s_mutex};
        if (s_thread == nullptr) {
            return;
        }
        s_thread->quit();
        s_thread->wait();
        delete s_context;
        delete s_thread;
        s_context = nullptr;
        s_thread = nullptr;
        s_postRoutineAdded = false;
    }

    static inline std::mutex s_mutex;
    static inline QThread* s_thread = nullptr;
    static inline QObject* s_context = nullptr;
    static inline bool s_postRoutineAdded = false;
};

// Blocks until the job answered, `stop` was requested (CancellationError) or
// the answer time-out passed. A job given up on still finishes on the keyring
// thread; only its answer is dropped.
Outcome runJob(std::function<QKeychain::Job*()> makeJob, std::stop_token stop)
{
    // On the keyring thread this wait would block the very event loop that has to run the job.
    Q_ASSERT(!KeychainThread::isCurrent());
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any arrived;
        std::optional<Outcome> outcome;
    };
    // Shared with the queued lambdas, so a job that finishes after the caller gave up still writes
    // to live memory.
    auto answer = std::make_shared<Answer>();
    // A request stopped beforehand queues nothing, so a cancelled save or delete leaves the
    // keyring untouched.
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    QMetaObject::invokeMethod(
        KeychainThread::context(),
        [answer, makeJob = std::move(makeJob)] {
            QKeychain::Job* job = makeJob();
            // The job has to survive until the handler below has copied its results; deleteLater()
            // then frees it.
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* finished) {
                Outcome outcome{finished->error(), finished->errorString(), {}};
                // Only a read carries data; for writes and deletes it stays empty.
                if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                    outcome.data = read->binaryData();
                }
                {
                    // The lock is released before notifying, so the woken caller can take it at
                    // once.
                    const std::scoped_lock lock{answer->mutex};
                    answer->outcome = std::move(outcome);
                }
                answer->arrived.notify_all();
                finished->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    // The predicate is tested before sleeping, so an answer that came before this wait is not
    // missed, and an answer already present wins over a stop request. The steady clock keeps
    // changes to the system time from stretching or shortening the wait.
    std::unique_lock lock{answer->mutex};
    const bool answered = answer->arrived.wait_until(lock, stop, std::chrono::steady_clock::now() + answerTimeout,
                                                     [&answer] { return answer->outcome.has_value(); });
    if (!answered) {
        // A false result means either a stop or a time-out. The time-out is returned as an
        // ordinary failed outcome, so it reaches fail() like any keyring error.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        return Outcome{QKeychain::OtherError, QStringLiteral("No answer from the secret service."), {}};
    }
    return std::move(*answer->outcome);
}

[[noreturn]] void fail(const Outcome& outcome)
{
    throw KeychainStoreError{static_cast<int>(outcome.error), outcome.errorString.toStdString()};
}

}  // namespace

// Casts back the code that fail() stored as an int. A time-out, for example, takes the default
// branch, and its detail is appended as a second sentence.
std::string KeychainStoreError::errorDescription() const
{
    std::string text;
    switch (static_cast<QKeychain::Error>(m_status)) {
    case QKeychain::NoBackendAvailable:
        text = "The system keyring is not available. Start a Secret Service provider such as GNOME Keyring or "
               "KeePassXC and unlock it.";
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        text = "The system keyring refused access. Unlock it and try again.";
        break;
    default:
        text = "The system keyring reported an error (" + std::to_string(m_status) + ").";
        break;
    }
    if (!m_detail.empty()) {
        text += " " + m_detail;
    }
    return text;
}

// Decodes one sequence at a time and gives up at the first malformed one; empty input yields an
// empty string, not an absent one. For E2 82 AC the lead leaves 2, the next byte makes it 0x82 and
// the last 0x20AC, which is accepted.
std::optional<std::string> keychainTextFromBytes(std::string_view bytes)
{
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    while (i < bytes.size()) {
        const std::uint8_t lead = byteAt(i);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong two-byte forms, so they are refused here and the
        // overlong test below needs no case for length 2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        // Must come before the continuation bytes are read, or a sequence cut off at the end would
        // be read past the buffer.
        if (i + length > bytes.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = byteAt(i + k);
            if ((next & 0xC0u) != 0x80u) {
                return std::nullopt;
            }
            codePoint = (codePoint << 6u) | (next & 0x3Fu);
        }
        // These pass the bit-pattern checks but are still invalid: E0 80 80 decodes to 0
        // (overlong), ED A0 80 to 0xD800 (surrogate), F4 90 80 80 to 0x110000 (out of range).
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        if (overlong || surrogate || codePoint > 0x10FFFF) {
            return std::nullopt;
        }
        i += length;
    }
    return std::string{bytes};
}

KeychainStore::KeychainStore(std::string service, std::string account, std::string deepSeekAccount,
                             std::string lanternixAccount)
    : m_service(std::move(service)),
      m_account(std::move(account)),
      m_deepSeekAccount(std::move(deepSeekAccount)),
      m_lanternixAccount(std::move(lanternixAccount))
{
}

// The strings are captured by value because the factory runs on another thread and may outlive
// this call after a time-out or stop.
void KeychainStore::save(const std::string& value, const std::string& account, std::stop_token stop) const
{
    // Writing an existing entry replaces its secret: one item per account.
    const Outcome outcome = runJob([service = QString::fromStdString(m_service), key = QString::fromStdString(account),
                                    text = QString::fromStdString(value)]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(text);
        return job;
    }, stop);
    if (outcome.error != QKeychain::NoError) {
        fail(outcome);
    }
}

// Absent has two meanings here: there is no entry, or its bytes are not valid UTF-8. Every other
// failure throws.
std::optional<std::string> KeychainStore::load(const std::string& account, std::stop_token stop) const
{
    const Outcome outcome = runJob(
        [service = QString::fromStdString(m_service), key = QString::fromStdString(account)]() -> QKeychain::Job* {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        stop);
    if (outcome.error == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        fail(outcome);
    }
    return keychainTextFromBytes(
        std::string_view{outcome.data.constData(), static_cast<std::size_t>(outcome.data.size())});
}

void KeychainStore::remove(const std::string& account, std::stop_token stop) const
{
    const Outcome outcome = runJob(
        [service = QString::fromStdString(m_service), key = QString::fromStdString(account)]() -> QKeychain::Job* {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        stop);
    // A missing entry counts as removed, so deleting twice succeeds.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        fail(outcome);
    }
}

}  // namespace tallyglass
