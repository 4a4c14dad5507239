// BMP files as a student machine may send them (after inflate).
#include "screen/BmpReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const screen::BmpLimits limits{2048, 2048};
    const QImage image = screen::readBmp(data, size, limits);
    if (!image.isNull()) {
        const auto extent = screen::bmpExtent(data, size, limits);
        if (!extent || *extent > size) std::abort();
        if (image.width() > limits.maxWidth || image.height() > limits.maxHeight) std::abort();
    }
    return 0;
}
