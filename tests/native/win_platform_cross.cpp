// The app's Windows platform code that can run under Wine (scripts/checks/wine.sh), built with
// MinGW: the adapter list through GetAdaptersAddresses and the WLAN calls, which under Wine (no
// wireless interface, maybe no WLAN service) must take their error paths gracefully: empty
// results, no crash. Only reading calls: nothing joins or changes a network. Qt-free.
#include "platform/native_adapters.h"
#include "platform/native_wlan.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int problems = 0;

void problem(const std::string& text) {
  std::printf("PROBLEM: %s\n", text.c_str());
  ++problems;
}

bool dotted(const std::string& text, unsigned* value) {
  unsigned a, b, c, d;
  char end;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &end) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  *value = (a << 24) | (b << 16) | (c << 8) | d;
  return true;
}

}  // namespace

int main() {
  const std::vector<NativeAdapter> adapters = listWindowsAdapters();
  int addresses = 0;
  for (const NativeAdapter& a : adapters) {
    if (a.networkInfoList.empty()) problem("an adapter without entries");
    for (const NativeAddressEntry& e : a.networkInfoList) {
      std::printf("adapter %d: %s ip %s mask %s gateway %s\n", a.index, e.name.c_str(),
                  e.ip.c_str(), e.ipMask.c_str(), e.gateway.c_str());
      unsigned ip = 0, mask = 0, gateway = 0;
      if (e.ip.empty()) continue;
      ++addresses;
      if (!dotted(e.ip, &ip)) problem("not an IPv4 address: " + e.ip);
      // A mask is ones, then zeros.
      if (!dotted(e.ipMask, &mask) || (~mask & (~mask + 1)) != 0)
        problem("not a mask: " + e.ipMask);
      if (!e.gateway.empty() && !dotted(e.gateway, &gateway))
        problem("not a gateway: " + e.gateway);
    }
  }

  // Twice, so the second pass closes the first one's handle.
  std::unique_ptr<WlanNative> wlan = createWindowsWlanNative();
  NativeScanPass pass = wlan->scanPass();
  pass = wlan->scanPass();
  const std::optional<std::string> current = wlan->currentSsid();
  std::printf("WLAN: %zu networks, %s\n", pass.ssids.size(),
              current ? ("on " + *current).c_str() : "not connected");
  wlan.reset();

  // Whether the WLAN calls went to wlanapi.dll or found none (the check also runs with it
  // disabled).
  const bool wlanapi = ::GetModuleHandleW(L"wlanapi.dll") != nullptr;
  std::printf("%zu adapters, %d IPv4 addresses, WLAN %zu networks, %s, wlanapi %s\n",
              adapters.size(), addresses, pass.ssids.size(),
              current ? "connected" : "not connected", wlanapi ? "present" : "missing");
  return problems ? 1 : 0;
}
