// Speed of the join sequence and the message codecs: assembling all 512 map rows for a joining
// player from a map of typical column sizes, validating them on the receiving side, building
// the records of a full server, and encoding plus decoding small messages. Prints one line per
// figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/protocol/joinsequence.h"
#include "common/protocol/playerinit.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;


// A map whose columns have one span with 1..8 coloured voxels, or two spans (an overhang),
// chosen by a hash of the column, like the surface of a generated map.
struct SyntheticMap {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offset, length;

    SyntheticMap() : offset(MAP_SIZE * MAP_SIZE), length(MAP_SIZE * MAP_SIZE) {
        for (int i = 0; i < MAP_SIZE * MAP_SIZE; i++) {
            uint32_t h = uint32_t(i) * 2654435761u;
            h ^= h >> 15;
            int top = 20 + int(h % 30), n = 1 + int((h >> 8) % 8);
            offset[i] = static_cast<uint32_t>(bytes.size());
            if ((h >> 16) % 8 == 0) {  // overhang: a span ending in one bottom colour, air, ground
                bytes.insert(bytes.end(), {static_cast<uint8_t>(n + 2), uint8_t(top - 10),
                                           uint8_t(top - 10 + n - 1), 0});
                for (int k = 0; k < n + 1; k++) bytes.insert(bytes.end(), {1, 2, 3, 0x80});
                bytes.insert(bytes.end(), {0, uint8_t(top), uint8_t(top), uint8_t(top - 3)});
                bytes.insert(bytes.end(), {4, 5, 6, 0x80});
            } else {
                bytes.insert(bytes.end(), {0, uint8_t(top), uint8_t(top + n - 1), 0});
                for (int k = 0; k < n; k++) bytes.insert(bytes.end(), {1, 2, 3, 0x80});
            }
            length[i] = static_cast<uint32_t>(bytes.size() - offset[i]);
        }
    }

    static bool column(const void* ctx, int x, int y, const uint8_t*& b, size_t& len) {
        auto* m = static_cast<const SyntheticMap*>(ctx);
        int i = y * MAP_SIZE + x;
        b = m->bytes.data() + m->offset[i];
        len = m->length[i];
        return true;
    }
};

}  // namespace

int main() {
    SyntheticMap map;
    ColumnSource src{&map, SyntheticMap::column};
    auto buf = std::make_unique<MapRowBuffer>();

    size_t total = 0;
    double build = medianmicroseconds(9, [&] {
        total = 0;
        for (int y = 0; y < MAP_SIZE; y++) total += maprowbuild(*buf, y, src);
    });
    std::printf("maprowbuild, 512 rows (%.2f MB): %.0f us per map, %.0f MB/s\n", total / 1e6, build,
                total / build);

    std::vector<std::vector<uint8_t>> rows(MAP_SIZE);
    for (int y = 0; y < MAP_SIZE; y++) {
        maprowbuild(*buf, y, src);
        rows[y].assign(buf->data, buf->data + buf->len);
    }
    int valid = 0;
    double check = medianmicroseconds(9, [&] {
        valid = 0;
        for (const auto& r : rows) {
            MsgMapRow m{};
            valid += msgdecode(r.data(), r.size(), m);
        }
    });
    std::printf("map row decode with column check, 512 rows: %.0f us per map (%d valid)\n", check, valid);

    std::vector<Player> players(MAXPLAYERS);
    for (int i = 0; i < MAXPLAYERS; i++) playerinitserver(players[i], i, i & 1, i & 1, "Deuce");
    auto join = std::make_unique<JoinMessages>();
    ObjectTable objects;
    double records = medianmicroseconds(101, [&] { gamestatebuild(*join, players.data(), 0, objects); });
    std::printf("gamestatebuild, 31 records and the state: %.2f us\n", records);

    const int count = 1000000;
    uint8_t out[MSG_MAX];
    volatile int sink = 0;
    double codec = medianmicroseconds(5, [&] {
        for (int i = 0; i < count; i++) {
            MsgBlockServer b{i & 3, i & 511, (i >> 9) & 511, i & 63, i & 31};
            MsgPositionServer p{i & 31, {float(i), 1.0f, 2.0f}};
            size_t n = msgencode(out, b);
            MsgBlockServer bd{};
            sink = sink + msgdecode(out, n, bd);
            n = msgencode(out, p);
            MsgPositionServer pd{};
            sink = sink + msgdecode(out, n, pd);
        }
    });
    std::printf("encode + decode of MSG_BLOCK and MSG_POSITION: %.1f ns per message\n",
                codec * 1000.0 / (2.0 * count));
    return 0;
}
