// Page-granular snapshot and restore of fuzz fixtures through write protection.
#include "tests/fuzz/pagesnapshot.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_SNAPSHOTS = 4;
constexpr size_t MAX_HOT_PAGES = 64;  // per snapshot: at most 256 KB copied on every restore
constexpr int HOT_AFTER = 4;          // restores in a row that make a page hot
constexpr size_t FAULT_CHUNK = 8;     // pages made writable by one fault
PageSnapshot* active[MAX_SNAPSHOTS];
int nactive = 0;
struct sigaction previous;  // the handler installed before ours (the sanitizer's)

size_t pagesize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void protect(uint8_t* p, size_t len, int prot) {
    if (len && mprotect(p, len, prot) != 0) {
        perror("pagesnapshot: mprotect");
        abort();
    }
}

void onsegv(int sig, siginfo_t* info, void* context) {
    uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < nactive; i++)
        if (active[i]->onwrite(addr)) return;
    // Not ours: a real fault, for the sanitizer (or the default action) to report.
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
        previous.sa_handler(sig);
        return;
    }
    signal(SIGSEGV, SIG_DFL);  // the faulting instruction runs again and ends the process
}

void install(PageSnapshot* s) {
    if (nactive == MAX_SNAPSHOTS) {
        fprintf(stderr, "pagesnapshot: more than %d snapshots\n", MAX_SNAPSHOTS);
        abort();
    }
    if (nactive == 0) {
        struct sigaction sa {};
        sa.sa_sigaction = onsegv;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        if (sigaction(SIGSEGV, &sa, &previous) != 0) {
            perror("pagesnapshot: sigaction");
            abort();
        }
    }
    active[nactive++] = s;
}

}  // namespace

void PageSnapshot::add(void* start, size_t len, bool protectpages) {
    if (taken) abort();
    Range r;
    r.start = static_cast<uint8_t*>(start);
    r.len = len;
    const size_t ps = pagesize();
    uintptr_t a = reinterpret_cast<uintptr_t>(r.start), b = a + len;
    uintptr_t first = (a + ps - 1) / ps * ps, last = b / ps * ps;
    r.pages = reinterpret_cast<uint8_t*>(first);
    r.npages = protectpages && last > first ? (last - first) / ps : 0;
    if (r.npages == 0) r.pages = r.start;
    r.dirty.assign(r.npages, 0);
    r.written.assign(r.npages, 0);
    r.hits.assign(r.npages, 0);
    r.warm.reserve(r.npages);
    ranges.push_back(std::move(r));
}

void PageSnapshot::take() {
    for (Range& r : ranges) {
        r.copy.assign(r.start, r.start + r.len);
        protect(r.pages, r.npages * pagesize(), PROT_READ);
    }
    taken = true;
    install(this);
}

bool PageSnapshot::onwrite(uintptr_t addr) {
    const size_t ps = pagesize();
    for (Range& r : ranges) {
        uintptr_t first = reinterpret_cast<uintptr_t>(r.pages);
        if (addr < first || addr >= first + r.npages * ps) continue;
        size_t page = (addr - first) / ps;
        if (r.dirty[page]) return false;  // already writable: this fault is something else
        // The whole chunk around the page is let through at once: writes tend to run on
        // (a column appended, an image filled), and a fault costs more than copying pages.
        size_t from = page / FAULT_CHUNK * FAULT_CHUNK, to = std::min(from + FAULT_CHUNK, r.npages);
        for (size_t q = from; q < to; q++)
            if (!r.dirty[q]) {
                r.dirty[q] = 1;
                r.written[r.nwritten++] = static_cast<uint32_t>(q);
            }
        protect(r.pages + from * ps, (to - from) * ps, PROT_READ | PROT_WRITE);
        return true;
    }
    return false;
}

void PageSnapshot::restore() {
    const size_t ps = pagesize();
    restored = 0;
    for (Range& r : ranges) {
        // The partial pages at either end are shared with other objects: copied every time.
        size_t head = std::min(r.len, static_cast<size_t>(r.pages - r.start));
        if (r.npages == 0) head = r.len;
        memcpy(r.start, r.copy.data(), head);
        size_t tailfrom = head + r.npages * ps;
        if (tailfrom < r.len) memcpy(r.start + tailfrom, r.copy.data() + tailfrom, r.len - tailfrom);

        for (uint32_t page : r.hot) {
            uint8_t* p = r.pages + page * ps;
            memcpy(p, r.copy.data() + (p - r.start), ps);
        }
        // A page that this input did not write loses its run of hits.
        for (size_t i = 0; i < r.nwritten; i++) r.hits[r.written[i]] |= 0x80;
        for (uint32_t page : r.warm)
            if (!(r.hits[page] & 0x80)) r.hits[page] = 0;
        r.warm.clear();
        for (size_t i = 0; i < r.nwritten; i++) r.hits[r.written[i]] &= 0x7F;
        std::sort(r.written.begin(), r.written.begin() + static_cast<std::ptrdiff_t>(r.nwritten));
        for (size_t i = 0; i < r.nwritten;) {
            size_t j = i + 1;
            while (j < r.nwritten && r.written[j] == r.written[j - 1] + 1) j++;
            uint8_t* p = r.pages + r.written[i] * ps;
            memcpy(p, r.copy.data() + (p - r.start), (j - i) * ps);
            // Pages written often enough stay writable (dirty) and join the hot list; the rest
            // are protected again, in runs.
            size_t run = i;
            for (size_t k = i; k <= j; k++) {
                bool makehot = k < j && ++r.hits[r.written[k]] >= HOT_AFTER && nhot < MAX_HOT_PAGES;
                if (k < j && !makehot) {
                    r.warm.push_back(r.written[k]);
                    continue;
                }
                if (k > run) protect(r.pages + r.written[run] * ps, (k - run) * ps, PROT_READ);
                for (size_t q = run; q < k; q++) r.dirty[r.written[q]] = 0;
                if (makehot) {
                    r.hot.push_back(r.written[k]);
                    nhot++;
                }
                run = k + 1;
            }
            i = j;
        }
        restored += r.nwritten + r.hot.size();
        r.nwritten = 0;
    }
}

bool PageSnapshot::same() const {
    for (const Range& r : ranges)
        if (memcmp(r.start, r.copy.data(), r.len) != 0) return false;
    return true;
}
