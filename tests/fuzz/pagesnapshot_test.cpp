// The page snapshot that resets the fuzz fixtures: every write the tracked memory gets, on
// protected pages, on the partial pages at the ends and on pages turned hot, is undone.
#include "tests/fuzz/pagesnapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// A buffer whose tracked part starts and ends inside a page, so that both partial pages and
// whole pages are covered.
struct Tracked {
    std::vector<uint8_t> storage;
    uint8_t* data;
    size_t len;
    explicit Tracked(size_t pages) {
        const size_t ps = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        storage.resize((pages + 2) * ps);
        uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + ps - 1) / ps * ps;
        data = reinterpret_cast<uint8_t*>(base) + 100;
        len = pages * ps;  // ends 100 bytes into the last page
        for (size_t i = 0; i < len; i++) data[i] = static_cast<uint8_t>(i * 7);
    }
};

TEST(PageSnapshot, RestoresEveryWriteAcrossRounds) {
    Tracked t(8);
    const size_t ps = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> original(t.data, t.data + t.len);
    PageSnapshot snap;
    snap.add(t.data, t.len);
    snap.take();
    // Enough rounds for the often-written page to turn hot; other pages come and go.
    for (int round = 0; round < 12; round++) {
        t.data[0] = 0xAA;                                 // partial first page
        t.data[t.len - 1] = 0xBB;                         // partial last page
        t.data[ps] ^= 0xFF;                               // written every round
        if (round % 3 == 0) memset(t.data + 3 * ps, 0, 2 * ps);  // two pages at once
        if (round == 7) t.data[6 * ps + 5] = 1;
        EXPECT_FALSE(snap.same());
        snap.restore();
        ASSERT_TRUE(snap.same()) << "round " << round;
        ASSERT_EQ(0, memcmp(original.data(), t.data, t.len)) << "round " << round;
    }
}

TEST(PageSnapshot, UnprotectedRangeIsCopiedBackWhole) {
    int values[64];
    for (int i = 0; i < 64; i++) values[i] = i;
    PageSnapshot snap;
    snap.add(values, sizeof values, false);
    snap.take();
    values[3] = -1;
    values[63] = -2;
    snap.restore();
    EXPECT_EQ(3, values[3]);
    EXPECT_EQ(63, values[63]);
    EXPECT_TRUE(snap.same());
}

TEST(PageSnapshotDeathTest, FaultOutsideTrackedMemoryStillEndsTheProgram) {
    EXPECT_DEATH(
        {
            Tracked t(2);
            PageSnapshot snap;
            snap.add(t.data, t.len);
            snap.take();
            *static_cast<volatile int*>(nullptr) = 1;
        },
        "");
}

}  // namespace
