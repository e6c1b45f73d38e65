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
    {"LWPOLYLINE", ReadLwPolyline},
    {"ELLIPSE", ReadEllipse},
    {"SPLINE", ReadSpline},
    {"HATCH", ReadHatch},
    {"DIMENSION", ReadDimension},
    {"LEADER", ReadLeader},
    {"XLINE", ReadRay},
    {"RAY", ReadRay},
    {"WIPEOUT", ReadImageFrame},
    {"IMAGE", ReadImageFrame},
    {"OLEFRAME", SkipCounted},
    {"OLE2FRAME", ReadOleFrame},
    {"MTEXT", ReadMText},
    {"ATTRIB", ReadAttribute},
    {"ATTDEF", ReadAttributeDefinition},
    {"3DSOLID", SkipCounted},
    {"REGION", SkipCounted},
    {"BODY", SkipCounted},
    {"VIEWPORT", SkipCounted},
    {"ACAD_PROXY_ENTITY", SkipCounted},
};
constexpr int32_t kModernEntityCount = static_cast<int32_t>(std::size(kModernEntities));

}  // namespace

bool InternModernNames(DxfDrawing &d) {
    DxfGroup group;
    for (int32_t i = 0; i < kModernEntityCount; ++i) {
        const char *name = kModernEntities[i].name;
        // A name keeps the kind it is first entered with: the group 0 that
        // names the entity must find it as a name.
        group.kind = kKindName;
        if (!InternName(&d.reader.names, name, static_cast<int32_t>(std::strlen(name)), group))
            return false;
        if (i == 0) d.firstModernName = group.value.nameId;
        // The names are new to a fresh table, so their ids run on by one.
        if (group.value.nameId != d.firstModernName + i) return false;
    }
    return true;
}

namespace {

int32_t RowOf(const char *name) {
    for (int32_t i = 0; i < kModernEntityCount; ++i)
        if (std::strcmp(kModernEntities[i].name, name) == 0) return i;
    return -1;
}

}  // namespace

int32_t RayRow() {
    static const int32_t row = RowOf("RAY");
    return row;
}

int32_t WipeoutRow() {
    static const int32_t row = RowOf("WIPEOUT");
    return row;
}

EntityReader ModernReaderFor(const DxfDrawing &d, int32_t nameId) {
    if (d.firstModernName < 0) return nullptr;
    const int64_t index = int64_t(nameId) - d.firstModernName;
    if (index < 0 || index >= kModernEntityCount) return nullptr;
    return kModernEntities[index].reader;
}

}  // namespace qz
