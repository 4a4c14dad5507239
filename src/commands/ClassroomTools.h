#pragma once
// The remote command and process viewer, the group discussion and the online
// cinema, as one set the main window's handlers reach through TForm1::tools.
// Created in main() (or a test) after the links; main thread only.
#include "Discussion.h"
#include "RemoteCommands.h"
#include "ToolContext.h"
#include "cinema/Cinema.h"

class ClassroomTools {
public:
    // Also installs the process-list reply hook on context.links.
    ClassroomTools(ToolContext context, Cinema::Platform cinemaPlatform);
    ~ClassroomTools();
    ClassroomTools(const ClassroomTools&) = delete;
    ClassroomTools& operator=(const ClassroomTools&) = delete;

    ToolContext context;
    RemoteCommands remote{context};
    Discussion discussion{context};
    Cinema cinema;
};
