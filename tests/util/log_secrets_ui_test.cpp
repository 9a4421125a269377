// No typed secret reaches the log, even with every debug line on: the Wi-Fi passphrase typed in
// the password dialog (a wrong one, then the right one) and the band and password commands sent
// to the simulated telescope, whose answers are logged.
#include "enter/view/connect_button.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "model/modify_password_cmd.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_client_impl.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "sim/simulator.h"
#include "support/app_fixture.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "util/event_bus.h"
#include "util/log_file.h"
#include "util/timings.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/unified_text_field.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QVERIFY returns from this function only. A null widget marks the test as failed, but the caller
// goes on.
void tap(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Finds a button by its exact visible text in the dialog layer of the current main window. With no
// match it returns null, which tap() reports as a failure.
DialogButton* dialogButton(const QString& text) {
  for (auto* b : MainWindow::current()->dialogLayer()->findChildren<DialogButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Into the password dialog: the one asking again after a refused join, else the marker's.
void typePassphrase(MainWindow* w, const QString& text) {
  EnterPage* page = w->findChild<EnterPage*>();
  QTRY_VERIFY(page->radarView()->marker(QStringLiteral("STL_DEMO")));
  if (!w->dialogLayer()->topDialog())
    tap(page->radarView()->marker(QStringLiteral("STL_DEMO"))->connectButton());
  auto* field = w->dialogLayer()->topDialog()->findChild<UnifiedTextField*>();
  QVERIFY(field);
  QTest::keyClicks(field, text);
  tap(dialogButton(QStringLiteral("Connect")));
}

// Every file of the log, the rotated ones included.
QString wholeLog(const QString& directory) {
  QString text;
  // The order of the files doesn't matter, as the callers only ask whether a text occurs
  // somewhere.
  for (const QFileInfo& f : QDir(directory).entryInfoList(QDir::Files)) {
    QFile file(f.filePath());
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
}

}  // namespace

class LogSecretsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Simulator> _sim;
  QTemporaryDir _logs;

 private Q_SLOTS:
  // The log is installed before the services and the client are set up, so what they write from
  // the start is covered. The simulator must already be running when the endpoints are pointed at
  // it.
  void initTestCase() {
    useTestEnvironment();
    _sim = std::make_unique<Simulator>();
    QVERIFY(_sim->start());
    logfile::Options o;
    o.directory = _logs.path();
    o.verbose = true;
    o.maxBytes = 64 * 1024;
    QVERIFY(logfile::install(o));

    Timings t;
    // Short periods keep the test quick; they are set before the window is built and starts to use
    // them.
    t.discoveryPeriod = std::chrono::milliseconds(20);
    t.joinDelay = std::chrono::milliseconds(5);
    Timings::set(t);
    pointEndpointsAt(*_sim);
    PlatformServices::install(demoPlatformServices());
    DeviceDiscoverManager::resetInstance();
    CmdClient::setInstance(nullptr);
    CmdClientImpl::resetShared();
  }
  // The client disconnects while the simulator still exists, and the simulator goes last. The log
  // is closed before its folder is removed together with the test object.
  void cleanupTestCase() {
    CmdClient::instance().disconnect();
    CmdClientImpl::resetShared();
    DeviceDiscoverManager::resetInstance();
    PlatformServices::install({});
    EventBus::resetInstance();
    Timings::reset();
    logfile::uninstall();
    _sim.reset();
  }

  void typedAndSentSecretsStayOutOfTheLog() {
    const QString wrongPassphrase = QStringLiteral("Wrong-Pass-731");
    const QString newPassword = QStringLiteral("Brand-New-Pass-42");
    App app;
    std::unique_ptr<MainWindow> window = app.buildWindow();
    window->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    window->show();

    typePassphrase(window.get(), wrongPassphrase);
    QTRY_VERIFY(!ErrorNotification::currentText(window.get()).isEmpty());
    QTRY_VERIFY(window->dialogLayer()->topDialog());  // asked again
    typePassphrase(window.get(), QString::fromLatin1(DemoWifiService::kPassphrase));
    QTRY_VERIFY_WITH_TIMEOUT(CmdClient::instance().isConnected(), 20000);

    _sim->command().clearReceived();
    CmdClient::instance().sendStrToServer(
        message_json::compact(ModifyPasswordCmd{.passwd = newPassword}.toJson()));
    CmdClient::instance().sendStrToServer(message_json::compact(
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("2")}
            .toJson()));
    // Both reached the telescope and both answers came back (the client logs each answer).
    QTRY_VERIFY_WITH_TIMEOUT(_sim->command().received().join(QString()).contains(newPassword),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(wholeLog(_logs.path()).contains(QLatin1String("wifi_freq_set")),
                             20000);
    QTRY_VERIFY(wholeLog(_logs.path()).contains(QLatin1String("modi_pwd")));

    const QString log = wholeLog(_logs.path());
    QVERIFY(log.contains(QLatin1String(" D telvane.")));  // the debug lines were on
    for (const QString& secret :
         {wrongPassphrase, newPassword, QString::fromLatin1(DemoWifiService::kPassphrase)})
      QVERIFY2(!log.contains(secret), qPrintable(secret));
    window.reset();
  }
};

int main(int argc, char** argv) {
  // The test environment mutes the debug lines; this test wants all of them.
  qunsetenv("QT_LOGGING_RULES");
  // A full QApplication is needed because the test shows real widgets and sends them mouse and key
  // events.
  QApplication app(argc, argv);
  LogSecretsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "log_secrets_ui_test.moc"
