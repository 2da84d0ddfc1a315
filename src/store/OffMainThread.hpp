#pragma once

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
// the await.
template <typename Function>
QCoro::Task<std::invoke_result_t<std::decay_t<Function>>> offMainThread(QThreadPool& pool, Function function)
{
    using Result = std::invoke_result_t<std::decay_t<Function>>;
    if constexpr (std::is_void_v<Result>) {
        co_await QtConcurrent::run(&pool, std::move(function));
    } else {
        co_return co_await QtConcurrent::run(&pool, std::move(function));
    }
}

}  // namespace tallyglass
