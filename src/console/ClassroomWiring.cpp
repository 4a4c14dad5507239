#include "ClassroomWiring.h"

#include "TForm1.h"
#include "base/TeacherError.h"
#include "protocol/ClassroomLinks.h"

#include <QAction>

void attachClassroomLinks(TForm1& form, ClassroomLinks& links) {
    form.links.refreshByIp = [&links] { links.MenuItem25Click(); };
    form.links.reloginByName = [&links] { links.MenuItem27Click(); };
    form.links.toggleAutoLogin = [&links] { links.MenuItem28Click(); };
    form.links.openDiscovery = [&links] {
        if (!links.openDiscovery()) throw TeacherError(ClassroomLinks::discoveryFailedText().toStdString());
    };
    form.links.closeAll = [&links] { links.closeAtExit(); };

    QAction* refresh = form.findChild<QAction*>(QStringLiteral("MenuItem25"));
    QAction* autoLogin = form.findChild<QAction*>(QStringLiteral("MenuItem28"));
    QObject::connect(&links, &ClassroomLinks::connectMenusEnabledChanged, &form,
                     [refresh, autoLogin](bool on) {
                         refresh->setEnabled(on);
                         autoLogin->setEnabled(on);
                     });
    QObject::connect(&links, &ClassroomLinks::autoLoginCheckedChanged, autoLogin, &QAction::setChecked);
}
