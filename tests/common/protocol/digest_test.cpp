// The version digest is ENet's CRC-32 in network byte order, of a buffer or a whole file.
#include <string>

#include "common/protocol/digest.h"
#include "folderfixture.h"

namespace {

class Digest : public TempFolderTest {};

// The CRC-32 of abc is 0x352441C2. Held in network byte order, its bytes read as 0xC2412435 on a
// little-endian machine.
TEST_F(Digest, OfAFileHoldingAbc) {
    uint32_t digest = 0;
    ASSERT_EQ(versiondigestfile(write("client", "abc").c_str(), digest), 1);
    EXPECT_EQ(digest, 0xC2412435u);
    EXPECT_EQ(versiondigest(reinterpret_cast<const uint8_t*>("abc"), 3), 0xC2412435u);
}

TEST_F(Digest, FileLargerThanOneReadAndOneByteChanged) {
    std::string big(200000, 'q');
    uint32_t a = 0, b = 0;
    ASSERT_EQ(versiondigestfile(write("a", big).c_str(), a), 1);
    EXPECT_EQ(a, versiondigest(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    // The changed byte lies far into the file, so a digest covering just a leading part would
    // leave a equal to b.
    big[150000] = 'r';
    ASSERT_EQ(versiondigestfile(write("b", big).c_str(), b), 1);
    EXPECT_NE(a, b);
}

TEST_F(Digest, MissingFileLeavesTheDigest) {
    // A non-zero start shows that a failed call neither clears nor half-writes the output.
    uint32_t digest = 77;
    EXPECT_EQ(versiondigestfile((dir + "/none").c_str(), digest), 0);
    EXPECT_EQ(digest, 77u);
}

}  // namespace
