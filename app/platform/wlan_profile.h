#pragma once

// Qt-free so the Windows WLAN code can use it; tested on every platform.

#include <string>
#include <string_view>

// Text for an XML element: the characters XML reserves become entity references, and
// everything outside ASCII a numeric character reference, so the document really is the
// US-ASCII it declares. `text` is UTF-8; invalid bytes become U+FFFD.
std::string xmlEscapeAscii(std::string_view text);

// The WLAN profile document for a WPA2-PSK (AES) network with automatic connection; the profile
// is named after the SSID. `ssid` and `passphrase` are UTF-8.
std::string buildWlanProfileXml(std::string_view ssid, std::string_view passphrase);
