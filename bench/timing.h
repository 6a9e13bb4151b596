// Timing helpers shared by the benchmark programs: the median of a set of samples, and the
// median duration of a piece of work run several times.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

// The middle sample (of an even count, the upper of the two middle ones); 0 without samples.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs work `runs` times; the median of its durations in microseconds.
template <class Work>
double medianmicroseconds(int runs, Work&& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(t));
}
