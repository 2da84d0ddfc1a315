#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

namespace tallyglass {

// Runs a blocking call on `pool` and resumes the awaiting coroutine on the
// thread it awaited from (the main thread for store code), so code between two
// awaits never races the store's own. An exception of the call is rethrown at
// the await as it was thrown (QtConcurrent alone would wrap it).
template <typename Function>
QCoro::Task<std::invoke_result_t<std::decay_t<Function>>> offMainThread(QThreadPool& pool, Function function)
{
    using Result = std::invoke_result_t<std::decay_t<Function>>;
    if constexpr (std::is_void_v<Result>) {
        // The wrapper and its future are named: GCC 12 destroys the captures of
        // a lambda made inside a co_await expression twice.
        auto work = [f = std::move(function)]() mutable {
            try {
                f();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        };
        auto future = QtConcurrent::run(&pool, std::move(work));
        const std::exception_ptr error = co_await future;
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
        auto future = QtConcurrent::run(&pool, std::move(work));
        Outcome outcome = co_await future;
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

}  // namespace tallyglass
