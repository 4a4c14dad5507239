#include "VoiceWiring.h"

#include "TForm1.h"
#include "TrayControl.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"

void attachVoiceBroadcast(TForm1& form, voice::VoiceBroadcast& v, ClassroomLinks& classroom,
                          broadcast::ScreenBroadcast& b) {
    form.links.voiceBroadcastButton = [&v] { v.SpeedButton3Click(); };
    form.links.normalVoice = [&v] { v.CustomItem1Click(); };
    form.links.cdVoice = [&v] { v.CustomItem2Click(); };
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
        classroom.SendToSelected(CommandEnvelope::build(word));
    };

    b.desk.startVoice = [&v] { v.startScreenVoice(); };
    b.desk.stopVoice = [&v] { v.stopScreenVoice(); };
}
