#pragma once
// The teacher's side of the frame format: captures the screen, finds what
// changed since the last frame, writes it as a BMP, compresses it and hands
// the frame out one chunk per kvt_sendscreen() call. Main thread only; the
// grabber and transport are borrowed and must outlive the sender. The
// transport must have copied a chunk's bytes before it dispatches events.
#include "ChangeDetector.h"
#include "FrameCompressor.h"
#include "FrameTransport.h"
#include "Picture.h"
#include "ScreenGrabber.h"

#include <cstdint>
#include <vector>

namespace screen {

class FrameSender {
public:
    FrameSender(ScreenGrabber& grabber, FrameTransport& transport);

    // Captures and starts one frame: the whole screen when `full`, else the
    // changed region. Nothing changed: no frame, the frame-delay timer is
    // switched on, a frame in progress is left alone; the same when the
    // screen cannot be read. A new frame replaces one in progress. Returns
    // whether a frame was started.
    bool kvt_savescreen(bool full);
    // Sends the next chunk, or the tail and the end marker; nothing when no
    // frame is in progress.
    void kvt_sendscreen();
    // Whether big frames are compressed on two cores (on by default).
    void setParallelCompression(bool on) { compressor_.parallel = on; }

    // Frees the reference picture (a broadcast stopped); the next changed
    // capture then sends the whole screen.
    void releaseScreenBitmap();

    // Capture settings. PixelFormatCode starts from the screen's depth.
    int PixelFormatCode = 7;
    bool DrawMouse = false;
    int ChunkSize = 1024; // 4096, 2048 or 1024
    // The pause that keeps the loop running between the last chunk and the end marker.
    int EndMarkerPauseMs = 1;

    // Frame state, readable for the broadcast and its tests.
    const std::vector<std::uint8_t>& frameStream() const { return FrameStream; }
    bool frameInProgress() const { return FullChunksLeft >= 0; }
    int fullChunksLeft() const { return FullChunksLeft; }
    int tailBytes() const { return TailBytes; }
    const Picture& screenBitmap() const { return ScreenBitmap; }
    ChangedRect lastRect() const { return lastRect_; }

private:
    bool saveFromView(const ScreenView& view, bool full, int width, int height);
    // work_ starts with the BMP of the full-width rows [top, top + rows) of `picture`.
    void writeWork(const Picture& picture, int top, int rows);
    // work_ starts with the BMP of `rect` of `picture`.
    void writeWorkRect(const Picture& picture, const ChangedRect& rect);
    // Compresses work_ into FrameStream, sends the header and the first chunk.
    void startFrame(const ChangedRect& rect);

    ScreenGrabber& grabber_;
    FrameTransport& transport_;
    FrameCompressor compressor_;
    Picture ScreenBitmap;
    Picture picture_;                // capture buffer, swapped with ScreenBitmap
    std::vector<std::uint8_t> work_; // uncompressed BMP in its first workBytes_, reused
    std::size_t workBytes_ = 0;
    std::vector<std::uint8_t> FrameStream;
    std::size_t readPos_ = 0;
    std::size_t frameChunk_ = 1024; // chunk size the current frame was counted with
    std::uint64_t generation_ = 0;  // frames started so far
    int FullChunksLeft = -1;
    int TailBytes = 0;
    ChangedRect lastRect_;
};

} // namespace screen
