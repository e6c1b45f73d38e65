// The calling thread's last error number: the error in the low 8 bits and
// the DXF line above them. Written only on failure, never cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/messages.h"
#include "platform/win32.h"

namespace qz {

// Allocate and free the thread-local slot; at library load and unload.
bool AttachLastErrorSlot();
void DetachLastErrorSlot();

void RecordLastError(uint32_t number);
uint32_t ReadLastError();

// "DXF: <line>: <text>" or "DXF: <text>", the text looked up in the host's
// string table by the error number, or the library's own text when the host
// keeps none under that number. Writes at most size bytes, always
// terminated; returns the length written.
int FormatLastErrorInto(char *buffer, int size);
// The library's own form, into a buffer the caller sized (at least 128);
// always 1.
int FormatLastError(char *buffer);

// Shows the library's message for an id when showErrors is 1.
void ShowErrorMessage(MessageId id, int16_t showErrors);
// Shows the message (when asked to) and answers its id as the status.
int Refuse(MessageId id, int16_t showErrors);

}  // namespace qz
