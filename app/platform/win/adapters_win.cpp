// The PC's network adapters through GetAdaptersAddresses. Qt-free: compiled on Windows, and
// syntax-checked on Linux with the MinGW cross compiler (scripts/checks/mingw.sh).
#include "platform/native_adapters.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdio>

namespace {

// Converts in two calls, the first only to learn the size. Null or empty text and a failed
// conversion give an empty string.
std::string utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  // With a length of -1 the count includes the terminating null: "eth" gives n = 4, and the string
  // is cut back to 3.
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::string dotted(const unsigned char* b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

std::string ipv4Of(const SOCKET_ADDRESS& address) {
  if (!address.lpSockaddr || address.lpSockaddr->sa_family != AF_INET) return {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(address.lpSockaddr);
  return dotted(reinterpret_cast<const unsigned char*>(&in->sin_addr));
}

// Sets the leading bits one by one: 20 fills two bytes and the top four bits of the third, giving
// 255.255.240.0. Lengths above 32 count as 32.
std::string maskOf(unsigned prefixLength) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (unsigned bit = 0; bit < prefixLength && bit < 32; ++bit)
    b[bit / 8] |= static_cast<unsigned char>(0x80u >> (bit % 8));
  return dotted(b);
}

}  // namespace

std::vector<NativeAdapter> listWindowsAdapters() {
  constexpr ULONG kFlags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST |
                           GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<unsigned char> buffer(16 * 1024);
  ULONG size = static_cast<ULONG>(buffer.size());
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // On overflow the call stores the size it needs in `size`, and the next turn grows the buffer to
  // that. Adapters may be added between two calls, so even a size just reported can be too small;
  // four attempts bound the loop.
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                    reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
  }
  std::vector<NativeAdapter> adapters;
  if (result != NO_ERROR) return adapters;

  for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); a; a = a->Next) {
    NativeAdapter adapter;
    adapter.index = static_cast<int>(a->IfIndex);
    const std::string name = utf8(a->Description);
    std::string gateway;
    // Stops at the first IPv4 gateway, which is then repeated for each address of the adapter.
    for (auto* g = a->FirstGatewayAddress; g && gateway.empty(); g = g->Next)
      gateway = ipv4Of(g->Address);
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const std::string ip = ipv4Of(u->Address);
      if (ip.empty()) continue;
      adapter.networkInfoList.push_back({gateway, ip, maskOf(u->OnLinkPrefixLength), name});
    }
    // An adapter without an IPv4 address still gets one entry, so its name and index are not lost.
    if (adapter.networkInfoList.empty()) adapter.networkInfoList.push_back({gateway, {}, {}, name});
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}
