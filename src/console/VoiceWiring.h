#pragma once
// Joins the voice broadcast to the main window: the "语音广播" button and its
// quality menu, the tray click that ends it, the seats, and the voice of the
// IP screen broadcast.
#include "broadcast/ScreenBroadcast.h"
#include "voice/Intercom.h"
#include "voice/VoiceBroadcast.h"

class ClassroomLinks;
class TForm1;

// All four must outlive the window's use of them.
void attachVoiceBroadcast(TForm1& form, voice::VoiceBroadcast& voice, ClassroomLinks& classroom,
                          broadcast::ScreenBroadcast& screenBroadcast);

// The intercom's two menu entries and the microphone switch of the context menu.
void attachIntercom(TForm1& form, voice::Intercom& intercom, ClassroomLinks& classroom);
