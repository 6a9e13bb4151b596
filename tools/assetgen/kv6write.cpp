// KV6 compilation: flood the outside air, keep the exposed voxels, estimate normals from the
// air around each one and pick the nearest of the renderer's 256 lighting directions.
#include "tools/assetgen/kv6write.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a voxel grid into the bytes of a KV6 model. kv6encode first gets the reachable air from
// outsideair, then walks the grid once, collecting voxel records and counts per column, and
// finally joins header, records and counts. Each record's normal is an index into the table from
// modeldirectionsbuild, found by nearestdirection. The contact sheet uses outsideair too, so both
// agree on which faces are open.
constexpr int NORMAL_RADIUS = 2;  // cells of air counted around a voxel for its normal
constexpr uint8_t KV6_SHADE = 128;  // fourth colour byte: brightness unchanged
constexpr float MIN_AGREEMENT = 0.3f;  // cosine between the air's normal and the open faces' to trust it

// The position in this table is also the bit number in a record's visibility byte, so reordering
// it changes the file's meaning.
const int FACE[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Writes the low byte first, whatever the byte order of the machine.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putfloat(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

}  // namespace

// Spreads 255 unit vectors along a spiral. z climbs from -254/255 in steps of 2/255 and stays
// inside -1 to 1, so the square root is never of a negative number; entry 127 lies at z = 0 with r
// = 1.
void modeldirectionsbuild(float dirs[MODEL_DIRECTIONS][3]) {
    for (int d = 0; d < 255; d++) {
        float z = static_cast<float>(2 * d - 254) / 255.0f;
        float r = std::sqrt(1.0f - z * z);
        float angle = static_cast<float>(d) * 2.39996337890625f;
        dirs[d][0] = r * std::cos(angle);
        dirs[d][1] = r * std::sin(angle);
        dirs[d][2] = z;
    }
    // The last entry is the zero vector, which nearestdirection returns for a normal without
    // direction.
    dirs[255][0] = dirs[255][1] = dirs[255][2] = 0.0f;
}

// The normal may have any length, since scaling it does not change which dot product is largest.
// On a tie the lower index wins.
int nearestdirection(const float dirs[MODEL_DIRECTIONS][3], float nx, float ny, float nz) {
    if (nx == 0.0f && ny == 0.0f && nz == 0.0f) return 255;
    int best = 0;
    float bestdot = -1e30f;
    for (int d = 0; d < 255; d++) {
        float dot = dirs[d][0] * nx + dirs[d][1] * ny + dirs[d][2] * nz;
        if (dot > bestdot) { bestdot = dot; best = d; }
    }
    return best;
}

// Returns 1 for empty cells reachable from the box's surface through faces; solid cells and sealed
// hollows stay 0.
std::vector<uint8_t> outsideair(const VoxelGrid& g) {
    std::vector<uint8_t> air(g.cells.size(), 0);
    std::vector<int> stack;
    auto visit = [&](int x, int y, int z) {
        size_t i = (static_cast<size_t>(x) * g.ysiz + y) * g.zsiz + z;
        if (g.cells[i] || air[i]) return;
        // Marked before it is pushed, so no cell enters the stack twice.
        air[i] = 1;
        stack.push_back(static_cast<int>(i));
    };
    // Every empty cell on the box's surface touches the outside.
    for (int x = 0; x < g.xsiz; x++)
        for (int y = 0; y < g.ysiz; y++)
            for (int z = 0; z < g.zsiz; z++)
                if (x == 0 || y == 0 || z == 0 || x == g.xsiz - 1 || y == g.ysiz - 1 || z == g.zsiz - 1) visit(x, y, z);
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        // Undoes the index formula in visit. With ysiz 4 and zsiz 5, cell (2, 3, 1) has index 56:
        // 56 % 5 = 1, 11 % 4 = 3, 11 / 4 = 2.
        int z = i % g.zsiz, y = (i / g.zsiz) % g.ysiz, x = i / g.zsiz / g.ysiz;
        for (const auto& f : FACE)
            if (g.inside(x + f[0], y + f[1], z + f[2])) visit(x + f[0], y + f[1], z + f[2]);
    }
    return air;
}

std::vector<uint8_t> kv6encode(const VoxelGrid& g) {
    float dirs[MODEL_DIRECTIONS][3];
    modeldirectionsbuild(dirs);
    std::vector<uint8_t> air = outsideair(g);
    auto open = [&](int x, int y, int z) {
        // Beyond the box counts as open air, so voxels on its surface show their outer faces.
        if (!g.inside(x, y, z)) return true;
        return air[(static_cast<size_t>(x) * g.ysiz + y) * g.zsiz + z] != 0;
    };

    std::vector<uint8_t> records;
    std::vector<uint32_t> xlen(g.xsiz, 0);
    std::vector<uint16_t> ylen(static_cast<size_t>(g.xsiz) * g.ysiz, 0);
    int numvoxs = 0;
    // The file stores counts, not positions, for x and y, so records must be written in x, y, z
    // order to match them.
    for (int x = 0; x < g.xsiz; x++)
        for (int y = 0; y < g.ysiz; y++)
            for (int z = 0; z < g.zsiz; z++) {
                uint32_t c = g.at(x, y, z);
                if (!c) continue;
                uint8_t vis = 0;
                for (int f = 0; f < 6; f++)
                    if (open(x + FACE[f][0], y + FACE[f][1], z + FACE[f][2])) vis |= static_cast<uint8_t>(1 << f);
                if (!vis) continue;  // buried: never seen, never stored
                // The normal points from the voxel towards the open air around it, nearer air counting more.
                float n[3] = {0, 0, 0};
                for (int dx = -NORMAL_RADIUS; dx <= NORMAL_RADIUS; dx++)
                    for (int dy = -NORMAL_RADIUS; dy <= NORMAL_RADIUS; dy++)
                        for (int dz = -NORMAL_RADIUS; dz <= NORMAL_RADIUS; dz++) {
                            int d2 = dx * dx + dy * dy + dz * dz;
                            // Keeps squared distances 1 to 5: offset (2, 1, 0) counts with weight
                            // 1/5, while (2, 1, 1) at 6 is left out.
                            if (!d2 || d2 > NORMAL_RADIUS * NORMAL_RADIUS + 1 || !open(x + dx, y + dy, z + dz)) continue;
                            float w = 1.0f / static_cast<float>(d2);
                            n[0] += dx * w; n[1] += dy * w; n[2] += dz * w;
                        }
                // The open faces always point outwards; where the air around disagrees (thin
                // parts, sheets with air on both sides) they decide.
                float o[3] = {0, 0, 0};
                for (int f = 0; f < 6; f++)
                    if (vis & (1 << f))
                        for (int a = 0; a < 3; a++) o[a] += static_cast<float>(FACE[f][a]);
                // Opposite open faces cancel out. A flat sheet open at -z and +z has vis 48 and
                // sum zero, so the first open face, -z, decides. vis is not zero here, so the
                // search ends.
                if (o[0] == 0 && o[1] == 0 && o[2] == 0) {
                    int f = 0;
                    while (!(vis & (1 << f))) f++;
                    for (int a = 0; a < 3; a++) o[a] = static_cast<float>(FACE[f][a]);
                }
                float nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                float on = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
                // Compares the cosine without dividing by the lengths. A zero air normal needs its
                // own test, as 0 < 0 would keep it.
                if (nn == 0 || (n[0] * o[0] + n[1] * o[1] + n[2] * o[2]) < MIN_AGREEMENT * nn * on)
                    for (int a = 0; a < 3; a++) n[a] = o[a];
                // The cell's top byte is replaced by the shade.
                put32(records, (c & 0xFFFFFFu) | static_cast<uint32_t>(KV6_SHADE) << 24);
                records.push_back(static_cast<uint8_t>(z));
                records.push_back(static_cast<uint8_t>(z >> 8));
                records.push_back(vis);
                records.push_back(static_cast<uint8_t>(nearestdirection(dirs, n[0], n[1], n[2])));
                xlen[x]++;
                ylen[static_cast<size_t>(x) * g.ysiz + y]++;
                numvoxs++;
            }

    std::vector<uint8_t> out;
    for (char c : {'K', 'v', 'x', 'l'}) out.push_back(static_cast<uint8_t>(c));
    put32(out, static_cast<uint32_t>(g.xsiz));
    put32(out, static_cast<uint32_t>(g.ysiz));
    put32(out, static_cast<uint32_t>(g.zsiz));
    putfloat(out, g.xpiv);
    putfloat(out, g.ypiv);
    putfloat(out, g.zpiv);
    // The count precedes the records, which is why they are gathered in a separate buffer first.
    put32(out, static_cast<uint32_t>(numvoxs));
    out.insert(out.end(), records.begin(), records.end());
    for (uint32_t v : xlen) put32(out, v);
    for (uint16_t v : ylen) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); }
    return out;
}
