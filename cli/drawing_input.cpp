/*
 * Hands a drawing to the library either by file name or as bytes already in memory, such as
 * standard input read earlier by ReadStandardInput. Given bytes, the constructor copies them into
 * a global block and locks it. Convert and ToPicture then pass that locked pointer and the block's
 * size in place of the name.
 */
#include "cli/drawing_input.h"

#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace qzcli {

DrawingInput::DrawingInput(std::string name, const std::vector<uint8_t> *bytes)
    : name_(std::move(name)), bytes_(bytes) {
    if (!bytes_) return;
    block_ = std::make_unique<GlobalBytes>(*bytes_);
    // If the block could not be allocated, data_ is left as initialised.
    if (*block_) data_ = block_->Locked();
}

namespace {

// Adapts the library's C callback: progress is the address of a ProgressCallback, which is called
// with percent and whose answer is returned.
int __cdecl HandOn(int percent, void *progress) {
    return (*static_cast<const ProgressCallback *>(progress))(percent);
}

}  // namespace

int DrawingInput::Convert(QzdxfConvertRequest &request, ProgressCallback progress) const {
    request.progress = progress ? HandOn : nullptr;
    // The pointer is to this call's own parameter, so it is valid only while ConvertDxf runs.
    request.userData = &progress;
    if (bytes_) return ConvertDxf(nullptr, data_, block_->size(), &request);
    return ConvertDxf(name_.c_str(), nullptr, 0, &request);
}

#ifdef QZDXF_HAVE_CAIRO
int DrawingInput::ToPicture(const QzdxfPictureRequest &request, const char *outPath,
                            ProgressCallback progress) const {
    if (bytes_) return WriteDxfPicture(nullptr, data_, block_->size(), &request, outPath, progress);
    return WriteDxfPicture(name_.c_str(), nullptr, 0, &request, outPath, progress);
}
#endif

bool ReadStandardInput(std::vector<uint8_t> &bytes) {
#ifdef _WIN32
    // Binary mode keeps Windows from altering line-ending bytes in the drawing.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        // Reading stops with false once the total would pass 0x7FFFFFFF bytes.
        if (bytes.size() + got > 0x7FFFFFFF) return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return !std::ferror(stdin);
}

}  // namespace qzcli
