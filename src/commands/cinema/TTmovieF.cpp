/*
 * Plays a film on the console and mirrors each action to the selected seats. Button1Click checks
 * the film's name, shares its folder through CinemaShare and sends the UNC path. Timer2 polls
 * until the player knows the length, which sets the bar's range, and Timer1 moves the bar along
 * with playback. Play, pause, resume, stop, seek and quit each send a command word and act on the
 * local player. The share is removed in done and again in the destructor.
 */
#include "TTmovieF.h"

#include "CinemaShare.h"
#include "commands/ToolContext.h"
#include "commands/ToolText.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "platform/MediaPlayer.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace W = CommandWords;

TTmovieF::TTmovieF(ToolContext& context, CinemaShare& share, std::unique_ptr<MediaPlayer> player,
                   QWidget* parent)
    : QDialog(parent), context_(context), share_(share), player_(std::move(player)) {
    setObjectName(QStringLiteral("TmovieF"));
    setWindowTitle(QStringLiteral("网上影院"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumSize(320, 240);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("网上影院"), Panel1);
    caption->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(caption);
    // The player's video widget is reparented into Panel1 so it sits under the caption, and it
    // stays hidden until a film is opened.
    MediaPlayer1 = player_->videoWidget();
    MediaPlayer1->setParent(Panel1);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    panelLayout->addWidget(MediaPlayer1);
    MediaPlayer1->hide(); // until a film is opened

    MaskEdit1 = new QLineEdit(QStringLiteral("1"), this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // With three characters at most, this field allows up to 999 plays, while playCount itself
    // accepts up to nine digits.
    MaskEdit1->setMaxLength(3);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The maximum is replaced by the film's length once Timer2 can read it.
    TrackBar1->setRange(0, 100);
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    Button1 = button("Button1", "打开(&O)");
    Button2 = button("Button2", "播放(&B)");
    Button3 = button("Button3", "暂停(&P)");
    Button4 = button("Button4", "继续(&C)");
    Button5 = button("Button5", "停止(&S)");
    Button6 = button("Button6", "全屏(&F)");
    Button7 = button("Button7", "退出(&C)");
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 updates the position every half second; Timer2 checks for the length every second.
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);

    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("播放次数："), this));
    count->addWidget(MaskEdit1);
    count->addWidget(TrackBar1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5, Button6, Button7})
        buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addWidget(Panel1, 1);
    top->addLayout(count);
    top->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TTmovieF::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TTmovieF::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TTmovieF::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TTmovieF::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TTmovieF::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TTmovieF::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TTmovieF::Button7Click);
    // Any press on the bar counts, on the handle or beside it.
    TrackBar1->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, &TTmovieF::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TTmovieF::Timer2Timer);
}

TTmovieF::~TTmovieF() {
    // Closed in any way, also by the console ending: the class loses the share.
    share_.unshare();
}

QString TTmovieF::openFilter() {
    return QStringLiteral("电影文件(*.DAT)(*.MPG)(*.AVI) (*.DAT *.MPG *.AVI *.dat *.mpg *.avi);;"
                          "音频文件(*.WAV)(*.MP3)(*.MID) (*.WAV *.MP3 *.MID *.wav *.mp3 *.mid);;"
                          "所有文件(*.*) (*)");
}

std::optional<int> TTmovieF::playCount(const QString& text) {
    qsizetype i = 0;
    // Leading spaces are skipped but trailing ones are not. For example, "  3" gives 3, while "3 "
    // is refused.
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const QString digits = text.mid(i);
    // Nine digits always fit in an int, so toInt cannot overflow. An empty text is refused.
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int n = digits.toInt();
    // A count of zero plays once, so "0" and "000" both give 1.
    return n == 0 ? 1 : n;
}

QString TTmovieF::filmNameProblem(const QString& fileName) {
    // These are the characters that file names on the students' side cannot hold. Control
    // characters below U+0020 are refused as well.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : fileName)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return QStringLiteral(
                       "影片文件名中含有学生机无法打开的字符（\\ / : * ? \" < > |），请改名后再打开：%1")
                .arg(fileName);
    return {};
}

void TTmovieF::sendToSelected(const QByteArray& word, const QByteArray& argument) {
    // Goes to all selected seats, without the per-seat pause that opening a film uses.
    context_.links.SendToSelected(CommandEnvelope::build(word, argument));
}

void TTmovieF::setPlayingButtons(bool on) {
    // Pause, stop, resume and full screen are enabled only while playing. The play button is
    // handled separately.
    for (QPushButton* b : {Button3, Button5, Button4, Button6})
        b->setEnabled(on);
}

void TTmovieF::Button1Click() {
    runGuarded(context_.dialogs, [this] {
        const QString path = context_.dialogs.openFileName(QStringLiteral("打开"), openFilter());
        // A cancelled file dialog changes nothing.
        if (path.isEmpty()) return;
        const QFileInfo film(path);
        // Checked before anything is shared or sent: a name GBK cannot hold would reach the class as "?".
        const std::optional<QByteArray> fileName = ToolText::toGbk(film.fileName());
        if (!fileName) {
            context_.dialogs.message(ToolText::refusedText());
            return;
        }
        // Checked after the GBK test, so a name failing both checks shows the GBK refusal.
        if (const QString problem = filmNameProblem(film.fileName()); !problem.isEmpty()) {
            context_.dialogs.message(problem);
            return;
        }
        MediaPlayer1->show();
        // A missing or empty computer name is reported but does not stop the open, and the path is
        // then sent with an empty computer part.
        const QByteArray computer = context_.computerName ? context_.computerName() : QByteArray();
        if (computer.isEmpty()) context_.dialogs.message(QStringLiteral("无法取得计算机的标识！"));
        player_->setFileName(film.absoluteFilePath());
        TrackBar1->setMinimum(0);
        // The trailing '/' matches the form SharedFolder keeps, so a second film from the same
        // folder leaves the share untouched.
        const QString error = share_.shareFolder(film.absolutePath() + QLatin1Char('/'));
        // A sharing failure is shown, but the open command is still sent to the seats.
        if (!error.isEmpty())
            context_.dialogs.message(QStringLiteral("无法共享影片所在的文件夹，学生将无法打开影片！\n") +
                                     error);
        ClassroomLinks::LoopOptions sleep1;
        sleep1.pause = ClassroomLinks::SeatPause::Sleep1;
        // For example, computer "PC01" and film "a.avi" give "\\PC01\" + the share name +
        // "\a.avi". Sleep1 sets the pause between seats.
        context_.links.SendToSelected(
            CommandEnvelope::build(W::CinemaOpen(), CinemaShare::uncPath(computer, *fileName)), sleep1);
        Timer2->start();
        Button2->setEnabled(true);
        // After opening, only play is enabled; the other controls wait until play is pressed.
        setPlayingButtons(false);
    });
}

void TTmovieF::Timer2Timer() {
    const double length = player_->duration();
    // While the reported duration is 3 or less, the timer keeps polling.
    if (length <= 3) return;
    Timer2->stop();
    // The length is rounded to the nearest whole number, so 125.6 becomes 126. Timer1 uses the
    // same unit, so the bar's value and maximum agree.
    TrackBar1->setMaximum(int(std::lround(length)));
}

void TTmovieF::Timer1Timer() {
    // The bar simply follows the player's position, rounded the same way as the length.
    TrackBar1->setValue(int(std::lround(player_->currentPosition())));
}

void TTmovieF::Button2Click() {
    runGuarded(context_.dialogs, [this] {
        // The timer starts before the count is checked, so a rejected count still leaves the bar
        // following the player.
        Timer1->start();
        const std::optional<int> count = playCount(MaskEdit1->text());
        if (!count) {
            context_.dialogs.message(QStringLiteral("播放次数设置出错！"));
            return;
        }
        // The seats are told the same count the local player uses, before local playback starts.
        sendToSelected(W::CinemaPlay(), QByteArray::number(*count));
        player_->setPlayCount(*count);
        player_->play();
        setPlayingButtons(true);
    });
}

void TTmovieF::Button3Click() {
    runGuarded(context_.dialogs, [this] {
        // The timer is stopped so the bar stays where it is while the film is paused.
        Timer1->stop();
        sendToSelected(W::CinemaPause());
        player_->pause();
    });
}

void TTmovieF::Button4Click() {
    runGuarded(context_.dialogs, [this] {
        Timer1->start();
        sendToSelected(W::CinemaResume());
        player_->play();
    });
}

void TTmovieF::Button5Click() {
    runGuarded(context_.dialogs, [this] {
        // Only the stop word is sent to the seats. The rewind to position 0 below happens locally
        // and on the bar.
        sendToSelected(W::CinemaStop());
        Timer1->stop();
        player_->stop();
        player_->setCurrentPosition(0);
        TrackBar1->setValue(0);
    });
}

void TTmovieF::Button6Click() {
    // Acts only on the console; nothing is sent to the seats.
    player_->setFullScreen();
}

void TTmovieF::TrackBar1MouseDown() {
    runGuarded(context_.dialogs, [this] {
        // Pauses locally and on the seats, so the seek sent on release starts from a still
        // picture.
        Timer1->stop();
        player_->pause();
        sendToSelected(W::CinemaPause());
    });
}

void TTmovieF::TrackBar1MouseUp() {
    runGuarded(context_.dialogs, [this] {
        // The bar's value is in the player's position unit, because Timer1 feeds it the position,
        // and the seats receive the same number.
        player_->setCurrentPosition(TrackBar1->value());
        sendToSelected(W::CinemaSeek(), QByteArray::number(TrackBar1->value()));
        Timer1->start();
    });
}

void TTmovieF::Button7Click() {
    runGuarded(context_.dialogs, [this] {
        // Its destructor rejects the dialog when the lambda ends, by return or by exception, so
        // the window closes even if sending or stopping fails.
        struct CloseAnyway {
            TTmovieF* self;
            ~CloseAnyway() { self->reject(); }
        } closeAnyway{this};
        sendToSelected(W::CinemaQuit());
        Timer1->stop();
        player_->stop();
    });
}

bool TTmovieF::eventFilter(QObject* watched, QEvent* e) {
    // The press is handled at once, while the event still passes on to the bar.
    if (watched == TrackBar1 && e->type() == QEvent::MouseButtonPress) TrackBar1MouseDown();
    // After the bar has taken the release, so its value is where the teacher left it.
    if (watched == TrackBar1 && e->type() == QEvent::MouseButtonRelease)
        QMetaObject::invokeMethod(this, &TTmovieF::TrackBar1MouseUp, Qt::QueuedConnection);
    // The base result is returned, so the bar still receives its press and release events.
    return QDialog::eventFilter(watched, e);
}

void TTmovieF::done(int result) {
    Timer1->stop();
    Timer2->stop();
    // The share is removed as the window closes by any route. The destructor unshares again for
    // the case where the window is destroyed without done.
    share_.unshare();
    QDialog::done(result);
}
