#pragma once
// The two waits that keep the main loop running. Main thread only.
#include <QByteArray>

class TEventSocket;

// Dispatches events until ms milliseconds have passed since the call. Other
// handlers (sockets, timers, clicks) run in the middle of the caller.
void PumpFor(int ms);

// SendText, then keep the socket sending until everything has left it, the
// socket closes or timeoutMs passes, so a peer that stops reading cannot hang
// the console. Returns true when everything was handed to the network.
// Throws like SendText (not connected).
bool SendAndDrain(TEventSocket& socket, const QByteArray& text, int timeoutMs = 2000);
