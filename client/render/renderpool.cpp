// The renderer's worker threads. A job is published by bumping a generation counter; workers
// wait for it spinning briefly (the jobs of one frame follow each other within microseconds)
// and then sleeping on the counter, so an idle client costs no processor time between frames.
// Items are claimed from a shared counter, which keeps the threads busy however unevenly the
// items cost. The caller takes part and then waits until every worker has left the job.
#include "client/render/renderpool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "client/render/renderer.h"

namespace {

constexpr int SPIN_ROUNDS = 4000;   // about 20 to 100 us of polling before sleeping

inline void cpurelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

struct RenderPool {
    std::vector<std::thread> workers;
    std::atomic<uint32_t> generation{0};   // bumped once per job (and once to stop)
    std::atomic<int> busy{0};              // workers that have not yet left the current job
    std::atomic<int> next{0};              // the next unclaimed item
    const RenderJob* job = nullptr;        // written before the bump that publishes it
    bool stop = false;
};

namespace {

void runitems(RenderPool& p, int slot) {
    const RenderJob& job = *p.job;
    for (int i; (i = p.next.fetch_add(1, std::memory_order_relaxed)) < job.count;) job.work(job.ctx, i, slot);
}

// Waits until v no longer holds old; returns its new value.
template <class T>
T waitchange(std::atomic<T>& v, T old) {
    for (int i = 0; i < SPIN_ROUNDS; i++) {
        T now = v.load(std::memory_order_acquire);
        if (now != old) return now;
        cpurelax();
    }
    v.wait(old, std::memory_order_acquire);
    return v.load(std::memory_order_acquire);
}

void workerloop(RenderPool& p, int slot) {
    uint32_t seen = 0;
    for (;;) {
        seen = waitchange(p.generation, seen);
        if (p.stop) return;
        runitems(p, slot);
        if (p.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) p.busy.notify_one();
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
    p->stop = true;
    p->generation.fetch_add(1, std::memory_order_release);
    p->generation.notify_all();
    for (std::thread& t : p->workers) t.join();
    delete p;
}

int renderpoolthreads(const RenderPool* p) { return p ? int(p->workers.size()) + 1 : 1; }

void renderpoolrun(RenderPool* p, const RenderJob& job) {
    if (!p || job.count <= 1) {
        for (int i = 0; i < job.count; i++) job.work(job.ctx, i, 0);
        return;
    }
    p->job = &job;
    p->next.store(0, std::memory_order_relaxed);
    p->busy.store(int(p->workers.size()), std::memory_order_relaxed);
    p->generation.fetch_add(1, std::memory_order_release);
    p->generation.notify_all();
    runitems(*p, 0);
    for (int left = p->busy.load(std::memory_order_acquire); left != 0;
         left = p->busy.load(std::memory_order_acquire))
        waitchange(p->busy, left);
}

void RenderPoolFree::operator()(RenderPool* p) const { renderpoolfree(p); }

int setrenderthreads(RenderState& r, int setting) {
    int want = setting == 0 ? int(std::thread::hardware_concurrency()) : setting;
    want = std::clamp(want, 1, RENDER_MAX_THREADS);
    r.pool.reset();
    if (want > 1) r.pool.reset(renderpoolcreate(want));
    r.threads = renderpoolthreads(r.pool.get());
    return r.threads;
}
