#include "console/TutoringWiring.h"
#include "ConsoleFixture.h"
#include "platform/FakeInputInjector.h"
#include "protocol/ClassroomLinks.h"
#include "viewing/Tutoring.h"

namespace {

using TutoringWiring = ConsoleFixture;

// Later words (discussion lines, the next seed) name the console as the
// handshake left it.
TEST_F(TutoringWiring, TheSeedHandshakeLowersTheConsolesOwnName) {
    TForm1& f = create();
    f.LocalComputerName = "Teacher-PC";
    ClassroomLinks classroom(f.roster(), dialogs, f.iniPath());
    FakeInputInjector injector;
    viewing::Tutoring t(f.roster(), classroom, dialogs, injector);
    attachTutoring(f, t);
    t.seedQuery();
    EXPECT_EQ(f.LocalComputerName, QByteArray("teacher-pc"));
}

} // namespace
