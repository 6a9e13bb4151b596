// Contact sheet: each voxel's open faces become quads projected onto the picture, filled with
// a depth test and shaded by a fixed light. Team models show the Blue recolouring.
#include "tools/assetgen/contactsheet.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tools/assetgen/kv6write.h"

namespace {

// Lays out a grid of square cells and renders one view into each. drawcontactsheet sizes the
// picture, clears a cell, lets drawplaced project a model's faces and pass them to fillquad, then
// writes the label on top. Single models come first, then soldiers assembled by posesoldier, then
// a last row from drawfirstperson. All of them draw through one Canvas, whose depth values are set
// once and not reset by clearcell, so a cell can hold just one view.
constexpr int CELL = 160;                 // pixels per view
constexpr uint32_t BLUE_TEAM = 0x38386C;  // what the client paints pure black in Blue models
constexpr uint8_t BACKGROUND[3] = {58, 62, 70};
const int FACE[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

struct Vec { float x, y, z; };
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Needs a vector of non-zero length, since it divides by that length.
Vec unit(Vec a) { return a * (1.0f / std::sqrt(dot(a, a))); }

// One placed model, as the game places it: voxel (x, y, z) spans
// pos + (x - pivot) * axis ... plus one step along each axis.
struct Placed {
    // Borrowed from the caller: the grid must outlive this struct.
    const VoxelGrid* grid;
    // pos is where the pivot lands. The axes carry the scale in their length, so an axis 0.1 long
    // makes a voxel 0.1 units wide.
    Vec pos, ax, ay, az;
    Vec piv;
};

// A view of map space (z down): orthographic, or perspective from `eye` with `focal`.
struct View {
    // In an orthographic view this is the point shown at the centre of the cell, so faces nearer
    // than it have negative depth.
    Vec eye, right, down, forward;
    float scale;  // ortho: pixels per unit; perspective: focal length in pixels
    bool perspective;
    int left, top, width, height;
};

// Positive pitch looks downwards because z grows down. Yaw 0 and pitch 5 give forward (0.996, 0,
// 0.087), right (0, 1, 0) and down (-0.087, 0, 0.996). Pitch must stay off 90 degrees either way,
// where the cross product with the z axis vanishes.
View orbit(float yawdeg, float pitchdeg, Vec centre, float scale, int left, int top, int size) {
    float yaw = yawdeg * 3.14159265f / 180.0f, pitch = pitchdeg * 3.14159265f / 180.0f;
    Vec f{std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    Vec r = unit(cross({0, 0, 1}, f));
    return {centre, r, cross(f, r), f, scale, false, left, top, size, size};
}

struct Canvas {
    RgbaImage& img;
    // One value per picture pixel, row by row; smaller is nearer.
    std::vector<float> depth;
};

// Tests the pixels of the quad's bounding box, cut to the view so nothing spills into a
// neighbouring cell. The corners must go round the quad in order, and the one depth z stands for
// the whole face.
void fillquad(Canvas& c, const View& v, const float sx[4], const float sy[4], float z, const uint8_t rgb[3]) {
    int x0 = std::max(v.left, static_cast<int>(std::floor(*std::min_element(sx, sx + 4))));
    int x1 = std::min(v.left + v.width - 1, static_cast<int>(std::ceil(*std::max_element(sx, sx + 4))));
    int y0 = std::max(v.top, static_cast<int>(std::floor(*std::min_element(sy, sy + 4))));
    int y1 = std::min(v.top + v.height - 1, static_cast<int>(std::ceil(*std::max_element(sy, sy + 4))));
    float area = 0;
    for (int i = 0; i < 4; i++) area += sx[i] * sy[(i + 1) % 4] - sx[(i + 1) % 4] * sy[i];
    // Projection can turn the corners either way round; multiplying by the sign of the area lets
    // one inside test serve both.
    float sign = area < 0 ? -1.0f : 1.0f;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            bool in = true;
            // A pixel is inside when its centre lies on the inner side of all four edges. The
            // small negative tolerance keeps rounding from opening gaps between adjoining faces.
            for (int i = 0; i < 4 && in; i++) {
                int j = (i + 1) % 4;
                in = sign * ((sx[j] - sx[i]) * (py - sy[i]) - (sy[j] - sy[i]) * (px - sx[i])) >= -0.01f;
            }
            size_t k = static_cast<size_t>(y) * c.img.width + x;
            // On equal depth the face drawn first stays.
            if (!in || c.depth[k] <= z) continue;
            c.depth[k] = z;
            uint8_t* p = c.img.at(x, y);
            p[0] = rgb[0]; p[1] = rgb[1]; p[2] = rgb[2]; p[3] = 255;
        }
}

// Can be called several times on one view: the parts of a soldier hide one another through the
// shared depth values. The model's axes must be at right angles, because the face normals are
// taken straight from them.
void drawplaced(Canvas& c, const View& v, const Placed& m) {
    const VoxelGrid& g = *m.grid;
    std::vector<uint8_t> air = outsideair(g);
    const Vec light = unit({-0.4f, -0.5f, -1.0f});  // from above, front left
    Vec axes[3] = {m.ax, m.ay, m.az};
    for (int x = 0; x < g.xsiz; x++)
        for (int y = 0; y < g.ysiz; y++)
            for (int z = 0; z < g.zsiz; z++) {
                uint32_t cell = g.at(x, y, z);
                if (!cell) continue;
                uint32_t rgb = cell & 0xFFFFFF;
                // Occupied black voxels have a non-zero cell with zero colour bits, so the empty
                // test above must look at the whole cell and this one at the low 24 bits.
                if (!rgb) rgb = BLUE_TEAM;
                Vec base = m.pos + m.ax * (x - m.piv.x) + m.ay * (y - m.piv.y) + m.az * (z - m.piv.z);
                for (int f = 0; f < 6; f++) {
                    int nx = x + FACE[f][0], ny = y + FACE[f][1], nz = z + FACE[f][2];
                    // A face is drawn if it borders outside air or the edge of the grid. Solid
                    // neighbours and sealed hollows are both 0 in air, so faces towards them are
                    // skipped.
                    if (g.inside(nx, ny, nz) && !air[(static_cast<size_t>(nx) * g.ysiz + ny) * g.zsiz + nz]) continue;
                    int axis = f / 2;
                    Vec normal = unit(axes[axis] * static_cast<float>(FACE[f][axis]));
                    // Odd faces lie on the far side of the voxel, one step along their axis. Face
                    // 3 is +y: axis 1, moved by axes[1], and spanned by axes[2] and axes[0].
                    Vec corner = f % 2 ? base + axes[axis] : base;
                    Vec u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
                    Vec pts[4] = {corner, corner + u, corner + u + w, corner + w};
                    Vec centre = corner + (u + w) * 0.5f;
                    Vec toeye = v.perspective ? unit(v.eye + centre * -1.0f) : v.forward * -1.0f;
                    // Drops faces turned away from the viewer or seen edge-on. Perspective needs
                    // the direction from this very face to the eye, while orthographic rays are
                    // all parallel.
                    if (dot(normal, toeye) <= 0) continue;
                    float sx[4], sy[4], depth = dot(centre + v.eye * -1.0f, v.forward);
                    // Faces at or behind the eye cannot be projected. Orthographic depth may be
                    // negative, so the test is for perspective alone.
                    if (v.perspective && depth < 0.001f) continue;
                    for (int i = 0; i < 4; i++) {
                        Vec rel = pts[i] + v.eye * -1.0f;
                        // A corner can be behind the eye although the face centre is in front; the
                        // lower bound prevents a division by zero or a mirrored corner.
                        float k = v.perspective ? v.scale / std::max(0.0005f, dot(rel, v.forward)) : v.scale;
                        sx[i] = v.left + v.width * 0.5f + dot(rel, v.right) * k;
                        sy[i] = v.top + v.height * 0.5f + dot(rel, v.down) * k;
                    }
                    float shade = 0.45f + 0.55f * std::max(0.0f, -dot(normal, light));
                    uint8_t col[3] = {static_cast<uint8_t>(std::min(255.0f, ((rgb >> 16) & 255) * shade)),
                                      static_cast<uint8_t>(std::min(255.0f, ((rgb >> 8) & 255) * shade)),
                                      static_cast<uint8_t>(std::min(255.0f, (rgb & 255) * shade))};
                    fillquad(c, v, sx, sy, depth, col);
                }
            }
}

// A 3 x 5 pixel font for the labels: per letter five rows of three bits, the high bit leftmost.
const uint8_t LETTERS[26][5] = {
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7}};
constexpr int LABEL_SCALE = 2;

// Upper-case letters and spaces in white, from the cell's top-left corner.
void drawlabel(Canvas& c, const View& v, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        // Other characters draw nothing but still take up a place, because the position comes from
        // i.
        if (text[i] < 'A' || text[i] > 'Z') continue;
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++) {
                // Row value 5 is binary 101: shifts of 2, 1 and 0 light the left and right columns
                // and leave the middle one dark.
                if (!(LETTERS[text[i] - 'A'][row] >> (2 - col) & 1)) continue;
                for (int dy = 0; dy < LABEL_SCALE; dy++)
                    for (int dx = 0; dx < LABEL_SCALE; dx++) {
                        // A character advances 4 font pixels, three for the letter and one gap,
                        // which is 8 picture pixels at scale 2.
                        int x = v.left + 4 + (static_cast<int>(i) * 4 + col) * LABEL_SCALE + dx;
                        int y = v.top + 4 + row * LABEL_SCALE + dy;
                        if (x < c.img.width && y < c.img.height) std::fill(c.img.at(x, y), c.img.at(x, y) + 4, 255);
                    }
            }
    }
}

// Paints without clipping, so the view must lie inside the picture. The dark left and top edges
// form the lines between cells.
void clearcell(Canvas& c, const View& v, const uint8_t rgb[3] = BACKGROUND) {
    for (int y = v.top; y < v.top + v.height; y++)
        for (int x = v.left; x < v.left + v.width; x++) {
            uint8_t* p = c.img.at(x, y);
            bool edge = x == v.left || y == v.top;
            p[0] = edge ? 30 : rgb[0]; p[1] = edge ? 30 : rgb[1]; p[2] = edge ? 30 : rgb[2]; p[3] = 255;
        }
}

// The first-person view of an item: the client's HUD camera 0.1 behind the item's resting
// point (0.05, 0.05, 0), 0.005 units per voxel, in a 4:3 screen.
void drawfirstperson(Canvas& c, const VoxelGrid& g, int left, int top) {
    const uint8_t sky[3] = {150, 170, 200};
    View cell{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, false, left, top, CELL, CELL};
    clearcell(c, cell);
    int h = CELL * 3 / 4;
    // The picture is 120 pixels high and starts 20 below the cell's top, leaving a bar for the
    // label. With focal length 80, the resting point at depth 0.1 lands 0.05 * 80 / 0.1 = 40
    // pixels right of and below the centre, and a voxel there is 4 pixels wide.
    View v{{0, 0, -0.1f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, CELL / 2.0f, true, left + 1, top + (CELL - h) / 2, CELL - 1, h};
    clearcell(c, v, sky);
    int cx = v.left + v.width / 2, cy = v.top + v.height / 2;
    // The cross is painted before the item and has no depth, so the item covers it where they
    // meet.
    for (int d = -3; d <= 3; d++) {
        std::fill(c.img.at(cx + d, cy), c.img.at(cx + d, cy) + 3, 255);
        std::fill(c.img.at(cx, cy + d), c.img.at(cx, cy + d) + 3, 255);
    }
    // Model x runs to the left on screen, y away from the viewer and z down.
    drawplaced(c, v, {&g, {0.05f, 0.05f, 0}, {-0.005f, 0, 0}, {0, 0, 0.005f}, {0, 0.005f, 0}, {g.xpiv, g.ypiv, g.zpiv}});
    drawlabel(c, cell, g.name);
}

// The soldier as the client poses him at eye (0, 0, 0) facing +y (strafe (-1, 0, 0)),
// with the item held the way it is held on other players.
struct Pose {
    bool crouched, dead, intel;
    const char* item;  // model name or nullptr
};

// Offsets in voxels, added to the model's own pivot.
struct HeldOffset { const char* name; float dx, dy, dz; };
const HeldOffset HELD[] = {{"SPADE", 6, -12, 2}, {"PICKAXE", 6, -12, 2}, {"BLOCK", 5, -13, 0},
                           {"GRENADE", 5, -13, 0}, {"SEMI", 6, -18, 0}, {"SMG", 6, -18, 0}};

// The parts point into models, which must outlive the result. A missing model name makes at()
// throw.
std::vector<Placed> posesoldier(const std::map<std::string, VoxelGrid>& models, const Pose& pose) {
    auto grid = [&](const std::string& n) { return &models.at(n); };
    auto piv = [](const VoxelGrid* g) { return Vec{g->xpiv, g->ypiv, g->zpiv}; };
    const Vec r{0.1f, 0, 0}, fwd{0, 0.1f, 0}, dn{0, 0, 0.1f};
    std::vector<Placed> out;
    // A dead soldier is a single model, so the other pose settings have no effect.
    if (pose.dead) {
        const VoxelGrid* g = grid("PLAYERDEAD");
        out.push_back({g, {0, 0, 0}, r, fwd, dn, piv(g)});
        return out;
    }
    const char* torso = pose.crouched ? "PLAYERTORSOC" : "PLAYERTORSO";
    const char* leg = pose.crouched ? "PLAYERLEGC" : "PLAYERLEG";
    float legz = pose.crouched ? 0.7f : 1.1f, legy = pose.crouched ? -0.3f : 0.0f;
    // Also the anchor of the held item, which therefore follows the arms when crouching.
    Vec arms{0, 0, pose.crouched ? 0.9f : 0.5f};
    out.push_back({grid("PLAYERHEAD"), {0, 0, 0.3f}, r, fwd, dn, piv(grid("PLAYERHEAD"))});
    out.push_back({grid(torso), {0, 0, 0.3f}, r, fwd, dn, piv(grid(torso))});
    out.push_back({grid("PLAYERARMS"), arms, r, fwd, dn, piv(grid("PLAYERARMS"))});
    out.push_back({grid(leg), {0.25f, legy, legz}, r, fwd, dn, piv(grid(leg))});
    out.push_back({grid(leg), {-0.25f, legy, legz}, r, fwd, dn, piv(grid(leg))});
    if (pose.intel) out.push_back({grid("INTEL"), {0, -0.3f, pose.crouched ? 0.5f : 1.0f}, r, fwd, dn, piv(grid("INTEL"))});
    // The null test must come before the string is built from the pointer. A name that is not in
    // the table adds no item.
    for (const HeldOffset& h : HELD)
        if (pose.item && std::string(pose.item) == h.name) {
            const VoxelGrid* g = grid(h.name);
            // Raising the pivot moves the model the opposite way. For SEMI, at 0.065 units per
            // voxel, +6 shifts it by -0.39 in x and -18 shifts it 1.17 forward.
            out.push_back({g, arms, r * 0.65f, fwd * 0.65f, dn * 0.65f, {g->xpiv + h.dx, g->ypiv + h.dy, g->zpiv + h.dz}});
        }
    return out;
}

}  // namespace

RgbaImage drawcontactsheet(const std::map<std::string, VoxelGrid>& models) {
    const float angles[3][2] = {{-60, 25}, {0, 5}, {-150, 35}};  // yaw, pitch in degrees
    const int perrow = 6;  // cells: two models of three views each
    const Pose poses[] = {{false, false, false, "SEMI"}, {false, false, false, "SMG"}, {false, false, false, "SPADE"},
                          {false, false, false, "PICKAXE"}, {false, false, false, "BLOCK"}, {false, false, false, "GRENADE"},
                          {true, false, true, "SMG"}, {false, false, true, "SEMI"}, {false, true, false, nullptr}};
    // Two entries per pose, in the order of poses; the second view stays unlabelled. Adding a pose
    // means adding a pair here.
    const char* labels[] = {"SEMI", "", "SMG", "", "SPADE", "", "PICKAXE", "", "BLOCK", "", "GRENADE", "",
                            "CROUCHED INTEL", "", "INTEL", "", "DEAD", ""};
    const char* firstperson[] = {"SPADE", "PICKAXE", "BLOCK", "SEMI", "SMG", "GRENADE"};
    int posecells = static_cast<int>(std::size(poses)) * 2;
    // Rounds up, so an odd model count leaves half a row empty. With 17 models there are 9 rows,
    // plus 3 for the 18 pose cells and 1 for first person: 960 x 2080 pixels.
    int modelrows = (static_cast<int>(models.size()) + 1) / 2;
    int poserows = (posecells + perrow - 1) / perrow;
    RgbaImage img(perrow * CELL, (modelrows + poserows + 1) * CELL);
    Canvas canvas{img, std::vector<float>(static_cast<size_t>(img.width) * img.height, 1e30f)};
    // Gives cells that receive no view the plain background.
    clearcell(canvas, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, false, 0, 0, img.width, img.height});

    int index = 0;
    for (const auto& [name, g] : models) {
        float diag = std::sqrt(static_cast<float>(g.xsiz * g.xsiz + g.ysiz * g.ysiz + g.zsiz * g.zsiz));
        Vec centre{g.xsiz * 0.5f, g.ysiz * 0.5f, g.zsiz * 0.5f};
        for (int a = 0; a < 3; a++) {
            int cell = index * 3 + a;
            // The box's diagonal is scaled to 144 of the 160 pixels, so the model fits from any
            // angle. For index 3 and a = 1 the cell is 10: column 4, row 1.
            View v = orbit(angles[a][0], angles[a][1], centre, CELL * 0.9f / diag, (cell % perrow) * CELL, (cell / perrow) * CELL, CELL);
            clearcell(canvas, v);
            drawplaced(canvas, v, {&g, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}});
            if (a == 0) drawlabel(canvas, v, name);
        }
        index++;
    }
    int first = modelrows * perrow;
    for (size_t p = 0; p < std::size(poses); p++) {
        std::vector<Placed> parts = posesoldier(models, poses[p]);
        // Standing and crouched poses have their origin at the eye, so the view is centred 0.9
        // below it, at body height.
        Vec centre = poses[p].dead ? Vec{0, 0, 0} : Vec{0, 0.3f, 0.9f};
        for (int a = 0; a < 2; a++) {
            int cell = first + static_cast<int>(p) * 2 + a;
            // Takes the first and third angle, skipping the level side view. A cell spans 3.6
            // units.
            View v = orbit(angles[a * 2][0], angles[a * 2][1], centre, CELL / 3.6f, (cell % perrow) * CELL, (cell / perrow) * CELL, CELL);
            clearcell(canvas, v);
            for (const Placed& part : parts) drawplaced(canvas, v, part);
            // Must follow the models, which would otherwise paint over the letters.
            drawlabel(canvas, v, labels[p * 2 + a]);
        }
    }
    // This row has one cell per item, so firstperson may not hold more than perrow names.
    int fprow = (modelrows + poserows) * CELL;
    for (size_t i = 0; i < std::size(firstperson); i++)
        drawfirstperson(canvas, models.at(firstperson[i]), static_cast<int>(i) * CELL, fprow);
    return img;
}

// Needs a factor of at least 1. Pixels left over at the right and bottom, when the size is not a
// multiple of it, are dropped.
RgbaImage shrinkimage(const RgbaImage& image, int factor) {
    RgbaImage out(image.width / factor, image.height / factor);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
            for (int ch = 0; ch < 4; ch++) {
                int sum = 0;
                for (int dy = 0; dy < factor; dy++)
                    for (int dx = 0; dx < factor; dx++)
                        sum += image.pixels[(static_cast<size_t>(y * factor + dy) * image.width + x * factor + dx) * 4 + ch];
                // The average is rounded down: 255, 255, 255 and 254 sum to 1019 and give 254.
                out.at(x, y)[ch] = static_cast<uint8_t>(sum / (factor * factor));
            }
    return out;
}
