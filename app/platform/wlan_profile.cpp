/*
 * Builds a WLAN profile as an XML string. The SSID and the passphrase are decoded from UTF-8 one
 * code point at a time, and each is written as plain ASCII, an entity or a numeric reference, so
 * neither text can open or close an element. The decoder moves its index on by at least one byte
 * per call, which is what ends the escaping loop.
 */
#include "platform/wlan_profile.h"

#include <cstdint>
#include <cstdio>

namespace {

// Decodes one UTF-8 sequence at `i`; returns U+FFFD (and consumes one byte) when invalid.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // `i + extra` is the last index the sequence needs: a two-byte lead at 0 in a one-byte text
  // gives 1 >= 1 and is refused.
  if (i + extra >= s.size()) {  // truncated sequence
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Consumes only the lead byte, so the one that broke the sequence is decoded afresh: C3 41
      // gives U+FFFD and then "A".
      ++i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xC0 | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past the last code point. C0 80 decodes to 0,
  // below the two-byte minimum of 0x80.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::string xmlEscapeAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decodeUtf8(text, i);
    switch (c) {
      case U'&':
        out += "&amp;";
        break;
      case U'<':
        out += "&lt;";
        break;
      case U'>':
        out += "&gt;";
        break;
      case U'"':
        out += "&quot;";
        break;
      case U'\'':
        out += "&apos;";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else if (c == U'\t' || c == U'\n' || c == U'\r' || c >= 0x80) {
          char buf[16];
          // U+00E9 becomes "&#xE9;". The longest reference, "&#x10FFFF;", has 10 characters and
          // fits.
          std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(c));
          out += buf;
        }
        // Other control characters cannot appear in an XML 1.0 document at all; they are left
        // out rather than making the profile unreadable.
        break;
    }
  }
  return out;
}

std::string buildWlanProfileXml(std::string_view ssid, std::string_view passphrase) {
  const std::string name = xmlEscapeAscii(ssid);
  std::string xml;
  xml += "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n";
  xml += "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\n";
  xml += "  <name>" + name + "</name>\n";
  xml +=
      "  <SSIDConfig>\n    <SSID>\n      <name>" + name + "</name>\n    </SSID>\n  </SSIDConfig>\n";
  xml += "  <connectionType>ESS</connectionType>\n";
  xml += "  <connectionMode>auto</connectionMode>\n";
  xml += "  <autoSwitch>false</autoSwitch>\n";
  xml += "  <MSM>\n    <security>\n";
  xml += "      <authEncryption>\n";
  xml += "        <authentication>WPA2PSK</authentication>\n";
  xml += "        <encryption>AES</encryption>\n";
  xml += "        <useOneX>false</useOneX>\n";
  xml += "      </authEncryption>\n";
  xml += "      <sharedKey>\n";
  xml += "        <keyType>passPhrase</keyType>\n";
  // Declares the key material below to be unencrypted, so the returned string holds the passphrase
  // in readable form and must stay out of logs.
  xml += "        <protected>false</protected>\n";
  xml += "        <keyMaterial>" + xmlEscapeAscii(passphrase) + "</keyMaterial>\n";
  xml += "      </sharedKey>\n";
  xml += "    </security>\n  </MSM>\n";
  xml += "</WLANProfile>\n";
  return xml;
}
