#pragma once
// The transfer of one monitored picture over a seat's link: the size reply
// starts it, then every data event reads at most one block and asks for the
// next until the announced bytes have arrived. A block the network hands over
// in pieces is asked for once: the next request goes out when the block asked
// for is whole, so requests never overtake the agent's answers (two requests
// sent back to back reach the agent as one read, which it takes for one
// word, and the picture stalls). An agent whose blocks are another size
// leaves a partial block waiting: after a short quiet spell onStall() asks
// again, so such a picture still finishes. The size comes from a student
// machine: sizes that are not a plain decimal count, or larger than any
// picture the console can show, are refused before anything is allocated,
// and the buffer never grows past the announced size. Main thread only.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

namespace viewing {

class MonitorTransfer {
public:
    // Bytes one read takes at most; the student sends a block per request.
    static constexpr std::int32_t kBlockBytes = 1024;
    // Largest compressed picture accepted (a 4096 x 4096 true-colour screen
    // that does not compress at all, with room for the zlib framing).
    static constexpr std::int32_t kMaxPictureBytes = 4096 * 4096 * 4 + 65536;

    enum class Start { Started, Refused };
    // The argument of the size reply (the body after the word).
    Start start(const QByteArray& argument);

    enum class Step {
        AskNext,  // a block is whole and more are due: send the next request
        Partial,  // bytes were taken, the block they belong to is not whole yet
        Complete, // the picture is whole: MonitorImageReady is set
        Nothing,  // no bytes were read (the event was another link's)
    };
    // One data event: read(buffer, max) reads at most max bytes and returns
    // the count (0 or less when nothing was read).
    Step onData(const std::function<std::int64_t(char* buffer, std::int64_t max)>& read);

    // No data came for a while: when the bytes since the last request are a
    // partial block nobody asked past, returns AskNext (once), else Nothing.
    Step onStall();
    // Quiet time after a partial block before onStall() is due.
    static constexpr int kStallMs = 50;

    // Drops a transfer in progress and any picture not yet shown.
    void cancel();
    // Hands over the whole picture and clears MonitorImageReady.
    std::vector<std::uint8_t> takePicture();

    bool MonitorReceiving = false;
    bool MonitorImageReady = false;
    std::int32_t MonitorBytesLeft = 0;
    std::size_t received() const { return MonitorImage.size(); }
    // Reads that took bytes since the last start.
    int reads() const { return reads_; }
    // Why the last size reply was refused (empty after a start).
    QByteArray refusal;

private:
    std::vector<std::uint8_t> MonitorImage;
    int reads_ = 0;
    bool partialUnasked_ = false;
};

} // namespace viewing
