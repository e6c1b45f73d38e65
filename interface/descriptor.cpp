// Source descriptor: not yet built. Until the drawing model lands, no
// descriptor can be made and every conversion answers -1.
#include "interface/stages.h"

namespace qz {

HGLOBAL CreateDescriptor(TDXF &, const char *) { return nullptr; }
int ParseDescriptor(TDXF &, HGLOBAL) { return 3; }
int ReleaseDescriptor(TDXF &, HGLOBAL) { return 1; }

}  // namespace qz
