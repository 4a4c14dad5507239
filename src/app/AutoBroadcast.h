#pragma once
// A broadcast that starts by itself, for demos, lab runs and benchmarks.
//   TEACHER_AUTO_BROADCAST=normal|class  once every seat is logged in (at most
//       20 s after start-up), choose that mode and press "开始广播" in the
//       settings window (its settings come from teacher.ini as usual)
//   TEACHER_BROADCAST_STATS  print "TEACHER_BROADCAST started|stopped|stats ..."
//       lines on stdout (stats once a second: bytes sent, restarts)
//   TEACHER_UNATTENDED_BOXES  every message box is printed ("TEACHER_BOX <text>")
//       and closed after half a second, for runs nobody watches
class Dialogs;
class TForm1;
namespace broadcast {
class ScreenBroadcast;
}

void attachAutoBroadcast(TForm1& form, broadcast::ScreenBroadcast& broadcast, Dialogs& dialogs);
