/*
 * Connects the tutor and demonstrate buttons to the tutoring object through form.links, then gives
 * Tutoring callbacks that capture the form by reference: its parent window, reading and storing
 * the console's computer name, and a seat's display caption.
 */
#include "TutoringWiring.h"

#include "TForm1.h"
#include "roster/StudentRoster.h"

void attachTutoring(TForm1& form, viewing::Tutoring& t) {
    form.links.tutorSeat = [&t] { t.SpeedButton2Click(); };
    form.links.demonstrateSeat = [&t] { t.SpeedButton11Click(); };
    t.windowParent = &form;
    t.computerName = [&form] { return form.LocalComputerName; };
    t.storeComputerName = [&form](const QByteArray& name) { form.LocalComputerName = name; };
    t.seatCaption = [&form](int seat) {
        StudentRoster& r = form.roster();
        // A seat outside 0 to seatCount()-1 gives an empty caption instead of a roster lookup.
        if (seat < 0 || seat >= r.seatCount()) return QString();
        return r.data(r.index(seat), Qt::DisplayRole).toString();
    };
}
