#pragma once
// The receiving side of the frame format, for a student's screen: header
// datagrams, data datagrams and the end of a frame. Everything it reads comes
// from a student machine and is treated as hostile: lengths are capped before
// anything is allocated, the inflate cannot outgrow the picture the BMP
// header declares (nor kMaxPictureBytes), and the BMP reader never reads
// outside the inflated bytes. Main thread only.
#include "BmpReader.h"
#include "FrameCompressor.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace screen {

class FrameDecoder {
public:
    // Largest datagram a data read takes; longer ones are cut.
    static constexpr qint64 kDataReadSize = 5000;
    // Hard cap on an inflated frame (16384 x 16384 x 4 plus headers).
    static constexpr std::size_t kMaxPictureBytes = std::size_t(16384) * 16384 * 4 + 2048;

    explicit FrameDecoder(BmpLimits limits = {});

    // The receiving feature makes a new, empty FrameStream when it starts and
    // releases it when it stops; without one, data and ends of frame are ignored.
    void begin();
    void release();
    bool active() const { return FrameStream.has_value(); }

    // Header datagram: sets FrameX, FrameY and StudentFrameLength; a text of
    // one byte or less is ignored. Does not touch FrameStream.
    void onHeader(const QByteArray& text);
    // Data datagram: appends at most kDataReadSize bytes. When FrameStream
    // would outgrow what any frame can be, it is emptied instead.
    void onData(const char* data, qint64 size);

    enum class DrawResult {
        Drawn,          // the picture was drawn
        LengthMismatch, // collected bytes differ from the header: dropped
        BadPicture,     // inflated, but not a readable BMP: dropped
        Corrupt,        // does not inflate, or inflates past the picture: dropped like a
                        // bad picture (the stream is emptied; send the continue request)
        NoFrame,        // no FrameStream
    };
    // End of frame: checks the length, inflates, reads the BMP and draws it
    // unscaled at (FrameX, FrameY) on `screen` (clipped to it). FrameStream is
    // empty afterwards in every case.
    DrawResult ok_drawpingmu(QImage& screen);

    // Decodes one compressed frame image (inflate + BMP) on its own.
    QImage decodePicture(const std::uint8_t* data, std::size_t size, DrawResult& result);

    std::int32_t FrameX = 0;
    std::int32_t FrameY = 0;
    std::int32_t StudentFrameLength = 0;
    std::size_t streamSize() const { return FrameStream ? FrameStream->size() : 0; }
    std::size_t maxStreamBytes() const { return maxStreamBytes_; }

private:
    BmpLimits limits_;
    std::size_t maxPicture_;
    std::size_t maxStreamBytes_;
    std::optional<std::vector<std::uint8_t>> FrameStream;
    FrameCompressor inflater_;
    std::vector<std::uint8_t> inflated_;
};

} // namespace screen
