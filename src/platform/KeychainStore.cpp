#include "platform/KeychainStore.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>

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

Outcome runJob(std::function<QKeychain::Job*()> makeJob)
{
    Q_ASSERT(!KeychainThread::isCurrent());
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        KeychainThread::context(),
        [promise, makeJob = std::move(makeJob)] {
            QKeychain::Job* job = makeJob();
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
                Outcome outcome{finished->error(), finished->errorString(), {}};
                if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                    outcome.data = read->binaryData();
                }
                promise->set_value(std::move(outcome));
                finished->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (future.wait_for(answerTimeout) != std::future_status::ready) {
        return Outcome{QKeychain::OtherError, QStringLiteral("no answer from the secret service"), {}};
    }
    return future.get();
}

[[noreturn]] void fail(const Outcome& outcome)
{
    throw KeychainStoreError{static_cast<int>(outcome.error), outcome.errorString.toStdString()};
}

}  // namespace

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

void KeychainStore::save(const std::string& value, const std::string& account) const
{
    // Writing an existing entry replaces its secret: one item per account.
    const Outcome outcome = runJob([service = QString::fromStdString(m_service), key = QString::fromStdString(account),
                                    text = QString::fromStdString(value)]() -> QKeychain::Job* {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(text);
        return job;
    });
    if (outcome.error != QKeychain::NoError) {
        fail(outcome);
    }
}

std::optional<std::string> KeychainStore::load(const std::string& account) const
{
    const Outcome outcome = runJob(
        [service = QString::fromStdString(m_service), key = QString::fromStdString(account)]() -> QKeychain::Job* {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        });
    if (outcome.error == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        fail(outcome);
    }
    return keychainTextFromBytes(
        std::string_view{outcome.data.constData(), static_cast<std::size_t>(outcome.data.size())});
}

void KeychainStore::remove(const std::string& account) const
{
    const Outcome outcome = runJob(
        [service = QString::fromStdString(m_service), key = QString::fromStdString(account)]() -> QKeychain::Job* {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        });
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        fail(outcome);
    }
}

}  // namespace tallyglass
