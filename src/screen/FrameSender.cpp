#include "FrameSender.h"

#include "BmpWriter.h"
#include "FrameHeader.h"
#include "PixelRows.h"

#include <utility>

namespace screen {

FrameSender::FrameSender(ScreenGrabber& grabber, FrameTransport& transport)
    : PixelFormatCode(pixelFormatCodeForBits(grabber.screenBitsPerPixel())), grabber_(grabber),
      transport_(transport) {}

bool FrameSender::kvt_savescreen(bool full) {
    const int width = grabber_.screenWidth(), height = grabber_.screenHeight();
    const int bits = bitsForPixelFormatCode(PixelFormatCode);
    if (bits == 32 && (!DrawMouse || grabber_.pointerInPicture())) {
        ScreenView view;
        if (grabber_.grabView(view)) return saveFromView(view, full, width, height);
    }
    if (!GrabScreen(grabber_, 0, 0, width, height, bits, picture_)) {
        // The screen could not be read this time: try again after the delay
        // rather than leave the broadcast waiting for a frame forever.
        transport_.startFrameDelay();
        return false;
    }
    if (DrawMouse && !grabber_.pointerInPicture()) drawPointer(picture_, grabber_.cursor());

    ChangedRect rect{0, 0, width, height};
    if (full) {
        writeWork(picture_, 0, height);
    } else {
        const int differences = width > kBoxDetectMaxWidth ? FindChangedRows(picture_, ScreenBitmap, rect)
                                                           : FindChangedBox(picture_, ScreenBitmap, rect);
        if (differences == 0) {
            transport_.startFrameDelay();
            return false;
        }
        if (rect.left == 0 && rect.width == width) {
            writeWork(picture_, rect.top, rect.height);
        } else {
            writeWorkRect(picture_, rect);
        }
    }
    // The capture becomes the reference; the old reference's memory is
    // reused for the next capture.
    std::swap(ScreenBitmap, picture_);
    startFrame(rect);
    return true;
}

// 32-bit screens without a drawn pointer: the screen is compared where the
// grabber left it, and only the changed part is copied into the reference,
// so an unchanged screen costs one comparison pass and the frame's BMP is
// written from the reference.
bool FrameSender::saveFromView(const ScreenView& view, bool full, int width, int height) {
    ChangedRect rect{0, 0, width, height};
    const bool sameShape =
        ScreenBitmap.width == width && ScreenBitmap.height == height && ScreenBitmap.bits == 32;
    if (!full && sameShape) {
        if (!view.maybeChanged) {
            transport_.startFrameDelay();
            return false;
        }
        const int differences = width > kBoxDetectMaxWidth ? FindChangedRows(view, ScreenBitmap, rect)
                                                           : FindChangedBox(view, ScreenBitmap, rect);
        if (differences == 0) {
            transport_.startFrameDelay();
            return false;
        }
    }
    if (!sameShape) ScreenBitmap.reset(width, height, 32), rect = {0, 0, width, height};
    // Outside the rectangle the colours are already equal.
    const std::size_t offset = std::size_t(rect.left) * 4;
    for (int y = rect.top; y < rect.top + rect.height; ++y)
        copyColour32(ScreenBitmap.row(y) + offset, view.data + std::size_t(y) * view.stride + offset,
                     std::size_t(rect.width));
    if (rect.left == 0 && rect.width == width) {
        writeWork(ScreenBitmap, rect.top, rect.height);
    } else {
        writeWorkRect(ScreenBitmap, rect);
    }
    startFrame(rect);
    return true;
}

// work_ only grows, so a frame no bigger than an earlier one is written
// without zero-filling its buffer first.
void FrameSender::writeWork(const Picture& picture, int top, int rows) {
    workBytes_ = bmpFileSize(picture, rows);
    if (work_.size() < workBytes_) work_.resize(workBytes_);
    writeBmpRows(picture, top, rows, work_.data());
}

void FrameSender::writeWorkRect(const Picture& picture, const ChangedRect& rect) {
    workBytes_ = bmpRectFileSize(picture, rect.width, rect.height);
    if (work_.size() < workBytes_) work_.resize(workBytes_);
    writeBmpRect(picture, rect.left, rect.top, rect.width, rect.height, work_.data());
}

void FrameSender::startFrame(const ChangedRect& rect) {
    lastRect_ = rect;
    compressor_.compress(work_.data(), workBytes_, FrameStream);
    readPos_ = 0;
    ++generation_;
    frameChunk_ = std::size_t(ChunkSize > 0 ? ChunkSize : 1024);
    FullChunksLeft = int(FrameStream.size() / frameChunk_);
    TailBytes = int(FrameStream.size() % frameChunk_);
    const std::uint64_t generation = generation_;
    transport_.sendHeader(formatFrameHeader(std::int64_t(FrameStream.size()), rect.left, rect.top));
    // A capture run from inside the send has started (and sent the first
    // chunk of) a newer frame; its chunks go out on its own reports.
    if (generation != generation_) return;
    kvt_sendscreen();
}

void FrameSender::kvt_sendscreen() {
    if (FullChunksLeft < 0) return;
    --FullChunksLeft;
    if (FullChunksLeft >= 0) {
        const std::size_t at = readPos_;
        readPos_ += frameChunk_;
        transport_.sendChunk(FrameStream.data() + at, frameChunk_);
        return;
    }
    // Every send below may dispatch events, and with them a capture that
    // starts the next frame: from then on this call must leave that frame's
    // stream, counters and end marker alone.
    const std::uint64_t generation = generation_;
    if (TailBytes > 0) transport_.sendChunk(FrameStream.data() + readPos_, std::size_t(TailBytes));
    if (generation != generation_) return;
    transport_.pumpFor(1);
    if (generation != generation_) return;
    transport_.sendEndMarker();
    FrameStream.clear();
    FrameStream.shrink_to_fit();
    readPos_ = 0;
}

void FrameSender::releaseScreenBitmap() {
    ScreenBitmap = Picture{};
    picture_ = Picture{};
    work_ = {};
    workBytes_ = 0;
}

} // namespace screen
