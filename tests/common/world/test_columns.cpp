// Column byte format: lengths, decoding into span lists and the per-column validator.
#include <gtest/gtest.h>

#include <vector>

#include "common/world/map.h"

namespace {

struct ColumnCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int length;
};

// Hand-made columns covering each shape of the last span.
const ColumnCase kColumns[] = {
    // Solid only at z = 63: one span, one colour word.
    {"bottom only", {0, 63, 63, 0, 1, 2, 3, 4}, 8},
    // Empty top run in the last span: the header alone.
    {"empty top run", {2, 10, 10, 0, 9, 9, 9, 9, 0, 20, 19, 15}, 12},
    // Two spans with an empty air gap (A = S): the second continues the first stretch.
    {"empty air gap", {2, 5, 5, 0, 1, 1, 1, 1, 0, 9, 9, 9, 2, 2, 2, 2}, 16},
};

TEST(Columns, ColbytesWalksToTheLastSpan) {
    for (const ColumnCase& c : kColumns) {
        EXPECT_EQ(colbytes(c.bytes.data()), c.length) << c.name;
    }
}

}  // namespace
