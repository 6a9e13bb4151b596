// The renderer's thread pool runs every item of a job exactly once, on slots within the pool,
// whatever the item count against the thread count and however unevenly the items cost (a
// thread whose run is done takes half of the largest run left), and a wake-up ahead of a job
// changes nothing, whether a job follows it or not, and a pool whose workers sleep stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "client/render/renderpool.h"

namespace {

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> badslot{0};
    int threads = 1;
    bool slowstart = false;   // the items of the first run take far longer than the rest
    explicit Tally(int count) : runs(size_t(count)) {}
};

void countitem(void* ctx, int item, int slot) {
    Tally& t = *static_cast<Tally*>(ctx);
    if (slot < 0 || slot >= t.threads) t.badslot.fetch_add(1);
    if (t.slowstart && item < int(t.runs.size()) / 8)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    t.runs[size_t(item)].fetch_add(1);
}

struct PoolFree {
    void operator()(RenderPool* p) const { renderpoolfree(p); }
};

TEST(RenderPool, EveryItemRunsOnceOnASlotOfThePool) {
    for (int threads : {1, 2, 3, 8}) {
        std::unique_ptr<RenderPool, PoolFree> pool(threads > 1 ? renderpoolcreate(threads) : nullptr);
        const int started = renderpoolthreads(pool.get());
        for (bool slowstart : {false, true})
            // Fewer items than threads, one per thread, a ragged split, many; job after job on
            // the same pool.
            for (int count : {0, 1, 2, 7, 8, 9, 1000}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " items"
                                                << (slowstart ? ", slow first run" : ""));
                Tally t(count);
                t.threads = started;
                t.slowstart = slowstart;
                renderpoolrun(pool.get(), RenderJob{countitem, &t, count});
                // Everything is done when run returns.
                for (int i = 0; i < count; i++) ASSERT_EQ(t.runs[size_t(i)].load(), 1) << "item " << i;
                EXPECT_EQ(t.badslot.load(), 0);
            }
    }
}

// Wake-ups that a job follows at once, twice in a row, after the workers' longer spin has run
// out, or never (the pool is freed while its workers spin). A null pool ignores them.
TEST(RenderPool, WakeAheadOfAJobOrOfNone) {
    renderpoolwake(nullptr);
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::unique_ptr<RenderPool, PoolFree> pool(threads > 1 ? renderpoolcreate(threads) : nullptr);
        auto job = [&](int count) {
            Tally t(count);
            t.threads = renderpoolthreads(pool.get());
            renderpoolrun(pool.get(), RenderJob{countitem, &t, count});
            for (int i = 0; i < count; i++) ASSERT_EQ(t.runs[size_t(i)].load(), 1) << "item " << i;
            EXPECT_EQ(t.badslot.load(), 0);
        };
        renderpoolwake(pool.get());
        job(100);
        renderpoolwake(pool.get());
        renderpoolwake(pool.get());
        job(7);
        renderpoolwake(pool.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        job(100);
        renderpoolwake(pool.get());
    }
}

// Every worker asleep when the pool is freed: each must be woken to stop, or the free never
// returns.
TEST(RenderPool, FreedWhileItsWorkersSleep) {
    RenderPool* pool = renderpoolcreate(8);
    ASSERT_NE(pool, nullptr);
    Tally t(50);
    t.threads = renderpoolthreads(pool);
    renderpoolrun(pool, RenderJob{countitem, &t, 50});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    renderpoolfree(pool);
}

}  // namespace
