/*
 * Points the main window's classroom callbacks at ClassroomLinks. It also connects the links'
 * signals to the refresh and auto-login menu entries, so their enabled and checked state follows
 * the links.
 */
#include "ClassroomWiring.h"

#include "TForm1.h"
#include "base/TeacherError.h"
#include "protocol/ClassroomLinks.h"

#include <QAction>

void attachClassroomLinks(TForm1& form, ClassroomLinks& links) {
    form.links.refreshByIp = [&links] { links.MenuItem25Click(); };
    form.links.reloginByName = [&links] { links.MenuItem27Click(); };
    QAction* autoLogin = form.findChild<QAction*>(QStringLiteral("MenuItem28"));
    // Qt ticks a checkable entry before its handler runs; the mark shows
    // what the handler achieved (a failed listener leaves it off).
    form.links.toggleAutoLogin = [&links, autoLogin] {
        links.MenuItem28Click();
        autoLogin->setChecked(links.autoLoginChecked());
    };
    form.links.openDiscovery = [&links] {
        // A failed discovery open becomes a TeacherError carrying the links' failure text, for the
        // caller to handle.
        if (!links.openDiscovery()) throw TeacherError(ClassroomLinks::discoveryFailedText().toStdString());
    };
    form.links.closeAll = [&links] { links.closeAtExit(); };

    QAction* refresh = form.findChild<QAction*>(QStringLiteral("MenuItem25"));
    // The form is the context object, so this connection ends when the form is destroyed.
    QObject::connect(&links, &ClassroomLinks::connectMenusEnabledChanged, &form,
                     [refresh, autoLogin](bool on) {
                         refresh->setEnabled(on);
                         autoLogin->setEnabled(on);
                     });
    QObject::connect(&links, &ClassroomLinks::autoLoginCheckedChanged, autoLogin, &QAction::setChecked);
}
