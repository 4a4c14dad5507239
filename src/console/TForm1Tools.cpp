// TForm1: handlers of the remote command, discussion and cinema features.
#include "TForm1.h"
#include "commands/ClassroomTools.h"

void TForm1::SpeedButton6Click() {
    if (tools) tools->discussion.SpeedButton6Click();
}
void TForm1::MenuItem38Click() {
    if (tools) tools->remote.MenuItem38Click();
}
void TForm1::MenuItem39Click() {
    if (tools) tools->remote.MenuItem39Click();
}
void TForm1::CustomItem5Click() {
    if (tools) tools->cinema.CustomItem5Click();
}
void TForm1::CustomItem6Click() {
    if (tools) tools->cinema.CustomItem6Click();
}
