#pragma once

// Qt-free: the Windows adapter listing produces these records, so it compiles with the MinGW
// cross compiler. They mirror the network-interface-info channel's reply.

#include <string>
#include <vector>

struct NativeAddressEntry {
  std::string gateway;  // default gateway, dotted decimal; empty when there is none
  std::string ip;       // IPv4 address, dotted decimal; empty when the adapter has none
  std::string ipMask;   // its mask, dotted decimal
  std::string name;     // the adapter as the system describes it (UTF-8)
};

struct NativeAdapter {
  int index = 0;
  std::vector<NativeAddressEntry> networkInfoList;
};

#ifdef _WIN32
// GetAdaptersAddresses (platform/win/adapters_win.cpp).
std::vector<NativeAdapter> listWindowsAdapters();
#endif
