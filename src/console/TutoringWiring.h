#pragma once
// Joins remote tutoring and demonstration to the main window: the two
// buttons, the seat captions and the console's computer name.
#include "viewing/Tutoring.h"

class TForm1;

// form and tutoring must outlive each other's use here.
void attachTutoring(TForm1& form, viewing::Tutoring& tutoring);
