// The renderer's worker threads: created once with the renderer, they sleep between frames and
// share out the items of one job at a time with the thread that drawing runs on.
#pragma once

struct RenderPool;

// A job of `count` independent items. Each taking part calls work(ctx, item, slot) for the
// items it claims, slot being its own number 0 .. threads - 1 (0 is the calling thread), so
// that per-thread scratch can be addressed by slot. A slot works along runs of neighbouring
// items, in order (neighbours should share memory: they then share the slot's cache), and
// takes half of another slot's run when its own is done. No allocation: plain function and
// context.
struct RenderJob {
    void (*work)(void* ctx, int item, int slot);
    void* ctx;
    int count;
};

// A pool with threads - 1 workers (none for 1). nullptr when no worker thread could be started
// at all; fewer workers than asked when only some could.
RenderPool* renderpoolcreate(int threads);
// Stops and joins the workers.
void renderpoolfree(RenderPool* pool);
// The threads that take part in a job: the workers and the caller.
int renderpoolthreads(const RenderPool* pool);
// Wakes the sleeping workers to wait, spinning for a while, for a job that follows shortly: a
// worker woken from sleep by the job itself joins it tens of microseconds late. Harmless when no
// job follows (the workers go back to sleep) and when the pool is null.
void renderpoolwake(RenderPool* pool);
// Runs every item of the job and returns once all are done (nothing of the job runs after).
// A null pool runs the items in order on the calling thread.
void renderpoolrun(RenderPool* pool, const RenderJob& job);
