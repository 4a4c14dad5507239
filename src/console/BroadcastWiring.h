#pragma once
// Joins the screen broadcast to the main window: its menu entries, the tray,
// the pointer watcher, the F11 key and the settings window.
#include "broadcast/ScreenBroadcast.h"

class Dialogs;
class TForm1;

// The main window's Timer1, jiantimer and QScreenTimer, for the broadcast.
broadcast::BroadcastTimers broadcastTimersOf(TForm1& form);

// form, broadcast and dialogs must outlive each other's use here.
void attachScreenBroadcast(TForm1& form, broadcast::ScreenBroadcast& broadcast, Dialogs& dialogs);
