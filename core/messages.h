/* The library's own message texts, by string id (the negative message
 * ids as unsigned 16-bit values). Shared by the Windows string table and
 * the native one, so both say the same. Plain C: the resource compiler
 * reads it too. */
#ifndef QZDXF_MESSAGES_H
#define QZDXF_MESSAGES_H

#define QZ_MSG_NO_DIB_MEMORY 65450    /* -86 */
#define QZ_MSG_NO_TABLE_MEMORY 65445  /* -91 */
#define QZ_MSG_GETDIBITS_FAILED 65436 /* -100 */
#define QZ_MSG_REDUCE_FAILED 65434    /* -102 */
#define QZ_MSG_NOT_24_BITS 65433      /* -103 */

#define QZ_TEXT_NO_DIB_MEMORY "There is not enough memory for the picture."
#define QZ_TEXT_NO_TABLE_MEMORY "There is not enough memory for the colour reduction."
#define QZ_TEXT_GETDIBITS_FAILED "The drawing's bitmap could not be copied into the picture."
#define QZ_TEXT_REDUCE_FAILED "The colours of the picture could not be reduced."
#define QZ_TEXT_NOT_24_BITS "Only pictures with 24 bits per pixel can have their colours reduced."

#define QZ_LIBRARY_MODULE "QZDXF32.DLL"

#ifdef __cplusplus
#include <cstdint>

namespace qz {
inline constexpr const char *kLibraryModuleName = QZ_LIBRARY_MODULE;

// The messages a DIB export can show, by their negative id; an export that
// gives up answers the id as its status.
enum class MessageId : int16_t {
    kNoDibMemory = -86,
    kNoTableMemory = -91,
    kGetDibitsFailed = -100,
    kReduceFailed = -102,
    kNot24Bits = -103,
};
}  // namespace qz
#endif

#endif
