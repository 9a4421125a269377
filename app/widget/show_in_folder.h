#pragma once

#include <QString>

#include <functional>

// "Show in folder": opens a folder in the desktop's file manager (QDesktopServices). Tests
// install an opener that records the call instead of starting a file manager.
namespace show_in_folder {
using Opener = std::function<bool(const QString& folder)>;

// Opens `folder`; false when the desktop could not.
bool open(const QString& folder);
// Every later open goes to `opener` (none: the desktop again).
void setOpener(Opener opener);
}  // namespace show_in_folder
