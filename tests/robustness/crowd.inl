// The crowd's run loop (a template, so the caller's per-second callback inlines).
#include <chrono>
#include <thread>

template <class Tick>
void crowdrun(Crowd& c, double seconds, Tick tick) {
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    double next = 1.0;
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        double elapsed = std::chrono::duration<double>(now - start).count();
        if (elapsed >= seconds) break;
        crowdstep(c, std::chrono::duration<float>(now - last).count());
        last = now;
        if (elapsed >= next) {
            tick(elapsed);
            next += 1.0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
