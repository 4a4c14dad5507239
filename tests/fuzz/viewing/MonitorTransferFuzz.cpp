// The monitored picture from a hostile student: a size reply (the input up
// to the first newline), then the rest arriving in pieces whose lengths the
// input chooses, then the decode of whatever completed.
#include "screen/FrameDecoder.h"
#include "viewing/MonitorTransfer.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = input.indexOf('\n');
    if (nl < 0) return 0;
    viewing::MonitorTransfer t;
    if (t.start(input.left(nl)) != viewing::MonitorTransfer::Start::Started) {
        if (t.MonitorReceiving) std::abort();
        return 0;
    }
    const std::int32_t announced = t.MonitorBytesLeft;
    // Never more than one request per block however the bytes arrive: the
    // first goes with the size reply, one more after each whole block but the
    // last (fewer when bytes came unasked).
    const int blocks = int((std::int64_t(announced) + viewing::MonitorTransfer::kBlockBytes - 1) /
                           viewing::MonitorTransfer::kBlockBytes);
    int asked = 1;
    qsizetype at = nl + 1;
    while (at < input.size() && t.MonitorReceiving) {
        // One byte picks the piece the kernel hands over.
        const qsizetype piece = qMin<qsizetype>(1 + std::uint8_t(input[at]) * 8, input.size() - at - 1);
        ++at;
        qsizetype taken = 0;
        const auto step = t.onData([&](char* buffer, std::int64_t max) {
            if (max > viewing::MonitorTransfer::kBlockBytes) std::abort();
            taken = qMin<qsizetype>(piece, qsizetype(max));
            std::memcpy(buffer, input.constData() + at, std::size_t(taken));
            return std::int64_t(taken);
        });
        at += taken;
        if (step == viewing::MonitorTransfer::Step::AskNext) ++asked;
        if (t.received() > std::size_t(announced) || asked > blocks) std::abort();
    }
    if (t.MonitorImageReady) {
        const std::vector<std::uint8_t> picture = t.takePicture();
        if (picture.size() != std::size_t(announced)) std::abort();
        screen::FrameDecoder decoder;
        screen::FrameDecoder::DrawResult result;
        decoder.decodePicture(picture.data(), picture.size(), result);
    }
    return 0;
}
