/*
 * Frees the job's locked memory-source and drawing-info records on destruction.
 */
#include "interface/job.h"

#include "dxfinput/source.h"
#include "interface/global_block.h"

namespace qz {

TDXF::~TDXF() {
    FreeLockedRecord(memorySource);
    FreeLockedRecord(drawingInfo);
}

}  // namespace qz
