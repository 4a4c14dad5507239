#pragma once
// Joins the main window to the student links and class channels: the menu
// actions call into the links, and the menu entries follow the links' state
// (the auto-login check mark, the entries disabled while connecting by IP).
// Both objects must outlive the connection; main thread only.
class ClassroomLinks;
class TForm1;

void attachClassroomLinks(TForm1& form, ClassroomLinks& links);
