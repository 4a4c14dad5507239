#pragma once
// The audio pipe family's base: a pipe produces or transforms audio in chunks
// and hands each chunk to its consumers. Opening a pipe passes its format to
// its consumer and, with autoActivate, opens the consumers after it (producer
// to consumer); closing closes its own device first, then the consumers.
//
// Threads: open, close and property changes come from the main thread (or a
// network worker applying a received format); chunks are handed on from the
// producing pipe's worker thread, synchronously, to each open consumer's
// write(). Every lock wait is bounded; a lock not had in time skips the step.
// A pipe must outlive the pipes linked to it or be destroyed closed.
#include "PipeFormat.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace audio {

class InOutPipe {
public:
    using DataHandler = std::function<void(InOutPipe* sender, const uint8_t* data, size_t size)>;

    InOutPipe() = default;
    virtual ~InOutPipe();
    InOutPipe(const InOutPipe&) = delete;
    InOutPipe& operator=(const InOutPipe&) = delete;

    bool active() const { return open_.load(); }
    void setActive(bool on);

    InOutPipe* consumer();
    // Replaces the first consumer (appends when there is none).
    void setConsumer(InOutPipe* c);
    void addConsumer(InOutPipe* c);

    // Raised on the producing thread after each chunk was handed on.
    void setOnDataAvailable(DataHandler h);

    std::atomic<bool> autoActivate{true};
    bool isFormatProvider = false;

    // The record this pipe hands its consumers.
    virtual PipeFormat format() const = 0;
    // From a provider; reopen: open the pipe afterwards even if it was closed.
    virtual void applyFormat(const PipeFormat& f, bool reopen) = 0;
    // A chunk from a provider, on the provider's thread.
    virtual void write(const uint8_t* data, size_t size) = 0;

    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> bytesProduced{0};

protected:
    // Open or close this pipe's own device; open returns false on failure.
    virtual bool openDevice() = 0;
    virtual void closeDevice() = 0;
    // Hands one produced chunk to the open consumers, then onDataAvailable.
    void deliver(const uint8_t* data, size_t size);
    // First thing in each pipe's destructor, while the pipe is still whole:
    // no provider writes to it any more (waits for a write under way).
    void leaveProviders();
    // The device found it cannot run (its server went away): the pipe is closed.
    void markClosed() { open_ = false; }
    // Closes the consumers as closing this pipe does (for a pipe that closed
    // itself with markClosed).
    void closeConsumers();
    // True while the pipe is being closed or reopened by a format change.
    bool closing() const { return direction_.load() < 0; }

private:
    void unlink(InOutPipe* other);

    std::recursive_timed_mutex activation_;
    std::atomic<int> direction_{0};
    std::atomic<bool> open_{false};
    std::timed_mutex consumersLock_;
    std::vector<InOutPipe*> consumers_;
    std::vector<InOutPipe*> providers_;
    DataHandler onDataAvailable_;
};

} // namespace audio
