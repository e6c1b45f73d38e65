/*
 * Frees the job's locked raster description, if any, when the job ends.
 */
#include "core/job.h"

#include "core/global_block.h"

namespace qz {

TDXF::~TDXF() {
    FreeLockedRecord(drawingInfo);
}

}  // namespace qz
