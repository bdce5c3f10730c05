#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace tabulon {

// Waiting for the other thread spins this long before it sleeps: a thread woken from sleep
// costs more than a block takes to fill or write, most of all where processors are virtual.
inline constexpr auto spin_time = std::chrono::microseconds(50);

// Spins until `ready` holds or the spin time is over; the processor is told it spins, and no
// system call is made. The caller then sleeps on its condition variable if `ready` still fails.
template <typename Ready>
void spin_until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + spin_time;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return;
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }
}

}  // namespace tabulon
