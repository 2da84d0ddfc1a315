#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "core/services/DeepSeekFetching.hpp"

namespace tallyglass::test {

// Holds a worker thread inside a fake call until the test lets it go, so a
// test can act while a request is in flight without sleeping.
class Gate {
public:
    // On the worker: reports arrival, then waits for release().
    void pass()
    {
        std::unique_lock lock{m_mutex};
        ++m_entered;
        // Wakes the test's event loop in waitEntered().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        m_changed.wait(lock, [this] { return m_open; });
    }
    // On the test thread: runs the event loop until `count` calls arrived, so
    // store coroutines can go on to the gated call.
    void waitEntered(int count = 1)
    {
        while (entered() < count) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    void release()
    {
        const std::scoped_lock lock{m_mutex};
        m_open = true;
        m_changed.notify_all();
    }
    [[nodiscard]] int entered() const
    {
        const std::scoped_lock lock{m_mutex};
        return m_entered;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// A gate per key or per call kind; calls without one pass straight through.
class Gates {
public:
    std::shared_ptr<Gate> add(const std::string& name)
    {
        const std::scoped_lock lock{m_mutex};
        auto& gate = m_gates[name];
        gate = std::make_shared<Gate>();
        return gate;
    }
    void passIfGated(const std::string& name)
    {
        std::shared_ptr<Gate> gate;
        {
            const std::scoped_lock lock{m_mutex};
            const auto it = m_gates.find(name);
            if (it == m_gates.end()) {
                return;
            }
            gate = it->second;
        }
        gate->pass();
    }
    void releaseAll()
    {
        const std::scoped_lock lock{m_mutex};
        for (auto& [name, gate] : m_gates) {
            gate->release();
        }
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Gate>> m_gates;
};

// DeepSeek answering from a script: `balanceAnswer` when set, else `balance`,
// unless the call's error is set. A balance call for key K waits at the gate
// "balance:K" when the test added one.
class FakeDeepSeek final : public DeepSeekFetching {
public:
    FakeDeepSeek() = default;
    explicit FakeDeepSeek(std::shared_ptr<Gates> gates) : m_gates(std::move(gates)) {}

    DeepSeekBalanceResponse balance;
    std::function<DeepSeekBalanceResponse(const std::string&)> balanceAnswer;
    std::vector<std::string> models;
    std::exception_ptr balanceError;
    std::exception_ptr modelsError;
    mutable std::atomic<int> balanceCalls{0};

    DeepSeekBalanceResponse fetchBalance(const std::string& apiKey, std::stop_token) const override
    {
        ++balanceCalls;
        {
            const std::scoped_lock lock{m_mutex};
            m_keys.push_back(apiKey);
        }
        if (m_gates) {
            m_gates->passIfGated("balance:" + apiKey);
        }
        if (balanceError) {
            std::rethrow_exception(balanceError);
        }
        return balanceAnswer ? balanceAnswer(apiKey) : balance;
    }
    std::vector<std::string> fetchModels(const std::string&, std::stop_token) const override
    {
        if (modelsError) {
            std::rethrow_exception(modelsError);
        }
        return models;
    }
    // The keys of the balance calls, oldest first.
    [[nodiscard]] std::vector<std::string> keys() const
    {
        const std::scoped_lock lock{m_mutex};
        return m_keys;
    }

private:
    std::shared_ptr<Gates> m_gates;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_keys;
};

}  // namespace tallyglass::test
