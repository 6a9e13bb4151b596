// botwait: services the bot until a condition holds or the time runs out.
#pragma once
#include <chrono>
#include <thread>

template <class Pred>
bool botwait(Bot& b, int ms, Pred pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        botservice(b);
        if (pred(b)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
