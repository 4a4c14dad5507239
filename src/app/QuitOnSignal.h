#pragma once
// SIGTERM, SIGINT and SIGHUP end every running event loop (a modal box's
// too), so main() returns and the console's objects are destroyed in order:
// the sound server's mix is unloaded and changed volumes are put back. A
// second signal ends the process at once.
class QCoreApplication;

void quitOnSignals(QCoreApplication& app);
