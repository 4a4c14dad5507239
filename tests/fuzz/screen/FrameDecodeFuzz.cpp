// The whole receiving path: header, data datagrams, end of frame (inflate,
// BMP read, drawing). The first byte picks the datagram size.
#include "screen/FrameDecoder.h"
#include "screen/FrameHeader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = 1 + std::size_t(data[0]) * 20;
    ++data, --size;
    screen::FrameDecoder decoder(screen::BmpLimits{1024, 1024});
    decoder.begin();
    decoder.onHeader(screen::formatFrameHeader(std::int64_t(size), int(chunk % 7) - 3, int(chunk % 5) - 2));
    for (std::size_t at = 0; at < size; at += chunk)
        decoder.onData(reinterpret_cast<const char*>(data + at), qint64(std::min(chunk, size - at)));
    QImage screen(64, 48, QImage::Format_RGB32);
    screen.fill(0u);
    decoder.ok_drawpingmu(screen);
    if (decoder.streamSize() != 0) std::abort();
    return 0;
}
