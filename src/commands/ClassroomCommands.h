#pragma once
// The classroom command features, made once in main() after the links and
// handed to the main window, whose handlers are one-liners into them.
// Everything referenced by the context must outlive this object.
#include "CommandContext.h"
#include "LockCommands.h"
#include "OtherCommands.h"
#include "PowerCommands.h"
#include "StudentInfo.h"

struct ClassroomCommands {
    ClassroomCommands(CommandContext ctx, OtherCommands::Platform platform)
        : context(std::move(ctx)), lock(context), power(context), other(context, std::move(platform)),
          students(context) {}
    CommandContext context;
    LockCommands lock;
    PowerCommands power;
    OtherCommands other;
    StudentInfo students;
};
