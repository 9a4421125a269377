/*
 * Answers the Wi-Fi and adapter calls from fields the test sets, as coroutines that normally
 * finish without suspending. A held scan or SSID read suspends on the released signal, so one
 * release() resumes all that are waiting.
 */
#include "support/fake_platform.h"

#include <qcoro/qcorosignal.h>

#include <stdexcept>

void FakeWifiService::setSsids(const QStringList& ssids) {
  pass.ssids.clear();
  for (const QString& s : ssids) pass.ssids << s.toUtf8();
}

QCoro::Task<WifiScanPass> FakeWifiService::scan() {
  // Counted before the hold, so a test can see that a scan has begun while it still waits.
  ++scanCount;
  if (holdScans) {
    auto released = qCoro(this, &FakeWifiService::released);
    co_await released;
  }
  // Read after the hold, so failures or networks set while a scan waits still apply to it.
  if (failingScans > 0) {
    --failingScans;
    throw std::runtime_error("scan failed");
  }
  WifiScanPass copy = pass;  // GCC 12 moves from a member named in co_return
  co_return copy;
}

QCoro::Task<bool> FakeWifiService::join(QString ssid, QString passphrase) {
  joins << qMakePair(ssid, passphrase);
  if (joinResult) current = ssid;
  // Emitted for a refused join too, and before the caller gets the result; only a successful one
  // changes current.
  Q_EMIT joined(ssid);
  co_return joinResult;
}

QCoro::Task<std::optional<QString>> FakeWifiService::currentSsid() {
  if (holdSsidReads) {
    auto released = qCoro(this, &FakeWifiService::released);
    co_await released;
  }
  std::optional<QString> copy = current;
  co_return copy;
}

QCoro::Task<QVariant> FakeNetworkInterfaceInfo::getNetWorkInfo() {
  ++queries;
  if (fail) throw std::runtime_error("no adapters");
  QVariant copy = reply;
  co_return copy;
}

QVariant FakeNetworkInterfaceInfo::replyWith(const QList<QPair<QString, QString>>& adapters) {
  QVariantList list;
  int index = 1;
  for (const auto& [name, gateway] : adapters) {
    const QVariantMap entry{{QStringLiteral("gateway"), gateway},
                            {QStringLiteral("ip"), QStringLiteral("192.168.88.2")},
                            {QStringLiteral("ipMask"), QStringLiteral("255.255.255.0")},
                            {QStringLiteral("name"), name}};
    // Indexes count from 1 in list order, so two pairs give 1 and 2.
    list << QVariantMap{{QStringLiteral("index"), index++},
                        {QStringLiteral("networkInfoList"), QVariantList{entry}}};
  }
  return list;
}
