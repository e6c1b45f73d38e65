// One drawing the tool converts: a file by name, or standard input's bytes,
// which go to the library's stream forms. Which of the two is decided once,
// when the input is made; every conversion then uses the same form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/global_bytes.h"
#include "qzdxf.h"
#ifdef QZDXF_HAVE_CAIRO
#include "qzdxf/picture.h"
#endif

namespace qzcli {

class DrawingInput {
public:
    // `bytes` null: the file `name`; else those bytes (kept by the caller).
    DrawingInput(std::string name, const std::vector<uint8_t> *bytes);

    // False when the bytes could not be put in a block for the library.
    bool ready() const { return !bytes_ || (block_ && data_); }
    // The library's status: 1 with the result stored. Through ConvertDxf (qzdxf/convert.h): the request's results filled in.
    // The tool's progress callback is handed on through the request.
    int Convert(QzdxfConvertRequest &request, ProgressCallback progress) const;
#ifdef QZDXF_HAVE_CAIRO
    // A picture of any size written to outPath (qzdxf/picture.h).
    int ToPicture(const QzdxfPictureRequest &request, const char *outPath,
                  ProgressCallback progress) const;
#endif

private:
    std::string name_;
    const std::vector<uint8_t> *bytes_;
    std::unique_ptr<GlobalBytes> block_;  // standard input's bytes, locked
    const void *data_ = nullptr;
};

// Standard input's bytes, read to its end; false when it cannot be read or
// holds more than a block can.
bool ReadStandardInput(std::vector<uint8_t> &bytes);

}  // namespace qzcli
