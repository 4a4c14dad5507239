/*
 * Positions the main window's controls, each found by objectName, for the design layout, three
 * fixed screen widths and wider screens. applyForScreen always resets to the design layout first,
 * then applies either a row of kLayouts or applyWide. applyWide is built on the 1024 row.
 * fitPanels and placeBelowList run last in each path because they depend on where the other
 * controls ended up. fitFrame runs later, once the window manager's frame size is known.
 */
#include "MainLayout.h"

#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// SpeedButton1 to SpeedButton15, the button column.
constexpr int kButtons = 15;

// The lookup is by objectName; a missing control trips Q_ASSERT in debug builds.
QWidget& child(QWidget& window, const char* name) {
    auto* w = window.findChild<QWidget*>(QString::fromLatin1(name));
    Q_ASSERT(w);
    return *w;
}

QWidget& button(QWidget& window, int n) {
    auto* w = window.findChild<QWidget*>(QStringLiteral("SpeedButton%1").arg(n));
    Q_ASSERT(w);
    return *w;
}

void place(QWidget& w, int left, int top) {
    w.move(left, top);
}

constexpr int kPanelWidth = 137;
// A wide but short available area (a 1280 x 720 screen) still keeps a usable list.
constexpr int kMinListHeight = 300;

// The name panels stop short of whatever lies to their right.
void fitPanels(QWidget& window) {
    const int label3 = child(window, "Label3").x();
    const int skinButton = child(window, "SkinButton1").x();
    for (const char* name : {"Panel1", "Panel2"}) {
        QWidget& p = child(window, name);
        p.resize(std::min(kPanelWidth, label3 - p.x() - 4), p.height());
    }
    for (const char* name : {"Panel3", "Panel4"}) {
        QWidget& p = child(window, name);
        p.resize(std::min(kPanelWidth, skinButton - p.x() - 4), p.height());
    }
}

// The two buttons under the list: SkinButton1 at list bottom + 5, SkinButton2
// directly under it with the same left.
void placeBelowList(QWidget& window, int extraLeft) {
    QWidget& list = child(window, "ListView1");
    QWidget& b1 = child(window, "SkinButton1");
    QWidget& b2 = child(window, "SkinButton2");
    const int listRight = list.x() + list.width();
    b1.move(listRight - b1.width() + extraLeft, list.y() + list.height() + 5);
    b2.move(b1.x(), b1.y() + b1.height());
}

// One row per supported screen width. The fields read through keep() treat -1 as "leave as it is":
// the title positions, skinLabelTop, bevelWidth, buttonWidth and buttonHeight.
struct ScreenLayout {
    int width;
    QSize window;
    int title5Left, title5Top, title6Left, title6Top, titleWidth; // -1: unchanged
    QRect list;
    int skinButtonExtra;
    int skinLabelLeft, skinLabelTop; // -1: unchanged
    int bevelLeft, bevelTop, bevelWidth, bevelHeight;
    int buttonLeft, buttonWidth, buttonHeight;
    std::array<int, kButtons> buttonTops;
    int label12Left, label1Top, label2Top;
    int panel12Left, panel1Top, panel2Top;
    int label34Left, label3Top, label4Top;
    int panel34Left, panel3Top, panel4Top;
};

// The rows are positional aggregates in ScreenLayout's field order, so moving or adding a field
// shifts every later value. The first row must stay the 1024 one, because applyWide and
// applyForScreen read kLayouts[0] as that row.
const std::array<ScreenLayout, 3> kLayouts{{
    {1024,
     {1024, 741},
     -1,
     -1,
     -1,
     -1,
     872,
     {8, 40, 881, 617},
     0,
     896,
     16,
     896,
     40,
     -1,
     617,
     904,
     -1,
     33,
     {48, 89, 129, 170, 210, 251, 291, 332, 373, 413, 454, 494, 535, 575, 616},
     192,
     670,
     694,
     248,
     666,
     691,
     488,
     670,
     694,
     520,
     666,
     690},
    {800,
     {800, 573},
     16,
     1,
     17,
     2,
     641,
     {16, 40, 641, 449},
     10,
     672,
     -1,
     672,
     40,
     113,
     497,
     680,
     97,
     25,
     {48, 81, 113, 146, 178, 211, 243, 276, 309, 341, 374, 406, 439, 471, 504},
     96,
     503,
     527,
     152,
     499,
     524,
     392,
     503,
     527,
     424,
     499,
     524},
    {640,
     {640, 453},
     8,
     0,
     9,
     1,
     521,
     {8, 40, 521, 337},
     0,
     536,
     -1,
     536,
     8,
     97,
     417,
     537,
     -1,
     -1,
     {12, 39, 67, 94, 122, 149, 177, 204, 231, 259, 286, 314, 341, 369, 396},
     24,
     388,
     412,
     80,
     384,
     408,
     320,
     388,
     412,
     352,
     384,
     408},
}};

// Any negative value counts as the "unchanged" mark, not just -1.
int keep(int value, int current) {
    return value < 0 ? current : value;
}

// Only exact widths match, so a 1280 or 768 screen gets nullptr.
const ScreenLayout* layoutFor(int screenWidth) {
    for (const ScreenLayout& candidate : kLayouts)
        if (candidate.width == screenWidth) return &candidate;
    return nullptr;
}

} // namespace

namespace MainLayout {

void applyDesign(QWidget& window) {
    window.setFixedSize(DesignSize);
    child(window, "Image1").setGeometry(0, 0, DesignSize.width(), DesignSize.height());
    child(window, "Label5").setGeometry(17, 1, 641, 46);
    child(window, "Label6").setGeometry(16, 2, 641, 46);
    child(window, "ListView1").setGeometry(16, 48, 641, 393);
    child(window, "SkinButton1").resize(90, 22);
    child(window, "SkinButton2").resize(90, 22);
    placeBelowList(window, 0);
    child(window, "SkinLabel1").setGeometry(672, 16, 113, 20);
    child(window, "Bevel1").setGeometry(672, 40, 113, 466);
    for (int i = 0; i < kButtons; ++i)
        button(window, i + 1).setGeometry(680, 48 + 30 * i, 97, 25);
    const char* labels[] = {"Label1", "Label2", "Label3", "Label4"};
    const char* panels[] = {"Panel1", "Panel2", "Panel3", "Panel4"};
    const int labelLeft[] = {96, 96, 392, 392};
    const int panelLeft[] = {152, 152, 424, 424};
    for (int i = 0; i < 4; ++i) {
        // i % 2 puts Label1/Panel1 and Label3/Panel3 on the row at 448 and the others at 472.
        // Label1 becomes (92, 451, 60, 18) and reaches exactly to Panel1's left edge at 152.
        const int top = 448 + 24 * (i % 2);
        child(window, labels[i]).setGeometry(labelLeft[i] - 4, top + 3, panelLeft[i] - labelLeft[i] + 4, 18);
        child(window, panels[i]).setGeometry(panelLeft[i], top, kPanelWidth, 21);
    }
    fitPanels(window);
}

bool fitFrame(QWidget& window, QSize framed) {
    // An empty size is what applyForScreen returns for the design layout, which has nothing to
    // fit.
    if (framed.isEmpty()) return true;
    const QSize frame = window.frameGeometry().size() - window.size();
    // Before the window is framed, frameGeometry equals the geometry, so both differences are
    // zero.
    if (frame.width() <= 0 && frame.height() <= 0) return false;
    // A tall title bar must not hide the bottom row: the window then grows
    // past the layout's size rather than cut controls off.
    QRect used;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->isHidden() && w->objectName() != QLatin1String("Image1"))
            used |= w->geometry();
    // Example: framed 800 x 573 with a 40-pixel frame height leaves 533, but Panel4 ends at 524 +
    // 21 = 545, so the client height becomes 545.
    const QSize client = (framed - frame).expandedTo(QSize(used.right() + 1, used.bottom() + 1));
    window.setFixedSize(client);
    child(window, "Image1").resize(client);
    return true;
}

void applyWide(QWidget& window, QSize framed) {
    const ScreenLayout& base = kLayouts[0];
    applyForScreenWidth(window, base.width);
    // What the wider screen gains over 1024 x 741; the frame is the same in
    // both, so the controls keep their distances from the client area's edges.
    const int dx = framed.width() - base.window.width();
    // The second term bounds the shrink at 317 pixels, keeping the list at least 300 tall. Framed
    // 1280 x 1000 gives dx 256 and dy 259; a framed height of 400 gives dy -317, not -341.
    const int dy = std::max(framed.height() - base.window.height(), kMinListHeight - base.list.height());
    window.setFixedSize(framed);
    child(window, "Image1").setGeometry(QRect(QPoint(), framed));
    QWidget& list = child(window, "ListView1");
    list.resize(list.width() + dx, list.height() + dy);
    placeBelowList(window, base.skinButtonExtra);
    // The frame round the button column never gets shorter than the column.
    QWidget& bevel = child(window, "Bevel1");
    // The bevel only grows; on a short area it keeps the 1024 height while the labels below move
    // up by dy.
    bevel.resize(bevel.width(), bevel.height() + std::max(dy, 0));
    for (const char* name : {"SkinLabel1", "Bevel1"})
        child(window, name).move(child(window, name).pos() + QPoint(dx, 0));
    for (int i = 0; i < kButtons; ++i)
        button(window, i + 1).move(button(window, i + 1).pos() + QPoint(dx, 0));
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Panel1", "Panel2", "Panel3", "Panel4"})
        child(window, name).move(child(window, name).pos() + QPoint(0, dy));
    fitPanels(window);
}

QSize applyForScreen(QWidget& window, QSize screen, QRect available) {
    // Always from the design layout: the width layouts leave some values as they were.
    applyDesign(window);
    // The width decides the branch, but applyWide is given the available area, which is smaller
    // than the screen once panels are excluded.
    if (screen.width() > kLayouts[0].width) {
        applyWide(window, available.size());
        return available.size();
    }
    if (const ScreenLayout* l = layoutFor(screen.width())) {
        applyForScreenWidth(window, screen.width());
        return l->window;
    }
    // Other widths keep the design layout, and the empty size tells the caller so.
    return {};
}

bool applyForScreenWidth(QWidget& window, int screenWidth) {
    const ScreenLayout* l = layoutFor(screenWidth);
    if (!l) return false;

    window.setFixedSize(l->window);
    child(window, "Image1").setGeometry(0, 0, l->window.width(), l->window.height());
    QWidget& t5 = child(window, "Label5");
    QWidget& t6 = child(window, "Label6");
    t5.setGeometry(keep(l->title5Left, t5.x()), keep(l->title5Top, t5.y()), l->titleWidth, t5.height());
    t6.setGeometry(keep(l->title6Left, t6.x()), keep(l->title6Top, t6.y()), l->titleWidth, t6.height());
    child(window, "ListView1").setGeometry(l->list);
    placeBelowList(window, l->skinButtonExtra);
    QWidget& skinLabel = child(window, "SkinLabel1");
    place(skinLabel, l->skinLabelLeft, keep(l->skinLabelTop, skinLabel.y()));
    // The count caption ends inside the window (113 pixels do not fit at 640).
    skinLabel.resize(std::min(113, l->window.width() - l->skinLabelLeft - 2), skinLabel.height());
    QWidget& bevel = child(window, "Bevel1");
    bevel.setGeometry(l->bevelLeft, l->bevelTop, keep(l->bevelWidth, bevel.width()), l->bevelHeight);
    for (int i = 0; i < kButtons; ++i) {
        QWidget& b = button(window, i + 1);
        b.setGeometry(l->buttonLeft, l->buttonTops[size_t(i)], keep(l->buttonWidth, b.width()),
                      keep(l->buttonHeight, b.height()));
    }
    place(child(window, "Label1"), l->label12Left, l->label1Top);
    place(child(window, "Label2"), l->label12Left, l->label2Top);
    place(child(window, "Panel1"), l->panel12Left, l->panel1Top);
    place(child(window, "Panel2"), l->panel12Left, l->panel2Top);
    place(child(window, "Label3"), l->label34Left, l->label3Top);
    place(child(window, "Label4"), l->label34Left, l->label4Top);
    place(child(window, "Panel3"), l->panel34Left, l->panel3Top);
    place(child(window, "Panel4"), l->panel34Left, l->panel4Top);
    fitPanels(window);
    return true;
}

} // namespace MainLayout
