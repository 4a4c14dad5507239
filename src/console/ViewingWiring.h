#pragma once
// Joins the watching of students' screens to the main window: the
// "屏幕监看" button, the seat captions and the cycle interval.
#include "viewing/Monitoring.h"

class TForm1;

// form and monitoring must outlive each other's use here.
void attachMonitoring(TForm1& form, viewing::Monitoring& monitoring);
