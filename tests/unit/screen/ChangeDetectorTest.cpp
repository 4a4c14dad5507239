/*
 * Checks FindChangedRows and FindChangedBox, which compare a current screen with a reference,
 * against slow per-pixel definitions. naiveRows gives the full-width band from the first to the
 * last differing row, and naiveBox gives the tight bounding rectangle. Random pictures of every
 * capture depth get a few changed pixels per round, and fixed edge cases pin exact rectangles. A
 * missing or differently sized reference must report the whole screen. Raw 32-bit views with
 * scrambled fourth bytes must give the same answers as the clean picture. A zero count from either
 * finder means nothing changed.
 */
#include "screen/ChangeDetector.h"
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace screen;

namespace {

// Straightforward definitions to check the fast detectors against.
bool pixelDiffers(const Picture& a, const Picture& b, int x, int y) {
    // Compares decoded colours, not stored bits, so two pixels count as equal whenever rgbAt
    // agrees.
    return a.rgbAt(x, y) != b.rgbAt(x, y);
}

// first keeps the earliest differing row and last the latest. For changes in rows 2 and 5 the
// result is {0, 2, width, 4}.
std::optional<ChangedRect> naiveRows(const Picture& a, const Picture& b) {
    int first = -1, last = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (pixelDiffers(a, b, x, y)) {
                if (first < 0) first = y;
                last = y;
            }
    if (first < 0) return std::nullopt;
    return ChangedRect{0, first, a.width, last - first + 1};
}

std::optional<ChangedRect> naiveBox(const Picture& a, const Picture& b) {
    // l and t start past the far edges and r and bo at -1, so any differing pixel moves them. bo
    // can simply take y because rows are scanned in order. Changes at (3,1) and (7,4) give {3, 1,
    // 5, 4}.
    int l = a.width, r = -1, t = a.height, bo = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (pixelDiffers(a, b, x, y)) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), bo = y;
    // r stays at -1 only when no pixel differs.
    if (r < 0) return std::nullopt;
    return ChangedRect{l, t, r - l + 1, bo - t + 1};
}

void expectBoth(const Picture& cur, const Picture& ref, const std::string& what) {
    SCOPED_TRACE(what);
    // Both rectangles start at -1, so a finder that reports a change but never writes its
    // rectangle fails the comparison.
    ChangedRect rows{-1, -1, -1, -1}, box{-1, -1, -1, -1};
    const int rowCount = FindChangedRows(cur, ref, rows);
    const int boxCount = FindChangedBox(cur, ref, box);
    const auto wantRows = naiveRows(cur, ref);
    const auto wantBox = naiveBox(cur, ref);
    // Only whether each count is zero is checked, not its value.
    EXPECT_EQ(rowCount != 0, wantRows.has_value());
    EXPECT_EQ(boxCount != 0, wantBox.has_value());
    if (wantRows) {
        EXPECT_EQ(rows, *wantRows);
    }
    if (wantBox) {
        EXPECT_EQ(box, *wantBox);
    }
}

} // namespace

TEST(ChangeDetector, MatchesTheNaiveDefinitionOnRandomChanges) {
    std::mt19937 rng(11);
    for (int bits : {1, 4, 8, 15, 16, 24, 32}) {
        for (int width : {1, 2, 7, 9, 31, 64, 101}) {
            // Heights from 1 to 12, so single-row pictures are covered.
            const int height = 1 + int(rng() % 12);
            const Picture ref = fx::randomPicture(width, height, bits, rng);
            const std::string tag = "bits " + std::to_string(bits) + " width " + std::to_string(width);
            // A reference compared with itself must report no change from either finder.
            expectBoth(ref, ref, tag + " unchanged");
            for (int round = 0; round < 30; ++round) {
                Picture cur = ref;
                // One to four changes, whose random positions may repeat.
                const int changes = 1 + int(rng() % 4);
                for (int i = 0; i < changes; ++i)
                    fx::changePixel(cur, int(rng() % unsigned(width)), int(rng() % unsigned(height)));
                expectBoth(cur, ref, tag + " round " + std::to_string(round));
            }
        }
    }
}

TEST(ChangeDetector, EdgeCasesGiveTheExactRectangle) {
    std::mt19937 rng(2);
    // Each case lists the pixels to alter and both expected rectangles. The changes sit at the
    // ends of long rows and inside bytes that hold several 1-bit or 4-bit pixels. In the 15-bit
    // case, columns 10 and 600 give a box width of 600 - 10 + 1 = 591.
    struct Case {
        const char* what;
        int width, height, bits;
        std::vector<std::pair<int, int>> pixels;
        ChangedRect rows, box;
    } cases[] = {
        {"one pixel on an 800-wide screen", 800, 20, 32, {{345, 7}}, {0, 7, 800, 1}, {345, 7, 1, 1}},
        {"rightmost pixel of a wide row", 1024, 10, 32, {{1023, 4}}, {0, 4, 1024, 1}, {1023, 4, 1, 1}},
        {"leftmost pixel of the last row", 1024, 10, 24, {{0, 9}}, {0, 9, 1024, 1}, {0, 9, 1, 1}},
        {"two corners", 300, 50, 16, {{0, 0}, {299, 49}}, {0, 0, 300, 50}, {0, 0, 300, 50}},
        {"one row, two columns", 640, 8, 15, {{10, 3}, {600, 3}}, {0, 3, 640, 1}, {10, 3, 591, 1}},
        {"rightmost 1-bit pixel", 13, 3, 1, {{12, 1}}, {0, 1, 13, 1}, {12, 1, 1, 1}},
        {"4-bit pixels in one byte", 9, 3, 4, {{3, 0}, {2, 2}}, {0, 0, 9, 3}, {2, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture ref = fx::randomPicture(c.width, c.height, c.bits, rng);
        Picture cur = ref;
        for (auto [x, y] : c.pixels)
            fx::changePixel(cur, x, y);
        ChangedRect rows, box;
        EXPECT_NE(FindChangedRows(cur, ref, rows), 0);
        EXPECT_NE(FindChangedBox(cur, ref, box), 0);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(box, c.box);
    }
}

TEST(ChangeDetector, AMissingOrDifferentReferenceMeansEverythingChanged) {
    std::mt19937 rng(4);
    const Picture cur = fx::randomPicture(30, 20, 32, rng);
    const Picture other = fx::randomPicture(30, 21, 32, rng);
    // A reference of another height and a default-constructed empty Picture must both make the
    // finders report all 30x20 pixels of the current screen.
    for (const Picture* ref : {&other, static_cast<const Picture*>(nullptr)}) {
        const Picture empty;
        const Picture& r = ref ? *ref : empty;
        ChangedRect rows, box;
        EXPECT_NE(FindChangedRows(cur, r, rows), 0);
        EXPECT_NE(FindChangedBox(cur, r, box), 0);
        EXPECT_EQ(rows, (ChangedRect{0, 0, 30, 20}));
        EXPECT_EQ(box, (ChangedRect{0, 0, 30, 20}));
    }
}

TEST(ChangeDetector, RawViewIgnoresTheFourthByteAndMatchesTheNaiveBandAndBox) {
    std::mt19937 rng(17);
    // Widths run from 1 to 1030, odd and even, so rows end at different alignments.
    for (int width : {1, 2, 3, 8, 801, 1030}) {
        const int height = 2 + int(rng() % 20);
        const Picture ref = fx::randomPicture(width, height, 32, rng);
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE("width " + std::to_string(width) + " round " + std::to_string(round));
            Picture cur = ref;
            const int changes = int(rng() % 4); // zero changes too
            for (int i = 0; i < changes; ++i)
                fx::changePixel(cur, int(rng() % unsigned(width)), int(rng() % unsigned(height)));
            if (round % 5 == 1) fx::changePixel(cur, width - 1, int(rng() % unsigned(height))); // last column
            if (round % 5 == 2) fx::changePixel(cur, 0, int(rng() % unsigned(height))); // first column
            // The view copies cur's bytes and scrambles every fourth byte, which the finders must
            // ignore, so the expected results still come from cur.
            std::vector<std::uint8_t> raw = cur.data;
            for (std::size_t i = 3; i < raw.size(); i += 4)
                raw[i] = std::uint8_t(rng());
            const ScreenView view{raw.data(), cur.stride};
            ChangedRect rows{-1, -1, -1, -1}, box{-1, -1, -1, -1};
            const int rowCount = FindChangedRows(view, ref, rows);
            const int boxCount = FindChangedBox(view, ref, box);
            const auto wantRows = naiveRows(cur, ref);
            const auto wantBox = naiveBox(cur, ref);
            ASSERT_EQ(rowCount != 0, wantRows.has_value());
            ASSERT_EQ(boxCount != 0, wantBox.has_value());
            // The box is checked inside this branch because both naive results come from the same
            // per-pixel differences and are empty together.
            if (wantRows) {
                EXPECT_EQ(rows, *wantRows);
                EXPECT_EQ(box, *wantBox);
            }
        }
    }
}

TEST(ChangeDetector, RawViewWithOnlyGarbageChangesInsideTheBoxKeepsItExact) {
    // Rows whose only differences are fourth bytes sit between real changes
    // and around them; they must neither widen nor end the box.
    struct Case {
        int width;
        std::vector<std::pair<int, int>> changed; // x, y
        ChangedRect want;
    };
    // For {5,1} and {9,6}, columns 5 to 9 and rows 1 to 6 give {5, 1, 5, 6}. In the 7-wide case,
    // columns 2 to 4 and rows 2 to 5 give {2, 2, 3, 4}.
    const Case cases[] = {
        {16, {{5, 1}, {9, 6}}, {5, 1, 5, 6}},
        {16, {{15, 3}}, {15, 3, 1, 1}},
        {16, {{0, 0}, {15, 7}}, {0, 0, 16, 8}},
        {7, {{3, 2}, {2, 4}, {4, 5}}, {2, 2, 3, 4}},
    };
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        const Picture ref = fx::randomPicture(c.width, 8, 32, rng);
        Picture cur = ref;
        for (const auto& [x, y] : c.changed)
            fx::changePixel(cur, x, y);
        std::vector<std::uint8_t> raw = cur.data;
        for (std::size_t i = 3; i < raw.size(); i += 4)
            raw[i] = 0xFF; // every row differs from the reference to memcmp
        ChangedRect box;
        // The view uses cur's stride, so its rows line up with ref's.
        ASSERT_NE(FindChangedBox(ScreenView{raw.data(), cur.stride}, ref, box), 0);
        EXPECT_EQ(box, c.want);
    }
}
