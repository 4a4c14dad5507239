// TForm1: handlers whose features plug in later. Each is connected to its
// button, menu entry or short-cut now and does nothing until then.
#include "TForm1.h"

void TForm1::SpeedButton2Click() {}
void TForm1::SpeedButton5Click() {}
void TForm1::SpeedButton6Click() {}
void TForm1::SpeedButton7Click() {}
void TForm1::SpeedButton8Click() {}
void TForm1::SpeedButton9Click() {}
void TForm1::SpeedButton10Click() {}
void TForm1::SpeedButton11Click() {}
void TForm1::SpeedButton12Click() {}
void TForm1::SpeedButton13Click() {}
void TForm1::CustomItem1Click() {}
void TForm1::CustomItem2Click() {}
void TForm1::CustomItem3Click() {}
void TForm1::CustomItem4Click() {}
void TForm1::CustomItem5Click() {}
void TForm1::CustomItem6Click() {}
void TForm1::CustomItem9Click() {}
void TForm1::SkinButton2Click() {}
void TForm1::ListView1DblClick() {}
void TForm1::MenuItem10Click() {}
void TForm1::MenuItem11Click() {}
void TForm1::MenuItem13Click() {}
void TForm1::MenuItem14Click() {}
void TForm1::MenuItem16Click() {}
void TForm1::MenuItem17Click() {}
void TForm1::MenuItem19Click() {}
void TForm1::MenuItem20Click() {}
void TForm1::MenuItem21Click() {}
void TForm1::MenuItem30Click() {}
void TForm1::MenuItem32Click() {}
void TForm1::MenuItem33Click() {}
void TForm1::MenuItem34Click() {}
void TForm1::MenuItem35Click() {}
void TForm1::MenuItem36Click() {}
void TForm1::MenuItem38Click() {}
void TForm1::MenuItem39Click() {}
void TForm1::MenuItem40Click() {}
