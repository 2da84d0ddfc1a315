#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <QCoroTask>

namespace tallyglass::test {

// Runs a task to its end in a nested event loop and hands back its value or
// rethrows its exception (QCoro::waitFor alone would wait forever on a task
// that throws).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::optional<T>& out, std::exception_ptr& failure) -> QCoro::Task<> {
        try {
            out.emplace(co_await inner);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), value, error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

inline void await(QCoro::Task<>&& task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<> inner, std::exception_ptr& failure) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace tallyglass::test
