#pragma once

#include <utility>

#include "store/MonitorStore.hpp"

namespace tallyglass {

// Sets one published value of the store and tells observers, only when it
// changes. For the store's own members, outside MonitorStore.cpp.
template <typename T, typename U>
void setPublished(MonitorStore& store, T& field, U&& value, void (MonitorStore::*changed)())
{
    T next(std::forward<U>(value));
    if (field == next) {
        return;
    }
    field = std::move(next);
    emit(store.*changed)();
}

}  // namespace tallyglass
