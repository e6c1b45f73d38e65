// Drawings generated in memory for the benchmarks: groups written as an
// R12 writer puts them, and the bytes in a locked global block, as a host
// hands a drawing over.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qzdxf.h"

namespace bench {

inline void Group(std::string &out, int code, const char *value) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d\n", code);
    out += line;
    out += value;
    out += '\n';
}

inline void Real(std::string &out, int code, double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", value);
    Group(out, code, text);
}

// The drawing in a locked global block, as a host hands it over.
class Block {
public:
    explicit Block(const std::string &bytes) : size_(DWORD(bytes.size())) {
        block_ = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        data_ = GlobalLock(block_);
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~Block() {
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    const void *data() const { return data_; }
    DWORD size() const { return size_; }

private:
    HGLOBAL block_;
    void *data_;
    DWORD size_;
};

// Converts the drawing through ConvertDxf once an iteration, counting its
// `count` entities a second.
inline void ConvertRepeatedly(benchmark::State &state, const Block &drawing, int count, int entities, int output) {
    for (auto _ : state) {
        QzdxfConvertRequest r{};
        r.size = sizeof r;
        r.output = output;
        r.entities = entities;
        if (ConvertDxf(nullptr, drawing.data(), drawing.size(), &r) != 1) {
            state.SkipWithError("conversion failed");
            return;
        }
        if (r.metafile) DeleteMetaFile(r.metafile);
        if (r.bitmap) DeleteObject(r.bitmap);
        if (r.palette) DeleteObject(r.palette);
    }
    state.counters["entities/s"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace bench
