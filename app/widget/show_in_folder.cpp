/*
 * Sends a folder to the installed opener if there is one, else to the desktop as a file URL.
 */
#include "widget/show_in_folder.h"

#include <QDesktopServices>
#include <QUrl>

namespace show_in_folder {
namespace {
// Built on first use and empty until setOpener() fills it.
Opener& installed() {
  static Opener opener;
  return opener;
}
}  // namespace

bool open(const QString& folder) {
  if (installed()) return installed()(folder);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void setOpener(Opener opener) {
  installed() = std::move(opener);
}
}  // namespace show_in_folder
