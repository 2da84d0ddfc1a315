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
//
// Name the returned task before awaiting it (`auto call = blockingCall(...);
// co_await call;`): GCC 12 destroys a temporary that lives across a co_await
// twice.
template <typename Function>
QCoro::Task<std::invoke_result_t<std::decay_t<Function>>> blockingCall(QThreadPool& pool, Function function)
{
    using Result = std::invoke_result_t<std::decay_t<Function>>;
    if constexpr (std::is_void_v<Result>) {
        // The future is named: GCC 12 mishandles temporaries that live across
        // a co_await.
        QFuture<std::exception_ptr> future = QtConcurrent::run(&pool, [f = std::move(function)]() mutable {
            try {
                f();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        });
        std::exception_ptr error = co_await future;
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        QFuture<Outcome> future = QtConcurrent::run(&pool, [f = std::move(function)]() mutable {
            try {
                return Outcome{f(), {}};
            } catch (...) {
                return Outcome{std::nullopt, std::current_exception()};
            }
        });
        Outcome outcome = co_await future;
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        co_return std::move(*outcome.value);
    }
}

}  // namespace tallyglass
