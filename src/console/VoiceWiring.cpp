/*
 * Joins the voice broadcast and the intercom to the window in both directions. Form-side links
 * call into the voice objects. The voice objects' desk callbacks call back into the form, the
 * tray, the roster, the screen broadcast and the classroom connections. Every lambda captures by
 * reference, so the objects must stay alive as long as the callbacks can run.
 */
#include "VoiceWiring.h"

#include "TForm1.h"
#include "TrayControl.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"

#include <QAction>
#include <QThread>

void attachVoiceBroadcast(TForm1& form, voice::VoiceBroadcast& v, ClassroomLinks& classroom,
                          broadcast::ScreenBroadcast& b) {
    form.links.voiceBroadcastButton = [&v] { v.SpeedButton3Click(); };
    form.links.normalVoice = [&v] { v.CustomItem1Click(); };
    form.links.cdVoice = [&v] { v.CustomItem2Click(); };
    // A tray click stops the voice broadcast only when the tray hint is one of its two hints. When
    // the hint belongs to another broadcast, the click does nothing here.
    form.links.trayVoiceStop = [&v, &form] {
        const QString hint = form.tray().hint();
        if (hint == voice::VoiceBroadcast::CdBroadcastHint() ||
            hint == voice::VoiceBroadcast::NormalBroadcastHint())
            v.N42Click();
    };

    v.desk.selectionCount = [&form] { return form.roster().selectionCount(); };
    v.desk.selectAll = [&form] { form.MenuItem42Click(); };
    v.desk.showQualityMenu = [&form] { form.showVoiceQualityMenu(); };
    v.desk.stopScreenBroadcastFlag = [&b] { b.BroadcastRunning = false; };
    v.desk.hideMainWindow = [&form] { form.hide(); };
    v.desk.trayHint = [&form] { return form.tray().hint(); };
    v.desk.setTrayHint = [&form](const QString& hint) { form.tray().setHint(hint); };
    v.desk.sendToSelected = [&classroom](const QByteArray& word) {
        // Words for selected seats are wrapped by CommandEnvelope::build before sending. The
        // intercom callbacks below send their bytes unwrapped.
        classroom.SendToSelected(CommandEnvelope::build(word));
    };

    b.desk.startVoice = [&v] { v.startScreenVoice(); };
    b.desk.stopVoice = [&v] { v.stopScreenVoice(); };
}

void attachIntercom(TForm1& form, voice::Intercom& intercom, ClassroomLinks& classroom) {
    form.links.teacherIntercom = [&intercom] { intercom.CustomItem3Click(); };
    form.links.studentIntercom = [&intercom] { intercom.CustomItem4Click(); };
    form.links.microphoneSwitch = [&intercom] { intercom.MenuItem17Click(); };
    auto& d = intercom.desk;
    d.sendToSeat = [&classroom](int seat, const QByteArray& m) { classroom.SendToSeat(seat, m); };
    d.sendToSelected = [&classroom](const QByteArray& m) { classroom.SendToSelected(m); };
    d.sendToUnselected = [&classroom](const QByteArray& m) { classroom.SendToUnselected(m); };
    d.requireSelection = [&classroom] {
        return classroom.RequireSelection(ClassroomLinks::SelectionRule::Any);
    };
    // When classroom.pause is unset, this falls back to QThread::msleep, which blocks the calling
    // thread for ms milliseconds.
    d.pause = [&classroom](int ms) {
        if (classroom.pause)
            classroom.pause(ms);
        else
            QThread::msleep(ulong(ms));
    };
    // The lookup runs once, here, and searches the form's whole child tree. If MenuItem17 does not
    // exist yet, the caption reads as empty and setting it does nothing.
    QAction* microphone = form.findChild<QAction*>(QStringLiteral("MenuItem17"));
    d.microphoneCaption = [microphone] { return microphone ? microphone->text() : QString(); };
    d.setMicrophoneCaption = [microphone](const QString& caption) {
        if (microphone) microphone->setText(caption);
    };
}
