// Frame header texts as a student machine may send them.
#include "screen/FrameDecoder.h"
#include "screen/FrameHeader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto header = screen::parseFrameHeader(text);
    if (header && header->size != 0) {
        // A fully converted header survives formatting and parsing again.
        const auto again =
            screen::parseFrameHeader(screen::formatFrameHeader(header->size, header->x, header->y));
        if (!again || !(*again == *header)) std::abort();
    }
    screen::FrameDecoder decoder;
    decoder.begin();
    decoder.onHeader(text);
    if (decoder.streamSize() != 0) std::abort(); // a header never allocates the frame
    return 0;
}
