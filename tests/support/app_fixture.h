#pragma once

// The whole application window over fakes at every seam, for widget tests (link `app`). The
// endpoint override points everything at loopback, the command client is a recording fake, and
// the platform's Wi-Fi, connectivity and adapters are scripted: nothing here can reach a real
// address or the machine's network.

#include "app.h"
#include "network/cmd_client.h"
#include "network/device_connection_manager.h"
#include "network/device_discover_manager.h"
#include "network/endpoints.h"
#include "platform/platform_services.h"
#include "shell/app_routes.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/fake_cmd_client.h"
#include "support/fake_platform.h"

#include <QTest>

#include <memory>

struct AppFixture {
  std::shared_ptr<FakeWifiService> wifi = std::make_shared<FakeWifiService>();
  std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
  std::shared_ptr<FakeNetworkInterfaceInfo> adapters = std::make_shared<FakeNetworkInterfaceInfo>();
  FakeCmdClient cmd;
  std::unique_ptr<App> app;
  std::unique_ptr<MainWindow> window;

  AppFixture() {
    Endpoints::setOverride(EndpointOverride{.host = QStringLiteral("127.0.0.1"),
                                            .cmdPort = 1,
                                            .httpPort = 1,
                                            .firmwarePort = 0,
                                            .firmwareBindHost = QStringLiteral("127.0.0.1")});
    CmdClient::setInstance(&cmd);
    PlatformServices services;
    services.wifi = wifi;
    services.connectivity = connectivity;
    services.networkInterfaces = adapters;
    PlatformServices::install(services);
    DeviceDiscoverManager::resetInstance();
    DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
  }

  ~AppFixture() {
    window.reset();
    app.reset();
    DeviceDiscoverManager::resetInstance();
    PlatformServices::install({});
    CmdClient::setInstance(nullptr);
    DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
  }

  // Builds the window at its minimum size and shows it.
  MainWindow* build() {
    window.reset();
    app = std::make_unique<App>();
    window = app->buildWindow();
    window->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    window->show();
    return window.get();
  }

  Navigator* nav() const { return window->navigator(); }
  QStringList routes() const { return nav()->routeNames(); }
  template <class T>
  T* find() const {
    return window->findChild<T*>();
  }
};
