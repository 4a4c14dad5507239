/*
 * Routes process-list replies from the student links to the remote viewer for as long as this
 * object lives.
 */
#include "ClassroomTools.h"

#include "protocol/ClassroomLinks.h"

ClassroomTools::ClassroomTools(ToolContext c, Cinema::Platform cinemaPlatform)
    : context(std::move(c)), cinema(context, std::move(cinemaPlatform)) {
    context.links.onProcessList = [this](const QList<QByteArray>& lines) { remote.showProcessList(lines); };
}

ClassroomTools::~ClassroomTools() {
    // Cleared here so a later reply cannot call into the destroyed viewer.
    context.links.onProcessList = nullptr;
}
