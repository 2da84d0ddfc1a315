#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroTask>

namespace tallyglass {

namespace detail {

// Awaits `future` and resumes the coroutine from the event loop of the thread
// it awaited on, also when the work ended before the await: what the code
// after an await sees must not depend on which thread happened to run first.
template <typename T>
class ResumedByTheLoop {
public:
    explicit ResumedByTheLoop(QFuture<T> future) : m_future(std::move(future)) {}

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // A watcher reports through a posted event, never from inside this call.
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    T await_resume() { return m_future.result(); }

private:
    QFuture<T> m_future;
};

}  // namespace detail

// Runs a blocking call on `pool` and resumes the awaiting coroutine from the
// event loop of the thread it awaited from (the main thread for store code):
// code between two awaits never races the store's own, and never runs before
// the code that started the call has handed control back to the loop. An
// exception of the call is rethrown at the await as it was thrown
// (QtConcurrent alone would wrap it).
template <typename Function>
QCoro::Task<std::invoke_result_t<std::decay_t<Function>>> offMainThread(QThreadPool& pool, Function function)
{
    using Result = std::invoke_result_t<std::decay_t<Function>>;
    if constexpr (std::is_void_v<Result>) {
        // The wrapper and the awaiter are named: GCC 12 destroys the captures
        // of a lambda made inside a co_await expression twice.
        auto work = [f = std::move(function)]() mutable {
            try {
                f();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        };
        detail::ResumedByTheLoop<std::exception_ptr> done{QtConcurrent::run(&pool, std::move(work))};
        const std::exception_ptr error = co_await done;
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        auto work = [f = std::move(function)]() mutable {
            try {
                return Outcome{std::optional<Result>{f()}, nullptr};
            } catch (...) {
                return Outcome{std::nullopt, std::current_exception()};
            }
        };
        detail::ResumedByTheLoop<Outcome> done{QtConcurrent::run(&pool, std::move(work))};
        Outcome outcome = co_await done;
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

}  // namespace tallyglass
