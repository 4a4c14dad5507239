/*
 * Keeps each pipe's links in two lists, consumers_ and providers_, both guarded by consumersLock_.
 * setConsumer, addConsumer and unlink update both sides of a link. setActive opens or closes the
 * pipe's own device under the activation lock; with autoActivate it then repeats the same change
 * on every consumer, so one call opens or closes a whole chain. deliver runs on the producer's
 * thread and calls write on each open consumer while holding the lock, which is why unlinking
 * waits for it.
 */
#include "InOutPipe.h"

#include <algorithm>
#include <chrono>

namespace audio {

using namespace std::chrono_literals;

InOutPipe::~InOutPipe() {
    // The lists are copied and emptied first, and only then are the other pipes told. This pipe's
    // lock is not held while taking theirs, so no two pipe locks are held at once here.
    std::vector<InOutPipe*> providers, consumers;
    {
        std::lock_guard g(consumersLock_);
        providers = providers_;
        consumers = consumers_;
        providers_.clear();
        consumers_.clear();
    }
    for (InOutPipe* p : providers)
        p->unlink(this);
    for (InOutPipe* c : consumers)
        c->unlink(this);
}

// No time-out: the other pipe is going, and it may not go while this one
// still writes to it (deliver holds the lock across the writes).
void InOutPipe::unlink(InOutPipe* other) {
    std::lock_guard g(consumersLock_);
    std::erase(consumers_, other);
    std::erase(providers_, other);
}

void InOutPipe::leaveProviders() {
    std::vector<InOutPipe*> providers;
    {
        std::lock_guard g(consumersLock_);
        providers.swap(providers_);
    }
    for (InOutPipe* p : providers)
        p->unlink(this);
}

void InOutPipe::setActive(bool on) {
    std::unique_lock g(activation_, 3000ms);
    if (!g.owns_lock()) return;
    const int dir = on ? 1 : -1;
    // direction_ marks a change in progress. The recursive lock lets a cycle of autoActivate links
    // reach this pipe again on the same thread, and this check ends that recursion instead of
    // repeating the open or close.
    if (direction_.load() == dir) return; // the same change is already under way on this thread
    const int before = direction_.exchange(dir);
    if (on) {
        InOutPipe* first = consumer();
        if (isFormatProvider && first) first->applyFormat(format(), false);
        if (!open_) {
            // Open before the device starts: its worker may find at once that it
            // cannot run and close the pipe again.
            open_ = true;
            if (!openDevice()) open_ = false;
        }
    } else if (open_) {
        closeDevice();
        open_ = false;
    }
    if (autoActivate) {
        std::vector<InOutPipe*> list;
        {
            std::unique_lock c(consumersLock_, 1000ms);
            if (c.owns_lock()) list = consumers_;
        }
        for (InOutPipe* c : list)
            c->setActive(on);
    }
    // The previous marker is restored rather than 0, so an outer change still under way on this
    // thread keeps its direction.
    direction_ = before;
}

void InOutPipe::closeConsumers() {
    std::vector<InOutPipe*> list;
    {
        std::unique_lock c(consumersLock_, 1000ms);
        if (c.owns_lock()) list = consumers_;
    }
    for (InOutPipe* c : list)
        c->setActive(false);
}

InOutPipe* InOutPipe::consumer() {
    std::unique_lock g(consumersLock_, 1000ms);
    if (!g.owns_lock() || consumers_.empty()) return nullptr;
    return consumers_.front();
}

void InOutPipe::setConsumer(InOutPipe* c) {
    InOutPipe* old = nullptr;
    {
        std::unique_lock g(consumersLock_, 1000ms);
        if (!g.owns_lock()) return;
        if (!consumers_.empty()) {
            old = consumers_.front();
            if (old == c) return;
            consumers_.front() = c;
        } else if (c) {
            consumers_.push_back(c);
        }
        if (!c) std::erase(consumers_, nullptr);
    }
    if (old && std::count(consumers_.begin(), consumers_.end(), old) == 0) {
        std::unique_lock g(old->consumersLock_, 1000ms);
        std::erase(old->providers_, this);
    }
    if (c) {
        std::unique_lock g(c->consumersLock_, 1000ms);
        if (std::find(c->providers_.begin(), c->providers_.end(), this) == c->providers_.end())
            c->providers_.push_back(this);
    }
}

void InOutPipe::addConsumer(InOutPipe* c) {
    if (!c) return;
    {
        std::unique_lock g(consumersLock_, 1000ms);
        if (!g.owns_lock()) return;
        consumers_.push_back(c);
    }
    std::unique_lock g(c->consumersLock_, 1000ms);
    c->providers_.push_back(this);
}

void InOutPipe::setOnDataAvailable(DataHandler h) {
    std::unique_lock g(consumersLock_, 1000ms);
    onDataAvailable_ = std::move(h);
}

// Produced bytes are counted even when the lock is missed and the chunk reaches no consumer.
void InOutPipe::deliver(const uint8_t* data, size_t size) {
    bytesProduced += size;
    std::unique_lock g(consumersLock_, 1000ms);
    if (!g.owns_lock()) return;
    for (InOutPipe* c : consumers_)
        if (c->active()) c->write(data, size);
    if (onDataAvailable_) onDataAvailable_(this, data, size);
}

} // namespace audio
