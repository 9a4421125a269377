#pragma once

#include <QByteArray>
#include <QString>

// The failure text of an HTTP status: the reply's reason phrase (read as ISO-8859-1), or, when
// the reply has none (HTTP/2 replies never do), the standard phrase of the code, or "HTTP status
// N" for a code without one. Never empty.
QString httpStatusText(int status, const QByteArray& reasonPhrase);
