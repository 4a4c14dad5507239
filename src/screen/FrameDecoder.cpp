#include "FrameDecoder.h"

#include "FrameHeader.h"

#include <QPainter>

#include <algorithm>

namespace screen {
namespace {

// Bytes a BMP may carry after its pixel array (some writers pad the file).
constexpr std::size_t kTrailingSlack = 64 * 1024;

} // namespace

FrameDecoder::FrameDecoder(BmpLimits limits) : limits_(limits) {
    limits_.maxWidth = std::clamp(limits_.maxWidth, 1, 16384);
    limits_.maxHeight = std::clamp(limits_.maxHeight, 1, 16384);
    maxPicture_ =
        std::min(kMaxPictureBytes, std::size_t(limits_.maxWidth) * std::size_t(limits_.maxHeight) * 4 + 2048);
    // Level-1 deflate of incompressible data grows by well under 1/8.
    maxStreamBytes_ = maxPicture_ + maxPicture_ / 8 + 4096;
}

void FrameDecoder::begin() {
    // Each viewer starts empty: bytes left from an earlier session would
    // corrupt its first frame.
    FrameStream.emplace();
}

void FrameDecoder::release() {
    FrameStream.reset();
    inflated_ = {};
}

void FrameDecoder::onHeader(const QByteArray& text) {
    const auto header = parseFrameHeader(text);
    if (!header) return;
    FrameX = header->x;
    FrameY = header->y;
    StudentFrameLength = header->size;
}

void FrameDecoder::onData(const char* data, qint64 size) {
    if (!FrameStream || !data || size <= 0) return;
    const std::size_t n = std::size_t(std::min(size, kDataReadSize));
    if (FrameStream->size() + n > maxStreamBytes_) {
        FrameStream->clear();
        FrameStream->shrink_to_fit();
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    FrameStream->insert(FrameStream->end(), bytes, bytes + n);
}

QImage FrameDecoder::decodePicture(const std::uint8_t* data, std::size_t size, DrawResult& result) {
    // Peek at the BMP headers first, so the inflate is bounded by the size
    // the picture really has rather than by the hard cap.
    std::uint8_t head[kBmpHeadBytes];
    const std::size_t got = FrameCompressor::inflatePrefix(data, size, head, sizeof head);
    const auto extent = bmpExtent(head, got, limits_);
    if (!extent) {
        result = got < 14 + 40 ? DrawResult::Corrupt : DrawResult::BadPicture;
        return {};
    }
    const std::size_t limit = std::min(maxPicture_, *extent + kTrailingSlack);
    if (inflater_.inflate(data, size, limit, inflated_) != FrameCompressor::InflateStatus::Ok) {
        result = DrawResult::Corrupt;
        return {};
    }
    QImage picture = readBmp(inflated_.data(), inflated_.size(), limits_);
    inflated_.clear();
    result = picture.isNull() ? DrawResult::BadPicture : DrawResult::Drawn;
    return picture;
}

FrameDecoder::DrawResult FrameDecoder::ok_drawpingmu(QImage& screen) {
    if (!FrameStream) return DrawResult::NoFrame;
    std::vector<std::uint8_t> stream;
    stream.swap(*FrameStream);
    if (StudentFrameLength < 0 || stream.size() != std::size_t(StudentFrameLength))
        return DrawResult::LengthMismatch;
    DrawResult result = DrawResult::Drawn;
    const QImage picture = decodePicture(stream.data(), stream.size(), result);
    if (result != DrawResult::Drawn) return result;
    QPainter painter(&screen);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(FrameX, FrameY), picture);
    return DrawResult::Drawn;
}

} // namespace screen
