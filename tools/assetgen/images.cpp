// Image drawing with distance fields: every shape is a set of strokes or discs, and a pixel's
// alpha is its coverage, softened over a fixed edge width so the shapes have smooth edges.
#include "tools/assetgen/images.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;
constexpr int SIGHT_W = 800, SIGHT_H = 600;

struct Point { float x, y; };
using Stroke = std::vector<Point>;

float segmentdistance(Point p, Point a, Point b) {
    float vx = b.x - a.x, vy = b.y - a.y;
    float len2 = vx * vx + vy * vy;
    float t = len2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

float strokedistance(Point p, const Stroke& s) {
    float d = 1e9f;
    for (size_t i = 0; i + 1 < s.size(); i++) d = std::min(d, segmentdistance(p, s[i], s[i + 1]));
    if (s.size() == 1) d = std::hypot(p.x - s[0].x, p.y - s[0].y);
    return d;
}

// Coverage of a shape whose edge lies at distance `radius`, blurred over `soft` pixels.
float coverage(float distance, float radius, float soft) {
    return std::clamp((radius - distance) / soft + 0.5f, 0.0f, 1.0f);
}

// Elliptic arc from angle a0 to a1 in degrees, counter-clockwise on screen (y grows down).
Stroke arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    Stroke s;
    int steps = std::max(8, static_cast<int>(std::fabs(a1 - a0) / 6.0f));
    for (int i = 0; i <= steps; i++) {
        float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(steps)) * PI / 180.0f;
        s.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return s;
}

// The strokes of each big glyph in its 24 x 32 cell.
std::vector<Stroke> glyphstrokes(int g) {
    switch (g) {
    case 0: return {arc(12, 16, 6.5f, 11, 0, 360)};
    case 1: return {{{12.5f, 5}, {12.5f, 27}}, {{12.5f, 5}, {7.5f, 9.5f}}, {{7.5f, 27}, {17.5f, 27}}};
    case 2: {
        Stroke s = arc(12, 11, 6.5f, 6, 160, -40);
        s.push_back({5.5f, 27});
        s.push_back({18.5f, 27});
        return {s};
    }
    case 3: return {arc(11.5f, 10.5f, 6.5f, 5.5f, 150, -90), arc(11.5f, 21.5f, 7, 5.5f, 90, -150)};
    case 4: return {{{15, 27}, {15, 5}, {5, 20}, {19.5f, 20}}};
    case 5: {
        Stroke s = {{18, 5}, {7.5f, 5}, {6.5f, 14.5f}};
        Stroke bowl = arc(11.5f, 20, 7, 7, 130, -145);
        return {s, bowl};
    }
    case 6: return {arc(12, 20.5f, 6.5f, 6.5f, 0, 360), arc(15, 20.5f, 9.5f, 15.5f, 80, 180)};
    case 7: return {{{5, 5}, {19, 5}, {10.5f, 27}}};
    case 8: return {arc(12, 10.5f, 5.5f, 5.5f, 0, 360), arc(12, 21.5f, 6.5f, 5.5f, 0, 360)};
    case 9: {
        // The 6 turned half a turn about the cell's centre.
        std::vector<Stroke> six = glyphstrokes(6);
        for (Stroke& s : six)
            for (Point& p : s) p = {24 - p.x, 32 - p.y};
        return six;
    }
    default: return {{{6.5f, 16}, {17.5f, 16}}};
    }
}

void setwhite(RgbaImage& img, int x, int y, float alpha) {
    uint8_t* p = img.at(x, y);
    p[0] = p[1] = p[2] = 255;
    p[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
}

// A gunsight: opaque black outside the lens circle, shading towards its rim, clear inside
// except for the black reticle whose distance field `reticle` gives per pixel.
template <typename Reticle>
RgbaImage drawsight(float radius, Reticle reticle) {
    RgbaImage img(SIGHT_W, SIGHT_H);
    for (int y = 0; y < SIGHT_H; y++)
        for (int x = 0; x < SIGHT_W; x++) {
            Point p{x + 0.5f, y + 0.5f};
            float r = std::hypot(p.x - SIGHT_W / 2.0f, p.y - SIGHT_H / 2.0f);
            float outside = 1.0f - coverage(r, radius, 2.0f);
            float rim = std::clamp((r - (radius - 40.0f)) / 40.0f, 0.0f, 1.0f);
            float a = std::max({outside, rim * rim * 0.6f, reticle(p, r)});
            uint8_t* px = img.at(x, y);
            px[0] = px[1] = px[2] = 0;
            px[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    return img;
}

}  // namespace

RgbaImage drawknumb() {
    constexpr float WEIGHT = 2.9f, SOFT = 1.6f;
    RgbaImage img(GLYPH_W, GLYPH_H * GLYPH_COUNT);
    for (int g = 0; g < GLYPH_COUNT; g++) {
        std::vector<Stroke> strokes = glyphstrokes(g);
        for (int y = 0; y < GLYPH_H; y++)
            for (int x = 0; x < GLYPH_W; x++) {
                float d = 1e9f;
                for (const Stroke& s : strokes) d = std::min(d, strokedistance({x + 0.5f, y + 0.5f}, s));
                setwhite(img, x, g * GLYPH_H + y, coverage(d, WEIGHT, SOFT));
            }
    }
    return img;
}

RgbaImage drawsemisight() {
    // Fine cross hairs over the whole lens, heavy posts from the rim on three sides,
    // and range dots every 24 pixels along the inner cross.
    return drawsight(280.0f, [](Point p, float r) {
        float dx = std::fabs(p.x - SIGHT_W / 2.0f), dy = std::fabs(p.y - SIGHT_H / 2.0f);
        float fine = coverage(std::min(dx, dy), 0.6f, 1.0f);
        bool below = p.y > SIGHT_H / 2.0f;
        float post = 0.0f;
        if (r > 130.0f) post = std::max(coverage(dy, 4.0f, 1.5f), below ? coverage(dx, 4.0f, 1.5f) : 0.0f);
        float dots = 0.0f;
        for (int k = 1; k <= 4; k++) {
            float step = 24.0f * static_cast<float>(k);
            float along = std::min({std::hypot(dx - step, dy), std::hypot(dx, dy - step)});
            dots = std::max(dots, coverage(along, 2.4f, 1.2f));
        }
        return std::max({fine, post, dots});
    });
}

RgbaImage drawsmgsight() {
    // A ring with a centre dot and four short ticks, plus a thin hood line inside the rim.
    return drawsight(250.0f, [](Point p, float r) {
        float dx = std::fabs(p.x - SIGHT_W / 2.0f), dy = std::fabs(p.y - SIGHT_H / 2.0f);
        float ring = coverage(std::fabs(r - 56.0f), 1.0f, 1.0f);
        float dot = coverage(r, 2.6f, 1.2f);
        float ticks = 0.0f;
        if (r > 62.0f && r < 92.0f) ticks = coverage(std::min(dx, dy), 1.1f, 1.0f);
        float hood = coverage(std::fabs(r - 236.0f), 0.8f, 1.0f) * 0.7f;
        return std::max({ring, dot, ticks, hood});
    });
}

RgbaImage drawtarget() {
    // Four arms two pixels wide with a gap around the centre, fading towards their tips.
    RgbaImage img(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            float cx = x + 0.5f - 8.0f, cy = y + 0.5f - 8.0f;
            float along = std::max(std::fabs(cx), std::fabs(cy));
            float across = std::min(std::fabs(cx), std::fabs(cy));
            float a = 0.0f;
            if (across < 1.0f && along > 2.0f && along < 7.5f) a = along > 6.0f ? 0.55f : 0.95f;
            setwhite(img, x, y, a);
        }
    return img;
}

RgbaImage drawicon() {
    RgbaImage img(7, 7);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 7; x++) setwhite(img, x, y, coverage(std::hypot(x + 0.5f - 3.5f, y + 0.5f - 3.5f), 3.0f, 1.0f));
    return img;
}
