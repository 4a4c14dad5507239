// TForm1: handlers of the features. Each is connected to its button, menu
// entry or short-cut; those whose feature has not arrived yet do nothing.
#include "TForm1.h"
#include "commands/ClassroomCommands.h"

// Runs f only when commands is set; otherwise the handler does nothing. The template is defined in
// this file, so only the handlers below use it.
template <typename F> void TForm1::withCommands(F&& f) {
    if (commands) f(*commands);
}

// links.tutorSeat is filled by attachTutoring. If it is empty, the click does nothing.
void TForm1::SpeedButton2Click() {
    if (links.tutorSeat) links.tutorSeat();
}
void TForm1::SpeedButton5Click() {
    // Each handler passes the click to one group of commands (lock, power, students or other),
    // calling the member with the same name.
    withCommands([](ClassroomCommands& c) { c.lock.SpeedButton5Click(); });
}
void TForm1::SpeedButton7Click() {
    withCommands([](ClassroomCommands& c) { c.lock.SpeedButton7Click(); });
}
void TForm1::SpeedButton8Click() {
    withCommands([](ClassroomCommands& c) { c.lock.SpeedButton8Click(); });
}
void TForm1::SpeedButton9Click() {
    withCommands([](ClassroomCommands& c) { c.power.SpeedButton9Click(); });
}
void TForm1::SpeedButton10Click() {
    withCommands([](ClassroomCommands& c) { c.other.SpeedButton10Click(); });
}
// demonstrateSeat comes from attachTutoring, and monitorSeat comes from attachMonitoring.
void TForm1::SpeedButton11Click() {
    if (links.demonstrateSeat) links.demonstrateSeat();
}
void TForm1::SpeedButton12Click() {
    if (links.monitorSeat) links.monitorSeat();
}
void TForm1::SpeedButton13Click() {
    withCommands([](ClassroomCommands& c) { c.power.SpeedButton13Click(); });
}
// The body is empty, so choosing IPX broadcast does nothing.
void TForm1::CustomItem9Click() {}
void TForm1::SkinButton2Click() {
    withCommands([](ClassroomCommands& c) { c.other.SkinButton2Click(); });
}
// A double click on a seat goes to the students group, like the student information menu entries.
void TForm1::ListView1DblClick() {
    withCommands([](ClassroomCommands& c) { c.students.ListView1DblClick(); });
}
void TForm1::MenuItem10Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem10Click(); });
}
void TForm1::MenuItem11Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem11Click(); });
}
void TForm1::MenuItem13Click() {
    withCommands([](ClassroomCommands& c) { c.lock.MenuItem13Click(); });
}
void TForm1::MenuItem14Click() {
    withCommands([](ClassroomCommands& c) { c.lock.MenuItem14Click(); });
}
void TForm1::MenuItem16Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem16Click(); });
}
void TForm1::MenuItem19Click() {
    withCommands([](ClassroomCommands& c) { c.students.MenuItem19Click(); });
}
void TForm1::MenuItem20Click() {
    withCommands([](ClassroomCommands& c) { c.students.MenuItem20Click(); });
}
void TForm1::MenuItem21Click() {
    withCommands([](ClassroomCommands& c) { c.students.MenuItem21Click(); });
}
void TForm1::MenuItem30Click() {
    withCommands([](ClassroomCommands& c) { c.students.MenuItem30Click(); });
}
void TForm1::MenuItem32Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem32Click(); });
}
void TForm1::MenuItem33Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem33Click(); });
}
void TForm1::MenuItem34Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem34Click(); });
}
void TForm1::MenuItem35Click() {
    withCommands([](ClassroomCommands& c) { c.power.MenuItem35Click(); });
}
void TForm1::MenuItem36Click() {
    withCommands([](ClassroomCommands& c) { c.power.MenuItem36Click(); });
}
void TForm1::MenuItem40Click() {
    withCommands([](ClassroomCommands& c) { c.other.MenuItem40Click(); });
}
