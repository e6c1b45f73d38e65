// Builders of small text-form drawings and a parsed model over them, for
// the drawing-model tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "drawing/drawing.h"
#include "dxfinput/name_table.h"
#include "dxfinput/source.h"
#include "core/job.h"
#include "support.h"

namespace qztest {

using Groups = std::vector<std::pair<int, std::string>>;

// Group codes right-aligned in three columns, as writers put them.
inline std::string Dxf(const Groups &groups, const char *eol = "\n") {
    std::string out;
    char code[16];
    for (const auto &[c, value] : groups) {
        std::snprintf(code, sizeof code, "%3d", c);
        out += code;
        out += eol;
        out += value;
        out += eol;
    }
    return out;
}

inline Groups Concat(std::initializer_list<Groups> parts) {
    Groups all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Groups Section(const char *name, const Groups &body) {
    return Concat({{{0, "SECTION"}, {2, name}}, body, {{0, "ENDSEC"}}});
}

// A drawing of just an ENTITIES section and EOF.
inline std::string EntitiesDrawing(const Groups &entities) {
    return Dxf(Concat({Section("ENTITIES", entities), {{0, "EOF"}}}));
}

// Opens and parses bytes through the job's memory source; releases all.
// `aroundParse`, when given, is called with true just before the parse and
// with false just after it (to arm fault injection over the parse alone).
class ParsedDrawing {
public:
    explicit ParsedDrawing(const std::string &bytes, qz::EntitySet set = qz::EntitySet::kClassic,
                           const std::function<void(bool)> &aroundParse = {}) {
        block_ = MakeBlock(bytes, 1);
        if (qz::SetMemorySource(job, block_, static_cast<DWORD>(bytes.size())) != 1) return;
        if (qz::OpenSource(job, "", 0, &source_) != 1) return;
        drawing = qz::OpenDrawing(source_, set);
        if (!drawing) return;
        if (aroundParse) aroundParse(true);
        result = qz::ParseDrawing(job, *drawing);
        if (aroundParse) aroundParse(false);
    }
    ~ParsedDrawing() {
        qz::FreeDrawing(drawing);
        if (source_) qz::CloseSource(source_);
        if (block_) GlobalFree(block_);
    }
    ParsedDrawing(const ParsedDrawing &) = delete;
    ParsedDrawing &operator=(const ParsedDrawing &) = delete;

    int Raster(int32_t rect[4]) { return static_cast<int>(qz::ComputeRasterSize(*drawing, rect)); }
    // The entities of the current list, in order.
    std::vector<const qz::EntityNode *> Entities() const {
        std::vector<const qz::EntityNode *> nodes;
        for (auto *n = drawing->entities; n; n = n->next) nodes.push_back(n);
        return nodes;
    }
    int32_t NameId(const char *name) {
        qz::DxfGroup g{};
        g.kind = qz::kKindName;
        return qz::InternName(&drawing->reader.names, name,
                              static_cast<int32_t>(std::string(name).size()), g)
                   ? g.value.nameId
                   : -1;
    }

    qz::TDXF job;
    qz::DxfDrawing *drawing = nullptr;
    int result = -1;

private:
    HGLOBAL block_ = nullptr;
    qz::DxfSource *source_ = nullptr;
};

}  // namespace qztest
