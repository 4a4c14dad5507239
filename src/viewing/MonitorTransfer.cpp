/*
 * Tracks one picture transfer. start() checks the announced size and arms the buffer, and onData()
 * appends at most one block per call and says whether to ask for the next. onStall() asks again
 * once for a block left partial, and takePicture() hands over the finished bytes. Each start and
 * each cancel first clears the earlier state.
 */
#include "MonitorTransfer.h"

#include <algorithm>

namespace viewing {

MonitorTransfer::Start MonitorTransfer::start(const QByteArray& argument) {
    cancel();
    const QByteArray t = argument.trimmed();
    // A limit of ten digits keeps toLongLong inside qint64, and any sign, inner space or other
    // byte refuses the size.
    bool digits = !t.isEmpty() && t.size() <= 10;
    for (char c : t)
        digits = digits && c >= '0' && c <= '9';
    const qint64 size = digits ? t.toLongLong() : -1;
    if (size <= 0 || size > kMaxPictureBytes) {
        refusal = t.left(40);
        return Start::Refused;
    }
    refusal.clear();
    reads_ = 0;
    partialUnasked_ = false;
    MonitorBytesLeft = std::int32_t(size);
    // The reservation is capped at 1 MiB, so an announced size alone never allocates more; the
    // vector grows past that only as bytes actually arrive.
    MonitorImage.reserve(std::size_t(std::min<qint64>(size, 1 << 20)));
    MonitorReceiving = true;
    return Start::Started;
}

MonitorTransfer::Step
MonitorTransfer::onData(const std::function<std::int64_t(char* buffer, std::int64_t max)>& read) {
    if (!MonitorReceiving) return Step::Nothing;
    char block[kBlockBytes];
    const std::int64_t want = std::min<std::int64_t>(MonitorBytesLeft, kBlockBytes);
    // Clamping to want keeps the buffer within the announced size even if read reports more than
    // it was asked for.
    const std::int64_t got = std::min(read(block, want), want);
    if (got <= 0) return Step::Nothing;
    ++reads_;
    MonitorImage.insert(MonitorImage.end(), block, block + got);
    const std::size_t before = MonitorImage.size() - std::size_t(got);
    MonitorBytesLeft -= std::int32_t(got);
    if (MonitorBytesLeft > 0) {
        // The agent's blocks start every kBlockBytes: ask again only once a
        // block boundary has been passed.
        const bool blockDone = MonitorImage.size() / kBlockBytes > before / kBlockBytes;
        partialUnasked_ = !blockDone;
        return blockDone ? Step::AskNext : Step::Partial;
    }
    partialUnasked_ = false;
    MonitorReceiving = false;
    MonitorImageReady = true;
    return Step::Complete;
}

MonitorTransfer::Step MonitorTransfer::onStall() {
    if (!MonitorReceiving || !partialUnasked_) return Step::Nothing;
    partialUnasked_ = false;
    return Step::AskNext;
}

void MonitorTransfer::cancel() {
    partialUnasked_ = false;
    MonitorReceiving = false;
    MonitorImageReady = false;
    MonitorBytesLeft = 0;
    MonitorImage.clear();
    MonitorImage.shrink_to_fit();
}

std::vector<std::uint8_t> MonitorTransfer::takePicture() {
    std::vector<std::uint8_t> out;
    if (!MonitorImageReady) return out;
    out.swap(MonitorImage);
    MonitorImageReady = false;
    return out;
}

} // namespace viewing
