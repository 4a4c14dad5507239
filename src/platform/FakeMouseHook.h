#pragma once
// MouseHook for tests: moveTo() posts what the real watcher would post.
#include "MouseHook.h"

#include <QPoint>
#include <QPointer>

class FakeMouseHook : public MouseHook {
public:
    void EnableMouseHook(QObject* window) override { target_ = window; }
    void DisableMouseHook() override { target_ = nullptr; }
    bool enabled() const override { return !target_.isNull(); }
    // Posts a PointerMessage for p when enabled; returns whether it did.
    bool moveTo(QPoint p);

private:
    QPointer<QObject> target_;
};
