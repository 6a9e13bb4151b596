// Puts large fuzz fixtures (a world, a client game) back as they were after each input by
// copying only the pages the input wrote: the tracked ranges are write-protected, the first
// write to each page is caught (SIGSEGV), recorded and let through. Pages that nearly every
// input writes stop being protected and are copied back every time instead, since a copy of
// a page costs far less than protecting it again and catching the next write.
// Only user-space writes may reach a tracked range: a system call writing into it would fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class PageSnapshot {
public:
    PageSnapshot() = default;
    PageSnapshot(const PageSnapshot&) = delete;
    PageSnapshot& operator=(const PageSnapshot&) = delete;

    // Adds [start, start + len) to the tracked memory; call before take. A range that is not
    // protected (small, or written by the system) is copied back whole by every restore.
    void add(void* start, size_t len, bool protect = true);
    // Copies every tracked range as it is now and protects their whole pages.
    void take();
    // Copies back what was written since take or the last restore and protects it again.
    void restore();
    // True when every tracked byte equals the copy (a full comparison, for checks).
    bool same() const;
    // Pages restored by the last restore (for the harness's figures).
    size_t lastrestored() const { return restored; }

    // The fault handler's part: marks the page holding addr written and lets the write
    // through. Returns false when addr lies outside every tracked page.
    bool onwrite(uintptr_t addr);

private:
    struct Range {
        uint8_t* start;
        size_t len;
        uint8_t* pages;   // first whole page inside the range
        size_t npages;    // whole pages inside the range (protected)
        std::vector<uint8_t> copy;
        std::vector<uint8_t> dirty;     // one flag per page
        std::vector<uint32_t> written;  // indices of the pages written, in order
        size_t nwritten = 0;
        std::vector<uint8_t> hits;      // restores in a row that found the page written
        std::vector<uint32_t> warm;     // pages with hits, not hot
        std::vector<uint32_t> hot;      // pages left writable and copied back every time
    };
    std::vector<Range> ranges;
    size_t nhot = 0;
    size_t restored = 0;
    bool taken = false;
};
