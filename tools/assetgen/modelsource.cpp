// Model design reader: one command per line, '#' starts a comment. See assets/models/README.md.
#include "tools/assetgen/modelsource.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Executes a model design line by line, drawing straight into the caller's VoxelGrid. modelload
// reads the file and names the grid; modelparse splits the text into lines and feeds them to
// Parser::command, which handles settings itself and passes drawing commands to their own methods.
// modelparse and gridrows share the cursor next, because a character grid takes its rows from the
// lines after its command. Order matters: size comes before any drawing, a colour before its first
// use, and later drawing overwrites earlier. The first error stops the run and leaves the grid as
// far as it was drawn.
constexpr char KEEP = '.';   // grid character: leave the cell as it is
constexpr char CARVE = '_';  // grid or command colour: make the cell empty

struct Parser {
    VoxelGrid& grid;
    std::map<char, uint32_t> legend;
    std::vector<std::string> lines;
    size_t next = 0;  // index of the next unread line
    std::string error;

    bool fail(const std::string& why) {
        // The cursor has already moved past the line in hand, so counted from 1 it names that very
        // line, be it a command or a grid row.
        error = "line " + std::to_string(next) + ": " + why;
        return false;
    }

    bool cell(char key, uint32_t& out) {
        // Carving needs no legend entry. Legend values carry CELL_SOLID, so a drawn black cell can
        // never equal this 0.
        if (key == CARVE) { out = 0; return true; }
        auto it = legend.find(key);
        if (it == legend.end()) return fail(std::string("colour '") + key + "' is not in the legend");
        out = it->second;
        return true;
    }

    bool sized() { return grid.xsiz > 0 || fail("'size' must come first"); }

    bool command(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) return true;
        if (word == "size") {
            // A second size would wipe the cells drawn so far. A non-zero xsiz is the sign, here
            // and in sized, that the cells exist.
            if (grid.xsiz) return fail("size given twice");
            int x, y, z;
            if (!(in >> x >> y >> z) || x < 1 || y < 1 || z < 1 || x > 256 || y > 256 || z > 255)
                return fail("size needs three numbers 1..256 (z up to 255)");
            grid.xsiz = x; grid.ysiz = y; grid.zsiz = z;
            grid.cells.assign(static_cast<size_t>(x) * y * z, 0u);
            return true;
        }
        if (word == "pivot") {
            if (!(in >> grid.xpiv >> grid.ypiv >> grid.zpiv)) return fail("pivot needs three numbers");
            return true;
        }
        if (word == "colour") {
            std::string key, hex;
            if (!(in >> key >> hex) || key.size() != 1 || key[0] == KEEP || key[0] == CARVE || hex.size() != 6)
                return fail("colour needs one character (not '.' or '_') and RRGGBB");
            for (char h : hex)
                if (!std::isxdigit(static_cast<unsigned char>(h))) return fail("colour value is not hexadecimal");
            unsigned long rgb = std::strtoul(hex.c_str(), nullptr, 16);
            // Cells store the colour itself and not the key, so giving a key again changes only
            // what is drawn afterwards.
            legend[key[0]] = CELL_SOLID | static_cast<uint32_t>(rgb);
            return true;
        }
        // The commands above only set values and may come before size; those below need its cells
        // and dimensions.
        if (!sized()) return false;
        if (word == "box" || word == "line") return boxorline(in, word == "line");
        if (word == "ball") return ball(in);
        if (word == "mirror") return mirror(in);
        if (word == "grid") return gridrows(in);
        return fail("unknown command '" + word + "'");
    }

    bool boxorline(std::istringstream& in, bool isline) {
        int a[3], b[3];
        char key;
        if (!(in >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2] >> key))
            return fail("needs two corners and a colour");
        if (!grid.inside(a[0], a[1], a[2]) || !grid.inside(b[0], b[1], b[2])) return fail("corner outside the model");
        uint32_t c;
        if (!cell(key, c)) return false;
        if (!isline) {
            for (int x = std::min(a[0], b[0]); x <= std::max(a[0], b[0]); x++)
                for (int y = std::min(a[1], b[1]); y <= std::max(a[1], b[1]); y++)
                    for (int z = std::min(a[2], b[2]); z <= std::max(a[2], b[2]); z++) grid.set(x, y, z, c);
            return true;
        }
        // One step per cell along the longest axis, so the line has no gaps. From (0,0,0) to
        // (4,2,0) there are 4 steps, and y runs 0, 1, 1, 2, 2 because lround takes halves away
        // from zero. Equal corners give 0 steps and a single cell, with t held at 0 to avoid
        // dividing by zero.
        int steps = std::max({std::abs(b[0] - a[0]), std::abs(b[1] - a[1]), std::abs(b[2] - a[2])});
        for (int i = 0; i <= steps; i++) {
            float t = steps ? static_cast<float>(i) / steps : 0.0f;
            grid.set(static_cast<int>(std::lround(a[0] + (b[0] - a[0]) * t)),
                     static_cast<int>(std::lround(a[1] + (b[1] - a[1]) * t)),
                     static_cast<int>(std::lround(a[2] + (b[2] - a[2]) * t)), c);
        }
        return true;
    }

    // Cells whose centre lies inside the ellipsoid; parts outside the model are dropped.
    bool ball(std::istringstream& in) {
        float cx, cy, cz, rx, ry, rz;
        char key;
        if (!(in >> cx >> cy >> cz >> rx >> ry >> rz >> key) || rx <= 0 || ry <= 0 || rz <= 0)
            return fail("ball needs a centre, three positive radii and a colour");
        uint32_t c;
        if (!cell(key, c)) return false;
        for (int x = 0; x < grid.xsiz; x++)
            for (int y = 0; y < grid.ysiz; y++)
                for (int z = 0; z < grid.zsiz; z++) {
                    // Distances are measured from the cell's centre in units of the radius. Along
                    // an axis through the middle, centre 2 and radius 2 fill cells 0 to 3: cell 3
                    // gives 1.5 / 2 = 0.75, cell 4 gives 1.25 and stays out.
                    float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dz = (z + 0.5f - cz) / rz;
                    if (dx * dx + dy * dy + dz * dz <= 1.0f) grid.set(x, y, z, c);
                }
        return true;
    }

    // mirror x: the low-x half is copied onto the high-x half, so symmetric parts are drawn once.
    bool mirror(std::istringstream& in) {
        std::string axis;
        if (!(in >> axis) || axis != "x") return fail("only 'mirror x' exists");
        // With an odd width the middle column is left alone: for xsiz 5, columns 0 and 1 go to 4
        // and 3. Empty cells are copied too, so anything already drawn on the high side is
        // replaced, and later drawing is not mirrored.
        for (int x = 0; x < grid.xsiz / 2; x++)
            for (int y = 0; y < grid.ysiz; y++)
                for (int z = 0; z < grid.zsiz; z++) grid.set(grid.xsiz - 1 - x, y, z, grid.at(x, y, z));
        return true;
    }

    // grid AXIS FROM TO, then one row per line: axis z: rows y, columns x; axis x: rows z,
    // columns y; axis y: rows z, columns x. The same picture is applied to slices FROM..TO.
    bool gridrows(std::istringstream& in) {
        std::string axis;
        int from, to;
        if (!(in >> axis >> from >> to) || (axis != "x" && axis != "y" && axis != "z"))
            return fail("grid needs an axis x, y or z and a slice range");
        int depth = axis == "x" ? grid.xsiz : axis == "y" ? grid.ysiz : grid.zsiz;
        if (from < 0 || to < from || to >= depth) return fail("slice range outside the model");
        int rows = axis == "z" ? grid.ysiz : grid.zsiz;
        int cols = axis == "x" ? grid.ysiz : grid.xsiz;
        for (int r = 0; r < rows; r++) {
            if (next >= lines.size()) return fail("grid ends early: " + std::to_string(rows) + " rows expected");
            // Rows are taken raw, without the comment stripping of modelparse, so a trailing
            // comment or space counts towards the width and a blank line counts as a row.
            // Advancing the cursor here keeps modelparse from running the rows as commands.
            const std::string& row = lines[next++];
            if (static_cast<int>(row.size()) != cols)
                return fail("grid row has " + std::to_string(row.size()) + " characters, expected " + std::to_string(cols));
            for (int col = 0; col < cols; col++) {
                if (row[col] == KEEP) continue;
                uint32_t c;
                if (!cell(row[col], c)) return false;
                // Both ends of the range are included, so FROM equal to TO paints one slice.
                for (int s = from; s <= to; s++) {
                    if (axis == "z") grid.set(col, r, s, c);
                    else if (axis == "x") grid.set(s, col, r, c);
                    else grid.set(col, s, r, c);
                }
            }
        }
        return true;
    }
};

}  // namespace

bool modelparse(const std::string& text, VoxelGrid& grid, std::string& error) {
    // The reset clears whatever the grid held before, but the name set by modelload has to survive
    // it.
    std::string name = grid.name;
    grid = VoxelGrid();
    grid.name = name;
    Parser p{grid, {}, {}, 0, {}};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits at the newline only, so a file with CRLF endings would otherwise have
        // grid rows one character too wide.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.lines.push_back(line);
    }
    while (p.next < p.lines.size()) {
        // A copy is cut at the comment sign, so the stored lines stay whole.
        std::string line = p.lines[p.next++];
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (!p.command(line)) { error = p.error; return false; }
    }
    if (!grid.xsiz) { error = "no 'size' command"; return false; }
    return true;
}

bool modelload(const std::string& path, VoxelGrid& grid, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) { error = path + ": cannot open"; return false; }
    std::stringstream text;
    text << file.rdbuf();
    size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // If ".txt" does not occur, rfind gives npos and substr keeps the full name.
    grid.name = base.substr(0, base.rfind(".txt"));
    if (!modelparse(text.str(), grid, error)) { error = path + ": " + error; return false; }
    return true;
}
