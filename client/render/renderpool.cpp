// The renderer's worker threads. A job is published by bumping a generation counter; workers
// wait for it spinning briefly (the jobs of one frame follow each other within microseconds)
// and then sleeping, so an idle client costs no processor time between frames.
// Items are claimed in runs of neighbours: every item starts in the caller's share, which it
// works through from the front; a thread with nothing left in its own share takes the back half
// of the largest share left as its own. That keeps the threads busy however unevenly the items
// cost, gives a worker that comes late whatever is left, and keeps each thread on neighbouring
// items, which touch neighbouring memory (map columns along neighbouring rays, pieces of the
// same frame rows): items dealt out one by one from a shared counter put neighbours on
// different cores, each fetching again what the other just loaded, with the frame's cache
// lines at the seams between their pieces moving from core to core. The caller takes part,
// waits until every item is done, then closes the job and waits only for the workers that
// entered it: a worker the system has not scheduled yet (a busy machine) never holds up the
// frame, it finds the job closed and waits for the next.
#include "client/render/renderpool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "client/render/renderer.h"

namespace {

constexpr size_t CACHE_LINE = 64;
constexpr int SPIN_ROUNDS = 4000;   // about 20 to 100 us of polling before sleeping
// After renderpoolwake the workers poll until the job comes or this long has passed: the
// caller's frame may first spend a while on other work.
constexpr std::chrono::nanoseconds WAKE_SPIN = std::chrono::milliseconds(2);
constexpr int CLOCK_ROUNDS = 64;    // polls between readings of the clock while spinning longer
// The gate word: the job's generation in the upper half, CLOSED once its items are all done,
// and the number of workers that entered it in the low bits.
constexpr uint64_t GATE_CLOSED = uint64_t(1) << 31;
constexpr uint64_t GATE_ENTERED = GATE_CLOSED - 1;

inline void cpurelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

// Each word that threads write while others poll it has a cache line of its own: with the
// claim counter, the done counter and the generation the idle workers spin on sharing one
// line, every claim and every finished item took the line away from all the pollers, and
// the pollers' reads took it back from the thread about to claim the next item.
struct RenderPool {
    std::vector<std::thread> workers;
    alignas(CACHE_LINE) std::atomic<uint32_t> generation{0};   // bumped once per job (and once to stop)
    std::atomic<bool> stop{false};
    const RenderJob* job = nullptr;        // written before the gate opens
    alignas(CACHE_LINE) std::atomic<uint64_t> gate{0};         // see GATE_CLOSED
    // The unclaimed items of each slot's share: (end << 32) | next, one cache line each.
    struct alignas(CACHE_LINE) Share {
        std::atomic<uint64_t> span{0};
    };
    Share share[RENDER_MAX_THREADS];
    alignas(CACHE_LINE) std::atomic<int> done{0};              // items finished
    alignas(CACHE_LINE) std::atomic<int> left{0};              // workers that entered the job and have left it
    // Until when (steady clock, nanoseconds) waiters poll rather than sleep: set by
    // renderpoolwake, cleared when the job starts.
    alignas(CACHE_LINE) std::atomic<int64_t> spinuntil{0};
    // Where each slot sleeps after spinning, asleep telling changers whether to wake it.
    struct alignas(CACHE_LINE) Bed {
        std::atomic<bool> asleep{false};
        std::mutex lock;
        std::condition_variable wakeup;
    };
    Bed bed[RENDER_MAX_THREADS];
};

namespace {

int64_t clocknow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until v no longer holds old; returns its new value. After a short spin (longer until
// spinuntil) the waiter sleeps in its slot's bed, marked asleep so that changers only take the
// lock when it sleeps (see wake).
template <class T>
T waitchange(RenderPool& p, int slot, std::atomic<T>& v, T old) {
    for (int i = 0; i < SPIN_ROUNDS; i++) {
        T now = v.load(std::memory_order_acquire);
        if (now != old) return now;
        cpurelax();
    }
    while (clocknow() < p.spinuntil.load(std::memory_order_relaxed)) {
        for (int i = 0; i < CLOCK_ROUNDS; i++) {
            T now = v.load(std::memory_order_acquire);
            if (now != old) return now;
            cpurelax();
        }
    }
    RenderPool::Bed& bed = p.bed[slot];
    bed.asleep.store(true, std::memory_order_seq_cst);
    {
        std::unique_lock<std::mutex> lock(bed.lock);
        bed.wakeup.wait(lock, [&] { return v.load(std::memory_order_seq_cst) != old; });
    }
    bed.asleep.store(false, std::memory_order_relaxed);
    return v.load(std::memory_order_acquire);
}

// After a change to one of the pool's counters (made seq_cst): wakes the slot if it sleeps. A
// waiter that marked itself asleep after this load sees the change before it sleeps.
void wake(RenderPool& p, int slot) {
    RenderPool::Bed& bed = p.bed[slot];
    if (!bed.asleep.load(std::memory_order_seq_cst)) return;
    { std::lock_guard<std::mutex> lock(bed.lock); }
    bed.wakeup.notify_one();
}

// After a new generation: wakes every worker still asleep but the one calling.
void wakeworkers(RenderPool& p, int self) {
    for (int k = 1; k < renderpoolthreads(&p); k++)
        if (k != self) wake(p, k);
}

// Waits until v holds want.
void waitfor(RenderPool& p, int slot, std::atomic<int>& v, int want) {
    for (int now = v.load(std::memory_order_acquire); now != want; now = v.load(std::memory_order_acquire))
        waitchange(p, slot, v, now);
}

// A share's span packs its end (upper half) and its next unclaimed item (lower half), so that
// its owner, taking from the front, and others, cutting off the back half, agree on every item
// with one compare-and-swap. Claims need no ordering of their own: the job's data is published
// by the gate and its results by the done counter.
int64_t spanleft(uint64_t s) { return int64_t(s >> 32) - int64_t(uint32_t(s)); }

bool takefront(std::atomic<uint64_t>& span, int& item) {
    uint64_t s = span.load(std::memory_order_relaxed);
    while (spanleft(s) > 0)
        if (span.compare_exchange_weak(s, s + 1, std::memory_order_relaxed)) {
            item = int(uint32_t(s));
            return true;
        }
    return false;
}

// Takes the back half (rounded up) of the span's unclaimed items, lo .. hi - 1; the owner keeps
// the front half. false when none are left.
bool takehalf(std::atomic<uint64_t>& span, int& lo, int& hi) {
    uint64_t s = span.load(std::memory_order_relaxed);
    while (spanleft(s) > 0) {
        const uint32_t next = uint32_t(s), end = uint32_t(s >> 32);
        const uint32_t cut = next + (end - next) / 2;
        if (span.compare_exchange_weak(s, uint64_t(cut) << 32 | next, std::memory_order_relaxed)) {
            lo = int(cut);
            hi = int(end);
            return true;
        }
    }
    return false;
}

// The next item for slot: the front of its own share; else it takes the back half of the
// largest share left as its own share and starts on that. false once every item is claimed.
bool claim(RenderPool& p, int slot, int shares, int& item) {
    std::atomic<uint64_t>& own = p.share[slot].span;
    if (takefront(own, item)) return true;
    for (;;) {
        int most = -1;
        int64_t left = 0;
        for (int k = 0; k < shares; k++) {
            const int64_t n = spanleft(p.share[k].span.load(std::memory_order_relaxed));
            if (n > left) {
                left = n;
                most = k;
            }
        }
        if (most < 0) return false;
        int lo, hi;
        if (takehalf(p.share[most].span, lo, hi)) {
            // Our own share is used up, so nobody takes from it until this store makes the
            // rest of the taken half visible.
            own.store(uint64_t(hi) << 32 | uint64_t(lo + 1), std::memory_order_relaxed);
            item = lo;
            return true;
        }
    }
}

void runitems(RenderPool& p, int slot) {
    const RenderJob& job = *p.job;
    const int shares = renderpoolthreads(&p);
    for (int i; claim(p, slot, shares, i);) {
        job.work(job.ctx, i, slot);
        if (p.done.fetch_add(1, std::memory_order_seq_cst) + 1 == job.count) wake(p, 0);
    }
}

// Enters job gen unless it is closed or already replaced by a later one.
bool enter(RenderPool& p, uint32_t gen) {
    uint64_t s = p.gate.load(std::memory_order_acquire);
    while (uint32_t(s >> 32) == gen && !(s & GATE_CLOSED))
        if (p.gate.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
    return false;
}

void workerloop(RenderPool& p, int slot) {
    uint32_t seen = 0;
    for (;;) {
        seen = waitchange(p, slot, p.generation, seen);
        if (p.stop.load(std::memory_order_relaxed)) return;
        // Worker 1 passes on a wake-up ahead of a job to the others (see renderpoolwake).
        if (slot == 1) wakeworkers(p, slot);
        if (!enter(p, seen)) continue;
        runitems(p, slot);
        p.left.fetch_add(1, std::memory_order_seq_cst);
        wake(p, 0);
    }
}

}  // namespace

RenderPool* renderpoolcreate(int threads) {
    RenderPool* p = new (std::nothrow) RenderPool;
    if (!p) return nullptr;
    for (int slot = 1; slot < threads; slot++) {
        try {
            p->workers.emplace_back(workerloop, std::ref(*p), slot);
        } catch (const std::system_error&) {
            break;   // run with the workers that did start
        }
    }
    if (p->workers.empty()) {
        delete p;
        return nullptr;
    }
    return p;
}

void renderpoolfree(RenderPool* p) {
    if (!p) return;
    p->stop.store(true, std::memory_order_relaxed);
    p->generation.fetch_add(1, std::memory_order_seq_cst);
    wakeworkers(*p, 0);
    for (std::thread& t : p->workers) t.join();
    delete p;
}

int renderpoolthreads(const RenderPool* p) { return p ? int(p->workers.size()) + 1 : 1; }

// A generation without a job: the workers wake, fail to enter it and spin for the next one.
// Waking a sleeping thread costs the waker several microseconds (about 8 here, a virtual
// machine), so the caller, whose frame goes on with other work meanwhile, wakes worker 1
// alone and leaves the others to it. The job wakes directly whoever is still asleep.
void renderpoolwake(RenderPool* p) {
    if (!p) return;
    p->spinuntil.store(clocknow() + WAKE_SPIN.count(), std::memory_order_relaxed);
    p->generation.fetch_add(1, std::memory_order_seq_cst);
    wake(*p, 1);
}

void renderpoolrun(RenderPool* p, const RenderJob& job) {
    if (!p || job.count <= 1) {
        for (int i = 0; i < job.count; i++) job.work(job.ctx, i, 0);
        return;
    }
    p->job = &job;
    // Once this job is done the workers poll only briefly before sleeping again.
    p->spinuntil.store(0, std::memory_order_relaxed);
    // Every item starts in the caller's share; the others take halves of it as they come.
    const int shares = renderpoolthreads(p);
    p->share[0].span.store(uint64_t(job.count) << 32, std::memory_order_relaxed);
    for (int k = 1; k < shares; k++) p->share[k].span.store(0, std::memory_order_relaxed);
    p->done.store(0, std::memory_order_relaxed);
    p->left.store(0, std::memory_order_relaxed);
    const uint32_t gen = p->generation.load(std::memory_order_relaxed) + 1;
    p->gate.store(uint64_t(gen) << 32, std::memory_order_release);
    p->generation.store(gen, std::memory_order_seq_cst);
    wakeworkers(*p, 0);
    runitems(*p, 0);
    waitfor(*p, 0, p->done, job.count);
    const uint64_t s = p->gate.fetch_or(GATE_CLOSED, std::memory_order_acq_rel);
    waitfor(*p, 0, p->left, int(s & GATE_ENTERED));
}

void RenderPoolFree::operator()(RenderPool* p) const { renderpoolfree(p); }

void renderworldsoon(RenderState& r) { renderpoolwake(r.pool.get()); }

int setrenderthreads(RenderState& r, int setting) {
    int want = setting == 0 ? int(std::thread::hardware_concurrency()) : setting;
    want = std::clamp(want, 1, RENDER_MAX_THREADS);
    r.pool.reset();
    if (want > 1) r.pool.reset(renderpoolcreate(want));
    r.threads = renderpoolthreads(r.pool.get());
    return r.threads;
}
