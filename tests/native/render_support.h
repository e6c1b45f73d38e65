// Helpers for the rendering tests: a drawing pass recorded into a memory
// metafile, and the metafile read back as calls with the pen, brush and
// text colour in force at each of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drawing_fixture.h"
#include "render/render.h"

namespace qztest {

struct MetaCall {
    uint16_t function;
    std::vector<int> args;  // in call order (the record stores them reversed)
    std::vector<POINT> points;  // Polyline and Polygon
    std::string text;           // TextOut
    // State in force when the call was recorded.
    COLORREF penColour = 0;
    int penStyle = -1;  // -1: the DC's own pen
    int brushStyle = -1;  // -1: the DC's own brush
    COLORREF brushColour = 0;
    COLORREF textColour = 0;
};

inline std::vector<uint8_t> MetafileBytes(HMETAFILE mf) {
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data());
    return bytes;
}

// Every record after the header, with the state of the object table
// replayed: creations take the lowest free slot, deletions free it.
inline std::vector<MetaCall> ReadCalls(const std::vector<uint8_t> &bytes) {
    struct Obj {
        uint16_t kind;
        int style;
        COLORREF colour;
    };
    auto word = [&](size_t w) { return uint16_t(bytes[2 * w] | bytes[2 * w + 1] << 8); };
    std::vector<MetaCall> calls;
    std::vector<Obj> slots;
    MetaCall state{};
    size_t total = bytes.size() / 2;
    for (size_t at = 9; at + 3 <= total;) {
        uint32_t size = word(at) | uint32_t(word(at + 1)) << 16;
        if (size < 3 || at + size > total) break;
        MetaCall c = state;
        c.function = word(at + 2);
        std::vector<int> p;
        for (size_t i = at + 3; i < at + size; ++i) p.push_back(int16_t(word(i)));
        at += size;
        if (c.function == META_EOF) break;
        auto colour = [&](size_t i) { return COLORREF(uint16_t(p[i]) | uint32_t(uint16_t(p[i + 1])) << 16); };
        switch (c.function) {
            case META_CREATEPENINDIRECT:
            case META_CREATEBRUSHINDIRECT:
            case META_CREATEFONTINDIRECT:
            case META_CREATEPALETTE: {
                c.args.assign(p.rbegin(), p.rend());
                Obj o{c.function, p.empty() ? 0 : p[0], 0};
                if (c.function == META_CREATEPENINDIRECT) o.colour = colour(3);
                if (c.function == META_CREATEBRUSHINDIRECT) o.colour = colour(1);
                size_t s = 0;
                while (s < slots.size() && slots[s].kind) ++s;
                if (s == slots.size()) slots.push_back({});
                slots[s] = o;
                break;
            }
            case META_DELETEOBJECT: slots.at(size_t(p[0])) = Obj{0, 0, 0}; break;
            case META_SELECTOBJECT: {
                const Obj &o = slots.at(size_t(p[0]));
                if (o.kind == META_CREATEPENINDIRECT) {
                    state.penStyle = o.style;
                    state.penColour = o.colour;
                } else if (o.kind == META_CREATEBRUSHINDIRECT) {
                    state.brushStyle = o.style;
                    state.brushColour = o.colour;
                }
                break;
            }
            case META_SETTEXTCOLOR:
                state.textColour = c.textColour = colour(0);
                break;
            case META_POLYGON:
            case META_POLYLINE:
                for (int i = 0; i < p[0]; ++i) c.points.push_back(POINT{p[size_t(1 + 2 * i)], p[size_t(2 + 2 * i)]});
                break;
            case META_TEXTOUT: {  // count, text, y, x
                const int n = p[0];
                for (int i = 0; i < n; ++i) c.text += char(uint16_t(p[1 + size_t(i) / 2]) >> (8 * (i % 2)));
                const size_t xy = 1 + (size_t(n) + 1) / 2;
                c.args = {p[xy + 1], p[xy]};
                break;
            }
            case META_EXTTEXTOUT: {  // y, x, count, options, [rectangle], text
                c.function = META_TEXTOUT;  // the same call to the tests
                const int n = p[2];
                const size_t from = (p[3] & (ETO_OPAQUE | ETO_CLIPPED)) ? 8 : 4;
                for (int i = 0; i < n; ++i) c.text += char(uint16_t(p[from + size_t(i) / 2]) >> (8 * (i % 2)));
                c.args = {p[1], p[0]};
                break;
            }
            default: c.args.assign(p.rbegin(), p.rend()); break;
        }
        calls.push_back(c);
    }
    return calls;
}

inline std::vector<MetaCall> OnlyCalls(const std::vector<MetaCall> &calls,
                                       std::initializer_list<uint16_t> functions) {
    std::vector<MetaCall> out;
    for (const auto &c : calls)
        for (uint16_t f : functions)
            if (c.function == f) out.push_back(c);
    return out;
}

inline size_t CountCalls(const std::vector<MetaCall> &calls, uint16_t function) {
    return OnlyCalls(calls, {function}).size();
}

// Draws a parsed drawing with the given device transform (identity unless
// given) into a metafile and returns its calls.
inline std::vector<MetaCall> RecordPass(ParsedDrawing &p, const qz::PlaneTransform *device = nullptr,
                                        const qz::DrawLimits &limits = {}) {
    qz::PlaneTransform identity{0, 1, 0, 0, 1, 0, 0};
    HDC dc = CreateMetaFileA(nullptr);
    qz::DrawEntities(p.job, dc, *p.drawing, device ? *device : identity, limits);
    HMETAFILE mf = CloseMetaFile(dc);
    auto calls = ReadCalls(MetafileBytes(mf));
    DeleteMetaFile(mf);
    return calls;
}

// The calls that put something on the page.
inline std::vector<MetaCall> Figures(const std::vector<MetaCall> &calls) {
    return OnlyCalls(calls, {META_LINETO, META_POLYLINE, META_POLYGON, META_ELLIPSE, META_ARC,
                             META_SETPIXEL, META_TEXTOUT});
}

}  // namespace qztest
