// Removing a chapter's, a lesson's or a course's files from the computer:
// the window's part of the removal that the tree rows start.
#include "ui/MainWindow.h"

#include "engine/Core.h"
