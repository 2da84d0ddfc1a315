#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

namespace tallyglass {

// Runs a blocking core call on `pool` and resumes the awaiting coroutine on the
// main thread with its result. Whatever the call throws is rethrown at the
// await as it was thrown, so callers catch the core's own error types.
template <typename Function>
QCoro::Task<std::invoke_result_t<std::decay_t<Function>>> blockingCall(QThreadPool& pool, Function function)
{
    using Result = std::invoke_result_t<std::decay_t<Function>>;
    if constexpr (std::is_void_v<Result>) {
        std::exception_ptr error = co_await QtConcurrent::run(&pool, [f = std::move(function)]() mutable {
            try {
                f();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        Outcome outcome = co_await QtConcurrent::run(&pool, [f = std::move(function)]() mutable {
            try {
                return Outcome{f(), {}};
            } catch (...) {
                return Outcome{std::nullopt, std::current_exception()};
            }
        });
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

}  // namespace tallyglass
