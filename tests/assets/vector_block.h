// Writes vector sprite data blocks for tests: shapes of triangles with solid, gradient or bitmap
// fills, bitmap items, frames of display entries and run-length masks. Coordinates in twentieths of
// a pixel, as in the block.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vecblock {

struct Writer {
    std::vector<uint8_t> bytes;
    void W(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    void F(float f) {
        uint32_t w;
        memcpy(&w, &f, 4);
        W(w);
    }
    void Raw(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        while (bytes.size() % 4) bytes.push_back(0);
    }
};

// Colour word bytes red, green, blue, alpha.
inline uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

struct Fill {
    std::vector<uint32_t> words;  // kind and its data, as written
};
inline Fill Solid(uint32_t rgba) { return {{1, rgba}}; }
inline uint32_t FloatWord(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}
// Kind 0 linear, 1 radial; (a, c, tx, b, d, ty) maps shape points to gradient space; stops of
// (ratio, colour).
inline Fill Gradient(uint32_t kind, const float m[6], const std::vector<std::pair<uint32_t, uint32_t>>& stops) {
    Fill f{{2, kind}};
    for (int i = 0; i < 6; ++i) f.words.push_back(FloatWord(m[i]));
    f.words.insert(f.words.end(), {0, 0, 0, static_cast<uint32_t>(stops.size())});
    for (auto [ratio, colour] : stops) f.words.insert(f.words.end(), {ratio, colour});
    return f;
}
inline Fill Bitmap(uint32_t kind, uint32_t id, const float m[6]) {
    Fill f{{3, kind, id}};
    for (int i = 0; i < 6; ++i) f.words.push_back(FloatWord(m[i]));
    f.words.insert(f.words.end(), {0, 0, 0});
    return f;
}

struct Subshape {
    int32_t fill = 0, line = -1;
    std::vector<float> points;         // x, y pairs
    std::vector<uint32_t> edges;       // index pairs, not used in drawing
    std::vector<uint32_t> triangles;   // index triples
    std::vector<float> strokePoints;
    std::vector<uint32_t> strokeTriangles;
    std::vector<uint32_t> fringes;  // fill fringe pairs (version 5 on)
    std::vector<float> vectors;     // one fill fringe vector per point
};

struct Shape {
    uint32_t id = 1;
    std::vector<Fill> fills;
    std::vector<uint32_t> lines;
    std::vector<Subshape> subshapes;
};

struct BitmapItem {
    uint32_t id = 1, format = 6;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> alpha;  // the compressed alpha plane of format 2
};

struct Entry {
    uint32_t item = 0;
    int32_t depth = 1, clipDepth = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t offset[4] = {};
    uint32_t drawn = 1;
};

struct Block {
    uint32_t version = 6;
    std::vector<Shape> shapes;        // written first, in order
    std::vector<BitmapItem> bitmaps;  // written before the shapes (fills refer back to them)
    std::vector<std::vector<Entry>> frames;
    float box[4] = {0, 200, 0, 200};  // left, right, top, bottom
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;  // run bytes

    std::vector<uint8_t> Write() const {
        Writer w;
        w.W(0x80000000u);
        w.W(version);
        w.W(static_cast<uint32_t>(bitmaps.size() + shapes.size()));
        for (const BitmapItem& b : bitmaps) {
            w.W(2);
            w.W(b.id);
            w.W(b.format);
            w.W(static_cast<uint32_t>(b.width));
            w.W(static_cast<uint32_t>(b.height));
            w.W(static_cast<uint32_t>(b.data.size()));
            w.W(static_cast<uint32_t>(b.alpha.size()));
            w.W(0);
            std::vector<uint8_t> joined = b.data;
            joined.insert(joined.end(), b.alpha.begin(), b.alpha.end());
            w.Raw(joined);
        }
        for (const Shape& s : shapes) {
            w.W(1);
            w.W(s.id);
            for (int i = 0; i < 4; ++i) w.W(0);
            w.W(1);  // one style group
            w.W(static_cast<uint32_t>(s.fills.size()));
            w.W(static_cast<uint32_t>(s.lines.size()));
            w.W(static_cast<uint32_t>(s.subshapes.size()));
            for (const Fill& f : s.fills)
                for (uint32_t x : f.words) w.W(x);
            for (uint32_t c : s.lines) w.W(c);
            for (const Subshape& sub : s.subshapes) {
                w.W(0);
                w.W(static_cast<uint32_t>(sub.fill));
                w.W(static_cast<uint32_t>(sub.line));
                w.W(static_cast<uint32_t>(sub.points.size() / 2));
                w.W(static_cast<uint32_t>(sub.edges.size() / 2));
                w.W(static_cast<uint32_t>(sub.triangles.size() / 3));
                w.W(static_cast<uint32_t>(sub.strokePoints.size() / 2));
                w.W(static_cast<uint32_t>(sub.strokeTriangles.size() / 3));
                // Fill fringe counts, no stroke fringes, then the header's unused last word.
                if (version >= 5) {
                    w.W(static_cast<uint32_t>(sub.fringes.size() / 2));
                    w.W(static_cast<uint32_t>(sub.vectors.size() / 2));
                }
                const uint32_t extra = (version >= 6 ? 2 : 0) + 1;
                for (uint32_t i = 0; i < extra; ++i) w.W(0);
                for (float p : sub.points) w.F(p);
                for (uint32_t e : sub.edges) w.W(e);
                for (uint32_t t : sub.triangles) w.W(t);
                for (float p : sub.strokePoints) w.F(p);
                for (uint32_t t : sub.strokeTriangles) w.W(t);
                if (version >= 5) {
                    for (uint32_t f : sub.fringes) w.W(f);
                    for (float v : sub.vectors) w.F(v);
                }
            }
        }
        w.W(0);
        w.W(static_cast<uint32_t>(frames.size()));
        for (float b : box) w.F(b);
        w.W(static_cast<uint32_t>(masks.size()));
        w.W(static_cast<uint32_t>(maskWidth));
        w.W(static_cast<uint32_t>(maskHeight));
        for (const std::vector<Entry>& frame : frames) {
            w.W(static_cast<uint32_t>(frame.size()));
            for (float b : box) w.F(b);
            for (const Entry& e : frame) {
                w.W(e.drawn);
                w.W(e.item);
                w.W(static_cast<uint32_t>(e.depth));
                w.W(static_cast<uint32_t>(e.clipDepth));
                for (int32_t m : e.multiply) w.W(static_cast<uint32_t>(m));
                for (int32_t o : e.offset) w.W(static_cast<uint32_t>(o));
                for (int i = 0; i < 4; ++i) w.F(0);
                for (float m : e.matrix) w.F(m);
                for (int i = 0; i < 3; ++i) w.W(0);
            }
        }
        for (const std::vector<uint8_t>& m : masks) {
            w.W(static_cast<uint32_t>(m.size()));
            w.Raw(m);
        }
        return w.bytes;
    }
};

// An axis-aligned rectangle (twips) as two triangles, appended to a subshape.
inline void AddRect(Subshape& s, float x1, float y1, float x2, float y2) {
    const auto base = static_cast<uint32_t>(s.points.size() / 2);
    s.points.insert(s.points.end(), {x1, y1, x2, y1, x2, y2, x1, y2});
    s.triangles.insert(s.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// One shape that only strokes a 10 x 10 pixel square (the square's triangles, drawn in the line colour), with
// the edge pairs given.
inline Shape StrokedSquare(uint32_t rgba, const std::vector<uint32_t>& edges = {}) {
    Shape outline;
    outline.lines = {rgba};
    Subshape square;
    AddRect(square, 0, 0, 200, 200);
    Subshape edge;
    edge.fill = -1;
    edge.line = 0;
    edge.edges = edges;
    edge.strokePoints = square.points;
    edge.strokeTriangles = square.triangles;
    outline.subshapes = {edge};
    return outline;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace vecblock
