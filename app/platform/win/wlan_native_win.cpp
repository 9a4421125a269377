// Wi-Fi through the Windows WLAN API. Qt-free: compiled on Windows, syntax-checked on Linux with
// the MinGW cross compiler (scripts/checks/mingw.sh) and run under Wine (scripts/checks/wine.sh).
#include "platform/native_wlan.h"
#include "platform/wlan_profile.h"

// clang-format off
#include <windows.h>
#include <wlanapi.h>
// clang-format on

#include <cstdio>

namespace {

constexpr DWORD kClientVersion = 2;
// WLAN_AVAILABLE_NETWORK_INCLUDE_ALL_MANUAL_HIDDEN_PROFILES
constexpr DWORD kIncludeAllManualHiddenProfiles = 2;
// dot11_phy_type_ht (802.11n) and dot11_phy_type_vht (802.11ac); MinGW's headers lack the latter.
constexpr int kPhyHt = 7;
constexpr int kPhyVht = 8;

// wlanapi.dll, loaded when first needed: Windows without the WLAN service (Server editions
// without the Wireless LAN feature) has no such DLL, and linking it would stop the whole app
// from starting there; without it every call takes its error path.
struct WlanApi {
  // decltype takes the exact signature and calling convention from the header without evaluating
  // the name, so no import of the function is created.
  decltype(&::WlanOpenHandle) openHandle = nullptr;
  decltype(&::WlanCloseHandle) closeHandle = nullptr;
  decltype(&::WlanEnumInterfaces) enumInterfaces = nullptr;
  decltype(&::WlanScan) scan = nullptr;
  decltype(&::WlanGetNetworkBssList) getNetworkBssList = nullptr;
  decltype(&::WlanGetAvailableNetworkList) getAvailableNetworkList = nullptr;
  decltype(&::WlanQueryInterface) queryInterface = nullptr;
  decltype(&::WlanDisconnect) disconnect = nullptr;
  decltype(&::WlanSetProfile) setProfile = nullptr;
  decltype(&::WlanFreeMemory) freeMemory = nullptr;
  // True only when every pointer above was found; check it before calling through any of them.
  bool loaded = false;
};

// `all` carries over from call to call: one missing function turns it false, and later successes
// cannot turn it back.
template <typename Function>
void resolve(HMODULE module, const char* name, Function& function, bool& all) {
  // Through the generic function type, which GCC accepts as a cast between function types.
  function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
  all = all && function;
}

const WlanApi& wlanApi() {
  // Runs once, also when several threads arrive together. A failed load is kept as well, so the
  // DLL is not looked for again until the next start.
  static const WlanApi api = [] {
    WlanApi a;
    // Restricted to the system directory, so a DLL of the same name beside the program is not
    // picked up.
    const HMODULE module = ::LoadLibraryExW(L"wlanapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return a;
    bool all = true;
    resolve(module, "WlanOpenHandle", a.openHandle, all);
    resolve(module, "WlanCloseHandle", a.closeHandle, all);
    resolve(module, "WlanEnumInterfaces", a.enumInterfaces, all);
    resolve(module, "WlanScan", a.scan, all);
    resolve(module, "WlanGetNetworkBssList", a.getNetworkBssList, all);
    resolve(module, "WlanGetAvailableNetworkList", a.getAvailableNetworkList, all);
    resolve(module, "WlanQueryInterface", a.queryInterface, all);
    resolve(module, "WlanDisconnect", a.disconnect, all);
    resolve(module, "WlanSetProfile", a.setProfile, all);
    resolve(module, "WlanFreeMemory", a.freeMemory, all);
    a.loaded = all;  // the module stays loaded for the process's life
    return a;
  }();
  return api;
}

// Passes an explicit length, so no terminator is counted in `n`. Empty input returns early because
// the conversion call treats a length of 0 as an error; a failed conversion also gives an empty
// string.
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// An SSID is up to 32 raw bytes with no terminator and need not be valid text. A length beyond the
// array is taken as 0 instead of being read.
std::string ssidBytes(const DOT11_SSID& ssid) {
  const ULONG length = ssid.uSSIDLength <= DOT11_SSID_MAX_LENGTH ? ssid.uSSIDLength : 0;
  return std::string(reinterpret_cast<const char*>(ssid.ucSSID), length);
}

// scanPass() leaves its open handle and the first interface behind for join(), which returns false
// until a pass has opened one. currentSsid() opens and closes a handle of its own, so it works
// before any pass and leaves that state alone. The shared members have no lock: scanPass() and
// join() on one object must not run at the same time.
class WindowsWlan final : public WlanNative {
 public:
  ~WindowsWlan() override { closeClient(); }

  NativeScanPass scanPass() override {
    NativeScanPass pass;
    // The old handle goes first, so when no new one can be opened, join() finds none and fails.
    closeClient();
    const WlanApi& api = wlanApi();
    DWORD negotiated = 0;
    HANDLE client = nullptr;
    if (!api.loaded ||
        api.openHandle(kClientVersion, nullptr, &negotiated, &client) != ERROR_SUCCESS)
      return pass;
    _client = client;

    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    if (api.enumInterfaces(_client, nullptr, &interfaces) != ERROR_SUCCESS) return pass;
    for (DWORD i = 0; i < interfaces->dwNumberOfItems; ++i) {
      const GUID guid = interfaces->InterfaceInfo[i].InterfaceGuid;
      if (i == 0) _interface = guid;
      // WlanScan returns before the scan is over. The lists read below therefore hold what the
      // system already knew, and new finds show up in a later pass.
      if (api.scan(_client, &guid, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        std::puts("scan failed");
        // Leaves out the remaining interfaces too, but still reaches the release of the interface
        // list; SSIDs already collected are kept.
        break;
      }
      PWLAN_BSS_LIST bss = nullptr;
      // A failure here only leaves the flag as it was; the interface's networks are still listed.
      if (api.getNetworkBssList(_client, &guid, nullptr, static_cast<DOT11_BSS_TYPE>(0), FALSE,
                                nullptr, &bss) == ERROR_SUCCESS) {
        for (DWORD k = 0; k < bss->dwNumberOfItems; ++k) {
          const int phy = static_cast<int>(bss->wlanBssEntries[k].dot11BssPhyType);
          if (phy == kPhyHt || phy == kPhyVht) pass.highThroughputSeen = true;
        }
        // The API allocates these lists, so they must go back through WlanFreeMemory, not delete
        // or free.
        api.freeMemory(bss);
      }
      PWLAN_AVAILABLE_NETWORK_LIST networks = nullptr;
      if (api.getAvailableNetworkList(_client, &guid, kIncludeAllManualHiddenProfiles, nullptr,
                                      &networks) != ERROR_SUCCESS)
        continue;
      // Nothing is filtered: an SSID seen by two interfaces is listed twice, and a network that
      // hides its name can give an empty string.
      for (DWORD k = 0; k < networks->dwNumberOfItems; ++k)
        pass.ssids.push_back(ssidBytes(networks->Network[k].dot11Ssid));
      api.freeMemory(networks);
    }
    api.freeMemory(interfaces);
    return pass;
  }

  bool join(const std::string& ssid, const std::string& passphrase) override {
    const WlanApi& api = wlanApi();
    if (!api.loaded || !_client) return false;
    const std::wstring profile = widen(buildWlanProfileXml(ssid, passphrase));
    // The current connection is dropped before the profile is stored, so a false result from the
    // next call can come with the PC already off its old network.
    if (api.disconnect(_client, &_interface, nullptr) != ERROR_SUCCESS) return false;
    DWORD reason = 0;
    // TRUE replaces a profile of the same name. No connect call follows: the profile asks for
    // automatic connection, so the system does the joining, and success means only that the
    // profile was accepted.
    return api.setProfile(_client, &_interface, 0, profile.c_str(), nullptr, TRUE, nullptr,
                          &reason) == ERROR_SUCCESS;
  }

  std::optional<std::string> currentSsid() override {
    const WlanApi& api = wlanApi();
    DWORD negotiated = 0;
    HANDLE client = nullptr;
    if (!api.loaded ||
        api.openHandle(kClientVersion, nullptr, &negotiated, &client) != ERROR_SUCCESS)
      return std::nullopt;
    std::optional<std::string> found;
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    if (api.enumInterfaces(client, nullptr, &interfaces) == ERROR_SUCCESS) {
      // The first connected interface that answers wins; one whose query fails gives way to the
      // next.
      for (DWORD i = 0; i < interfaces->dwNumberOfItems && !found; ++i) {
        if (interfaces->InterfaceInfo[i].isState != wlan_interface_state_connected) continue;
        DWORD size = 0;
        PVOID data = nullptr;
        if (api.queryInterface(client, &interfaces->InterfaceInfo[i].InterfaceGuid,
                               wlan_intf_opcode_current_connection, nullptr, &size, &data,
                               nullptr) != ERROR_SUCCESS)
          continue;
        const auto* attributes = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
        // Copies the bytes out, since `data` is freed right after.
        found = ssidBytes(attributes->wlanAssociationAttributes.dot11Ssid);
        api.freeMemory(data);
      }
      api.freeMemory(interfaces);
    }
    api.closeHandle(client, nullptr);
    return found;
  }

 private:
  // A handle is only ever opened through a fully loaded table, so a non-null `_client` guarantees
  // that closeHandle is set. Clearing it makes a second call do nothing.
  void closeClient() {
    if (_client) wlanApi().closeHandle(_client, nullptr);
    _client = nullptr;
  }

  HANDLE _client = nullptr;  // opened by the latest pass; used by joining
  GUID _interface{};         // first wireless interface of the latest pass
};

}  // namespace

std::unique_ptr<WlanNative> createWindowsWlanNative() {
  return std::make_unique<WindowsWlan>();
}
