/*
 * Builds the addresses to contact from one process-wide override record. Callers pass the
 * telescope's own address, and host and port are swapped in only while the text is built, so a
 * changed override affects later calls but not URLs already handed out. An empty host or an unset
 * port means the built-in value.
 */
#include "network/endpoints.h"

#include <QtGlobal>

namespace {
EndpointOverride& storageEndpoints() {
  static EndpointOverride o;
  return o;
}

std::optional<quint16> portFromEnv(const char* name) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  // 0 is accepted, while 70000, -1 or text that is no number gives none, and the caller then keeps
  // the port it had.
  if (!ok || v < 0 || v > 65535) return std::nullopt;
  return static_cast<quint16>(v);
}
}  // namespace

const EndpointOverride& Endpoints::override_() {
  return storageEndpoints();
}
bool Endpoints::isOverridden() {
  return !(storageEndpoints() == EndpointOverride{});
}
void Endpoints::setOverride(const EndpointOverride& o) {
  storageEndpoints() = o;
}
void Endpoints::clearOverride() {
  storageEndpoints() = EndpointOverride{};
}

QString Endpoints::hostFor(const QString& telescopeIp) {
  return storageEndpoints().host.isEmpty() ? telescopeIp : storageEndpoints().host;
}

QString Endpoints::commandUrl(const QString& telescopeIp) {
  const quint16 port = storageEndpoints().cmdPort.value_or(kCmdPort);
  return QStringLiteral("ws://") + hostFor(telescopeIp) + QLatin1Char(':') + QString::number(port);
}

QString Endpoints::fileServiceRoot(const QString& telescopeIp) {
  const quint16 port = storageEndpoints().httpPort.value_or(kHttpPort);
  QString hostPort = hostFor(telescopeIp);
  if (port != kHttpPort) hostPort += QLatin1Char(':') + QString::number(port);
  return QStringLiteral("http://") + hostPort + QStringLiteral("/fm.cgi");
}

quint16 Endpoints::firmwarePort() {
  return storageEndpoints().firmwarePort.value_or(kFirmwarePort);
}

void Endpoints::applyEnvironment() {
  // Starting from the current override keeps earlier settings for variables that are not set. A
  // text variable that is set but empty does replace its field.
  EndpointOverride o = storageEndpoints();
  if (qEnvironmentVariableIsSet("TELVANE_DEVICE")) o.host = qEnvironmentVariable("TELVANE_DEVICE");
  if (auto p = portFromEnv("TELVANE_CMD_PORT")) o.cmdPort = p;
  if (auto p = portFromEnv("TELVANE_HTTP_PORT")) o.httpPort = p;
  if (auto p = portFromEnv("TELVANE_FIRMWARE_PORT")) o.firmwarePort = p;
  if (qEnvironmentVariableIsSet("TELVANE_FIRMWARE_BIND"))
    o.firmwareBindHost = qEnvironmentVariable("TELVANE_FIRMWARE_BIND");
  if (qEnvironmentVariableIsSet("TELVANE_UPDATE_SERVER"))
    o.updateServerBase = qEnvironmentVariable("TELVANE_UPDATE_SERVER");
  storageEndpoints() = o;
}
