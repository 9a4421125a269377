#pragma once

#include <QString>

#include <optional>

// Names from the telescope or the update server that become files on this computer.
namespace file_names {

// True when `name` can be used as exactly one file or folder name inside a chosen folder on
// every platform the application runs on: not empty, not "." or "..", no "/", "\", ":" or
// NUL, not ending in a dot or a blank, and not a Windows device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension, in any case). The rules hold
// on every platform so that a name refused on Windows is refused everywhere.
bool isSinglePathComponent(const QString& name);

// True when `name` may be sent to the telescope as one album, folder or file name: not empty,
// not "." or "..", no "/", "\" or NUL. A request with any other name could reach another file
// or the whole album, so none is ever sent.
bool isTelescopeName(const QString& name);
// "Refused to send a request for the name "…": it is not a single name on the telescope."
QString refusedNameText(const QString& name);

// The local name a listed name is saved under: its last path component (after the last "/"
// or "\"), or none when that is not a single path component.
std::optional<QString> localFileName(const QString& name);

// `folder` + "/" + `name`, written out rather than resolved: resolving would let a name such
// as "C:x" or "/x" that slipped through name a place outside the folder.
QString joinPath(const QString& folder, const QString& name);

}  // namespace file_names
