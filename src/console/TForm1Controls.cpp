// TForm1: building the controls, menus and timers.
#include "MainLayout.h"
#include "SeatListView.h"
#include "TForm1.h"
#include "TrayControl.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// One row of the toolbar table. caption and hint are UTF-8 literals, and a null hint means the
// button gets no tooltip. slot is a no-argument TForm1 member connected to the button's clicked
// signal.
struct ButtonSpec {
    const char* caption;
    const char* hint;
    void (TForm1::*slot)();
};

// Builds one copy of the title text. It is called twice with different colours and object names.
// The font family list is tried in order, so the first installed KaiTi face is used, at 35 px,
// bold and underlined.
QLabel* titleLabel(QWidget* parent, const char* name, const QColor& colour) {
    auto* label = new QLabel(QStringLiteral("澜 屿 网 络 教 室 管 理"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font;
    font.setFamilies({QStringLiteral("KaiTi"), QStringLiteral("楷体"), QStringLiteral("AR PL UKai CN"),
                      QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL KaitiM GB")});
    font.setPixelSize(35);
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    // Its own style sheet, so a skin's text colour cannot recolour the title.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through the title to whatever lies beneath, so a right click over it still
    // reaches the window's context menu.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAutoFillBackground(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Only sets the name and interval and gives the parent ownership; the timer is not started here.
QTimer* makeTimer(QObject* parent, const char* name, int ms) {
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    return t;
}

} // namespace

void TForm1::createControls() {
    // With scaled contents off, the pixmap keeps its own size. The label is lowered at the end so
    // later siblings paint over it.
    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setScaledContents(false);

    // Label5 is not kept in a variable: the parent owns it, and it can be found by name. Raising
    // Label6 paints the black copy above the magenta one where the two overlap.
    titleLabel(this, "Label5", Qt::magenta);
    QLabel* label6 = titleLabel(this, "Label6", Qt::black);
    label6->raise();

    listView_ = new SeatListView(roster_, this);
    listView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list reports the point relative to its viewport, so the viewport maps it to screen
    // coordinates. popupMenu1_ is read at click time, so createMenus must run before the first
    // right click.
    connect(listView_, &QWidget::customContextMenuRequested, this,
            [this](QPoint p) { popupMenu1_->popup(listView_->viewport()->mapToGlobal(p)); });
    connect(listView_, &SeatListView::itemDoubleClicked, this, &TForm1::ListView1DblClick);

    // Makes four caption-and-panel pairs named with i+1: i = 0 gives Label1 "学校名称：" and Panel1,
    // and i = 3 gives Label4 and Panel4. No pointers are kept, so code reaches them only by these
    // names.
    const char* labelCaptions[] = {"学校名称：", "授课教师：", "班级：", "课程："};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(labelCaptions[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAutoFillBackground(true);
    }

    skinLabel1_ = new QLabel(QStringLiteral("登陆用户："), this);
    skinLabel1_->setObjectName(QStringLiteral("SkinLabel1"));
    // Events of SkinLabel1 go through TForm1's event filter before the label sees them.
    skinLabel1_->installEventFilter(this);

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Box | QFrame::Raised);
    bevel->setToolTip(QStringLiteral("工具棒（注意：鼠标右键还有菜单）"));

    const ButtonSpec buttons[] = {
        {"屏幕广播", "教学演示最好的选择！", &TForm1::SpeedButton1Click},
        {"遥控辅导", "不移动鼠标可当连续监看", &TForm1::SpeedButton2Click},
        {"语音广播", nullptr, &TForm1::SpeedButton3Click},
        {"语音对讲", nullptr, &TForm1::SpeedButton4Click},
        {"网上通知", nullptr, &TForm1::SpeedButton5Click},
        {"分组讨论", nullptr, &TForm1::SpeedButton6Click},
        {"锁定系统", nullptr, &TForm1::SpeedButton7Click},
        {"解锁系统", nullptr, &TForm1::SpeedButton8Click},
        {"关闭电脑", nullptr, &TForm1::SpeedButton9Click},
        {"取消举手", nullptr, &TForm1::SpeedButton10Click},
        {"示范教学", nullptr, &TForm1::SpeedButton11Click},
        {"屏幕监看", nullptr, &TForm1::SpeedButton12Click},
        {"远程开机", nullptr, &TForm1::SpeedButton13Click},
        {"班级模型", nullptr, &TForm1::SpeedButton14Click},
        {"网上影院", nullptr, &TForm1::SpeedButton15Click},
    };
    // Pre-incrementing starts the names at 1, so the first row becomes SpeedButton1 and the
    // fifteenth SpeedButton15, matching the slot numbers in the table.
    int n = 0;
    for (const ButtonSpec& spec : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(spec.caption), this);
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(++n));
        if (spec.hint) b->setToolTip(QString::fromUtf8(spec.hint));
        // Clicking a toolbar button does not take keyboard focus from the control that has it.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, spec.slot);
    }
    auto* skinButton1 = new QPushButton(QStringLiteral("选择全部"), this);
    skinButton1->setObjectName(QStringLiteral("SkinButton1"));
    skinButton1->setToolTip(QStringLiteral("提示：F5刷新学生登陆"));
    connect(skinButton1, &QPushButton::clicked, this, &TForm1::SkinButton1Click);
    auto* skinButton2 = new QPushButton(QStringLiteral("启动网络还原"), this);
    skinButton2->setObjectName(QStringLiteral("SkinButton2"));
    connect(skinButton2, &QPushButton::clicked, this, &TForm1::SkinButton2Click);

    // All start disabled; the broadcast switches them on.
    timer1_ = makeTimer(this, "Timer1", 3000);
    // The four timers fire every 3000, 200, 5000 and 100 ms once they are started.
    jiantimer_ = makeTimer(this, "jiantimer", 200);
    qScreenTimer_ = makeTimer(this, "QScreenTimer", 5000);
    timer2_ = makeTimer(this, "Timer2", 100);

    image1_->lower();
    // The design is applied last, after every child created above exists.
    MainLayout::applyDesign(*this);
}

// Appends an entry with a UTF-8 caption and a Latin-1 object name. A null slot leaves the entry
// unconnected. The action is returned so callers can chain setShortcut or setCheckable.
QAction* TForm1::addMenuItem(QMenu* menu, const char* name, const char* caption, void (TForm1::*slot)()) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
}

void TForm1::createMenus() {
    auto separator = [](QMenu* menu, const char* name) {
        // Separators are named too, so they can be found by name like the entries.
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    // The submenu and its entry action get different names. For example, "MenuItem1" gives the
    // menu "MenuItem1Menu" and its action "MenuItem1", so a name lookup finds a single object.
    auto submenu = [this](QMenu* menu, const char* name, const char* caption) {
        QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
        sub->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        return sub;
    };

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* skins = submenu(popupMenu1_, "MenuItem1", "更换皮肤");
    addMenuItem(skins, "MenuItem2", "XP皮肤", &TForm1::MenuItem2Click);
    addMenuItem(skins, "MenuItem3", "XP1皮肤", &TForm1::MenuItem3Click);
    addMenuItem(skins, "MenuItem4", "XP2皮肤", &TForm1::MenuItem4Click);
    addMenuItem(skins, "MenuItem5", "COOL皮肤", &TForm1::MenuItem5Click);
    addMenuItem(skins, "MenuItem6", "COOL1皮肤", &TForm1::MenuItem6Click);
    addMenuItem(skins, "MenuItem7", "APPLE皮肤", &TForm1::MenuItem7Click);
    separator(popupMenu1_, "MenuItem8");
    QMenu* meeting = submenu(popupMenu1_, "MenuItem9", "NetMeeting");
    addMenuItem(meeting, "MenuItem10", "远程呼叫NetMeeting", &TForm1::MenuItem10Click);
    addMenuItem(meeting, "MenuItem11", "远程关闭NetMeeting", &TForm1::MenuItem11Click);
    separator(meeting, "MenuItem12");
    addMenuItem(meeting, "MenuItem13", "桌面锁定(并最小化)", &TForm1::MenuItem13Click);
    addMenuItem(meeting, "MenuItem14", "桌面解锁(保留键盘)", &TForm1::MenuItem14Click);
    separator(meeting, "MenuItem15");
    addMenuItem(meeting, "MenuItem16", "全屏共享的程序", &TForm1::MenuItem16Click);
    addMenuItem(meeting, "MenuItem17", "关闭学生话筒", &TForm1::MenuItem17Click);
    separator(popupMenu1_, "MenuItem18");
    addMenuItem(popupMenu1_, "N6", "登陆用户数量", &TForm1::N6Click);
    addMenuItem(popupMenu1_, "MenuItem19", "快速设置学生机信息(&F)", &TForm1::MenuItem19Click);
    addMenuItem(popupMenu1_, "MenuItem20", "查看学生信息(&L)", &TForm1::MenuItem20Click);
    addMenuItem(popupMenu1_, "MenuItem21", "保存学生信息(&S)", &TForm1::MenuItem21Click);
    QMenu* arrange = submenu(popupMenu1_, "MenuItem22", "排列图标");
    addMenuItem(arrange, "MenuItem23", "恢复原始排列", &TForm1::MenuItem23Click);
    separator(popupMenu1_, "MenuItem24");
    addMenuItem(popupMenu1_, "MenuItem25", "刷新屏幕(IP地址)(&P)", &TForm1::MenuItem25Click)
        ->setShortcut(QKeySequence(Qt::Key_F5));
    separator(popupMenu1_, "MenuItem26");
    addMenuItem(popupMenu1_, "MenuItem27", "全部重新登陆(机名称)", &TForm1::MenuItem27Click)
        ->setShortcut(QKeySequence(Qt::Key_F6));
    // A checkable entry flips its checked state each time it is triggered.
    addMenuItem(popupMenu1_, "MenuItem28", "学生自动登陆！！！", &TForm1::MenuItem28Click)
        ->setCheckable(true);
    separator(popupMenu1_, "MenuItem29");
    addMenuItem(popupMenu1_, "MenuItem30", "校验设置重名(&J)", &TForm1::MenuItem30Click);
    QMenu* resolution = submenu(popupMenu1_, "MenuItem31", "学生机分辨率");
    addMenuItem(resolution, "MenuItem32", "640*480", &TForm1::MenuItem32Click);
    addMenuItem(resolution, "MenuItem33", "800*600", &TForm1::MenuItem33Click);
    addMenuItem(popupMenu1_, "MenuItem34", "文件-发送/接收(&T)", &TForm1::MenuItem34Click);
    addMenuItem(popupMenu1_, "MenuItem35", "强制退出网络教室(&Q)", &TForm1::MenuItem35Click);
    addMenuItem(popupMenu1_, "MenuItem36", "重新启动电脑(&C)", &TForm1::MenuItem36Click);
    addMenuItem(popupMenu1_, "MenuItem37", "广播中途失败恢复(&R)", &TForm1::MenuItem37Click);
    addMenuItem(popupMenu1_, "MenuItem38", "查看进程", &TForm1::MenuItem38Click);
    addMenuItem(popupMenu1_, "MenuItem39", "远程命令", &TForm1::MenuItem39Click);
    addMenuItem(popupMenu1_, "MenuItem40", "学生点名", &TForm1::MenuItem40Click);
    separator(popupMenu1_, "MenuItem41");
    addMenuItem(popupMenu1_, "MenuItem42", "全选(&A)", &TForm1::MenuItem42Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Short-cuts work while the menu is closed.
    for (QAction* a : popupMenu1_->actions())
        if (!a->shortcut().isEmpty()) {
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](QPoint p) { popupMenu1_->popup(mapToGlobal(p)); });

    broadcastMenu_ = new QMenu(this);
    addMenuItem(broadcastMenu_, "CustomItem7", "普通广播", &TForm1::CustomItem7Click);
    addMenuItem(broadcastMenu_, "CustomItem8", "全体广播", &TForm1::CustomItem8Click);
    addMenuItem(broadcastMenu_, "CustomItem9", "IPX广播", &TForm1::CustomItem9Click);
    broadcastMenu_->addSeparator();
    // The same action is shared with the tray menu, so choosing stop from the tray runs N37Click.
    // tray_ must already exist when this runs.
    QAction* stop = addMenuItem(broadcastMenu_, "N37", "停止IP屏幕广播", &TForm1::N37Click);
    tray_->setMenuAction(stop);
    addMenuItem(broadcastMenu_, "IPX1", "停止IPX屏幕广播", &TForm1::IPX1Click);
    qualityMenu_ = new QMenu(this);
    addMenuItem(qualityMenu_, "CustomItem1", "普通音质", &TForm1::CustomItem1Click);
    addMenuItem(qualityMenu_, "CustomItem2", "CD音质", &TForm1::CustomItem2Click);
    intercomMenu_ = new QMenu(this);
    addMenuItem(intercomMenu_, "CustomItem3", "师生对讲", &TForm1::CustomItem3Click);
    addMenuItem(intercomMenu_, "CustomItem4", "学生对讲", &TForm1::CustomItem4Click);
    cinemaMenu_ = new QMenu(this);
    addMenuItem(cinemaMenu_, "CustomItem5", "硬盘文件", &TForm1::CustomItem5Click);
    addMenuItem(cinemaMenu_, "CustomItem6", "光盘文件", &TForm1::CustomItem6Click);
}
