#pragma once
// The console's exception type. Operations that fail (sockets, conversions,
// files) throw it; one place per event handler catches it and shows what()
// in an error box (see Dialogs / runGuarded), then the console carries on.
#include <stdexcept>
#include <string>

class TeacherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
