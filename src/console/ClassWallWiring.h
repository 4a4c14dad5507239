#pragma once
// Joins the class wall to the main window: a small button beside "屏幕监看",
// an entry in the main window's menu, the seat captions, and the hand-over
// between the wall and the monitoring window (one takes picture mode at a time);
// tutoring and demonstration close the wall first (attach it after them).
#include "viewing/ClassWall.h"
#include "viewing/Monitoring.h"

class TForm1;

// All three must outlive each other's use here.
void attachClassWall(TForm1& form, viewing::ClassWall& wall, viewing::Monitoring& monitoring);
