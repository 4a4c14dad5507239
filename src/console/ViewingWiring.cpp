/*
 * Connects the monitoring button to Monitoring through form.links and gives Monitoring the form as
 * parent window, the model's repeat time, and seat captions, which are empty for out-of-range
 * seats.
 */
#include "ViewingWiring.h"

#include "TForm1.h"
#include "roster/StudentRoster.h"

void attachMonitoring(TForm1& form, viewing::Monitoring& m) {
    form.links.monitorSeat = [&m] { m.SpeedButton12Click(); };
    m.windowParent = &form;
    m.repeatTime = [&form] { return form.model.repeatTime; };
    m.seatCaption = [&form](int seat) {
        StudentRoster& r = form.roster();
        if (seat < 0 || seat >= r.seatCount()) return QString();
        return r.data(r.index(seat), Qt::DisplayRole).toString();
    };
}
