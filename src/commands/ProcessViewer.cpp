/*
 * Shows one student's process list and turns a choice into close requests. setEntries decodes each
 * GBK entry for display, sorts the list, and keeps the original bytes on each item under
 * BytesRole; shownEntries reads those bytes back in display order. Clicking an entry copies it
 * into the class-name field and remembers its text and bytes, so Button2Click can send the exact
 * bytes while the field is left unchanged. Both send buttons close the window with accept once the
 * request has gone out.
 */
#include "ProcessViewer.h"

#include "ToolContext.h"
#include "ToolText.h"
#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "platform/Guarded.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace W = CommandWords;

namespace {
// Item data role that holds an entry's raw bytes as received, beside the decoded display text.
constexpr int BytesRole = Qt::UserRole + 1;
}

Tjingchengf::Tjingchengf(ToolContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("jingchengf"));
    setWindowTitle(QStringLiteral("查看进程"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setUniformItemSizes(true); // a long list shows at once
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new QPushButton(QStringLiteral("关闭进程"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关闭类"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("退出"), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* classRow = new QHBoxLayout;
    classRow->addWidget(new QLabel(QStringLiteral("类名称："), this));
    classRow->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* top = new QVBoxLayout(this);
    top->addWidget(ListBox1);
    top->addLayout(classRow);
    top->addLayout(buttons);
    resize(420, 360);

    connect(ListBox1, &QListWidget::itemClicked, this, &Tjingchengf::ListBox1Click);
    connect(Button1, &QPushButton::clicked, this, &Tjingchengf::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tjingchengf::Button2Click);
    // 退出 closes the window with reject and sends nothing.
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
}

void Tjingchengf::setEntries(const QList<QByteArray>& entries) {
    struct Entry {
        QString text;
        QByteArray bytes;
    };
    std::vector<Entry> sorted;
    sorted.reserve(size_t(entries.size()));
    for (const QByteArray& e : entries)
        sorted.push_back({gbk::toUnicode(e), e});
    // The sort is stable, so entries that differ only in case, such as "a.exe" and "A.EXE", keep
    // the order of the reply.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    ListBox1->clear();
    for (const Entry& e : sorted) {
        auto* item = new QListWidgetItem(e.text);
        item->setData(BytesRole, e.bytes);
        ListBox1->addItem(item);
    }
    // A freshly filled list starts with an empty class-name field.
    Edit1->clear();
}

QList<QByteArray> Tjingchengf::shownEntries() const {
    QList<QByteArray> out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out.append(ListBox1->item(i)->data(BytesRole).toByteArray());
    return out;
}

void Tjingchengf::ListBox1Click() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    // Both bytes and text are kept, because Button2Click compares the field with copiedText_ to
    // decide whether the stored bytes still apply.
    copiedBytes_ = item->data(BytesRole).toByteArray();
    copiedText_ = item->text();
    Edit1->setText(copiedText_);
}

void Tjingchengf::Button1Click() {
    runGuarded(context_.dialogs, [this] {
        StudentRoster& roster = context_.roster;
        // The focus makes the first entry current without choosing it: only a
        // selected entry counts.
        const QList<QListWidgetItem*> chosen = ListBox1->selectedItems();
        QListWidgetItem* item = chosen.isEmpty() ? nullptr : chosen.first();
        // The message is reached only when at least one seat is selected and online. With no such
        // seat, the loop sends nothing and the window still closes through accept.
        for (int k = 0; k < roster.seatCount(); ++k) {
            if (!roster.isSelected(k) || !roster.isOnline(k)) continue;
            if (!item) {
                // Nothing chosen: say so and stay open, nothing sent.
                context_.dialogs.message(QStringLiteral("请先在列表中选择要关闭的进程！"));
                return;
            }
            // Each qualifying seat gets its own request, carrying the item's stored bytes rather
            // than a re-encoding of its text.
            context_.links.SendToSeat(
                k, CommandEnvelope::build(W::CloseProcess(), item->data(BytesRole).toByteArray()));
        }
        accept();
    });
}

void Tjingchengf::Button2Click() {
    runGuarded(context_.dialogs, [this] {
        // An entry copied unchanged is sent with its own bytes, even those GBK cannot decode.
        std::optional<QByteArray> name = Edit1->text() == copiedText_ && !copiedText_.isEmpty()
                                             ? copiedBytes_
                                             : ToolText::toGbk(Edit1->text());
        // Text that ToolText::toGbk cannot encode yields no name, so the refusal is shown and the
        // window stays open.
        if (!name) {
            context_.dialogs.message(ToolText::refusedText());
            return;
        }
        // Unlike 关闭进程, the class request goes to the selection as a whole through SendToSelected,
        // without the online check that Button1Click makes.
        context_.links.SendToSelected(CommandEnvelope::build(W::CloseWindowClass(), *name));
        accept();
    });
}
