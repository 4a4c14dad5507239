#include "protocol/SingleBoxDialogs.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

// A box that, while open, lets the loop deliver more bad input (as a modal box does).
class ReentrantDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileOpen;
    void error(const QString& text) override {
        ScriptedDialogs::error(text);
        if (whileOpen) whileOpen();
    }
    void message(const QString& text) override {
        ScriptedDialogs::message(text);
        if (whileOpen) whileOpen();
    }
};

TEST(SingleBoxDialogs, NoBoxInsideABox) {
    ReentrantDialogs inner;
    SingleBoxDialogs boxes(inner);
    int depth = 0;
    inner.whileOpen = [&] {
        if (++depth > 50) return; // would recurse without limit otherwise
        boxes.error("again");
        boxes.message("and again");
    };
    boxes.error("first");
    EXPECT_EQ(inner.log, QStringList{"error: first"});
    EXPECT_EQ(boxes.dropped(), 2);
    // Once the box is closed, the next one shows.
    inner.whileOpen = nullptr;
    boxes.message("later");
    EXPECT_EQ(inner.texts("message"), QStringList{"later"});
}

} // namespace
