// The modern set's entity names and their readers. A row with no reader is
// an entity the picture leaves out: its groups are passed over.
#include "drawing/modern_entities.h"

#include <cstring>
#include <iterator>

#include "drawing/hatch_entity.h"
#include "drawing/spline_entity.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

struct ModernEntity {
    const char *name;
    EntityReader reader;
};

// The order fixes the names' ids; rows may be added anywhere.
constexpr ModernEntity kModernEntities[] = {
    {"LWPOLYLINE", nullptr},
    {"ELLIPSE", nullptr},
    {"SPLINE", ReadSpline},
    {"HATCH", ReadHatch},
    {"DIMENSION", nullptr},
    {"LEADER", nullptr},
    {"XLINE", nullptr},
    {"RAY", nullptr},
    {"WIPEOUT", nullptr},
    {"IMAGE", nullptr},
    {"OLEFRAME", nullptr},
    {"OLE2FRAME", nullptr},
    {"MTEXT", nullptr},
    {"ATTRIB", nullptr},
    {"ATTDEF", nullptr},
    {"3DSOLID", nullptr},
    {"REGION", nullptr},
    {"BODY", nullptr},
    {"VIEWPORT", nullptr},
    {"ACAD_PROXY_ENTITY", nullptr},
};
constexpr int32_t kModernEntityCount = static_cast<int32_t>(std::size(kModernEntities));

}  // namespace

bool InternModernNames(DxfDrawing &d) {
    DxfGroup group;
    for (int32_t i = 0; i < kModernEntityCount; ++i) {
        const char *name = kModernEntities[i].name;
        group.kind = kKindName;  // the entry's token: a plain name, as group 0 reads it
        if (!InternName(&d.reader.names, name, static_cast<int32_t>(std::strlen(name)), group))
            return false;
        if (i == 0) d.firstModernName = group.value.nameId;
        // The names are new to a fresh table, so their ids run on by one.
        if (group.value.nameId != d.firstModernName + i) return false;
    }
    return true;
}

EntityReader ModernReaderFor(const DxfDrawing &d, int32_t nameId) {
    if (d.firstModernName < 0) return nullptr;
    const int32_t index = nameId - d.firstModernName;
    if (index < 0 || index >= kModernEntityCount) return nullptr;
    return kModernEntities[index].reader;
}

}  // namespace qz
