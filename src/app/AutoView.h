#pragma once
// A students'-screen view that opens by itself, for lab runs and benchmarks.
//   TEACHER_AUTO_VIEW=monitor  once every seat is logged in (at most 20 s after
//       start-up), select seat 0 and press "屏幕监看"; prints
//       "TEACHER_VIEW shown=<n>" on stdout after each picture drawn
//   TEACHER_AUTO_VIEW=wall  the same moment, open the class wall; prints
//       "TEACHER_VIEW round=<n> ms=<since open> tiles=<seat>:<x>,<y>,<w>,<h>;..."
//       after each round (the picture areas of the tiles, in screen pixels)
class TForm1;
namespace viewing {
class ClassWall;
class Monitoring;
} // namespace viewing

void attachAutoView(TForm1& form, viewing::Monitoring& monitoring, viewing::ClassWall& wall);
