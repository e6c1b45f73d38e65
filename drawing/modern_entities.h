// The entities only the modern set reads. Their names are entered into the
// drawing's name table when it is opened, one after another, so that the
// entity-list reader finds a name's reader by subtracting one id from
// another: no string is compared while a drawing is read.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"

namespace qz {

using EntityReader = int (*)(DxfDrawing &);

// Enters the names; false when the table cannot grow.
bool InternModernNames(DxfDrawing &d);

// The reader of a modern entity's group 0 name id; null for a name that is
// not one, or one the model does not keep (its groups are then skipped).
EntityReader ModernReaderFor(const DxfDrawing &d, int32_t nameId);

// Rows of names whose one reader serves two entities, which it tells apart
// by the name id less firstModernName.
int32_t RayRow();
int32_t WipeoutRow();

}  // namespace qz
