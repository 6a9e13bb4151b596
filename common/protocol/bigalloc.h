// How the big blocks (the map and its pool, the piece finder, a program's whole state, the
// generator's buffers) are allocated: without exceptions, value-initialised like make_unique,
// and null when memory runs out, which the caller reports as a failed start.
#pragma once
#include <cstddef>
#include <memory>
#include <new>

template <class T>
std::unique_ptr<T> bigalloc() {
    return std::unique_ptr<T>(new (std::nothrow) T());
}

template <class T>
std::unique_ptr<T[]> bigalloc(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}
