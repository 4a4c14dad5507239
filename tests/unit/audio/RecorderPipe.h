/*
 * Records under one mutex each format applied and every byte written, so a test thread can read
 * them while the chain writes; data holds the bytes joined in order, sizes the length of each
 * write. Nothing is passed on and it always reports an empty format.
 */
#pragma once
// The far end of a chain in tests: keeps the formats and bytes it is given.
#include "audio/InOutPipe.h"

#include <mutex>
#include <vector>

class Recorder : public audio::InOutPipe {
public:
    ~Recorder() override { leaveProviders(); }
    audio::PipeFormat format() const override { return {}; }
    void applyFormat(const audio::PipeFormat& f, bool) override {
        std::lock_guard g(lock);
        formats.push_back(f);
    }
    void write(const uint8_t* d, size_t n) override {
        std::lock_guard g(lock);
        data.insert(data.end(), d, d + n);
        // One entry per write, so tests can check the chunk sizes as well as the joined bytes.
        sizes.push_back(n);
    }
    size_t received() {
        std::lock_guard g(lock);
        return data.size();
    }
    size_t formatCount() {
        std::lock_guard g(lock);
        return formats.size();
    }
    std::mutex lock;
    std::vector<audio::PipeFormat> formats;
    std::vector<uint8_t> data;
    std::vector<size_t> sizes;

protected:
    // Opening always succeeds, so this pipe never fails to activate.
    bool openDevice() override { return true; }
    void closeDevice() override {}
};
