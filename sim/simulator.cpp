/*
 * Runs the servers of one simulated telescope as a unit: command channel, file service, then
 * update server, stopped in reverse. A null update server means there is no packages folder.
 */
#include "sim/simulator.h"

#include <QHostAddress>

Simulator::Simulator() : Simulator(Options{}) {}

Simulator::Simulator(Options options)
    : _options(std::move(options)),
      _command(std::make_unique<SimCommandServer>()),
      _fileServer(std::make_unique<SimFileServer>(_options.mediaRoot)) {
  if (!_options.packagesRoot.isEmpty())
    _updateServer = std::make_unique<SimUpdateServer>(_options.packagesRoot);
}

Simulator::~Simulator() {
  stop();
}

bool Simulator::start() {
  // QHostAddress parses only literal addresses, so a host name such as "localhost" gives a null
  // address and start() fails.
  const QHostAddress address(host());
  if (address.isNull() || !_command->listen(address, static_cast<quint16>(_options.cmdPort)))
    return false;
  // Without a media folder there is nothing to serve (and no folder to confine names to).
  if (hasFileService() && _fileServer->start(_options.host, _options.httpPort) == 0) return false;
  if (_updateServer && _updateServer->start(_options.host, _options.updatePort) == 0) return false;
  return true;
}

void Simulator::stop() {
  if (_updateServer) _updateServer->stop();
  if (hasFileService()) _fileServer->stop();
  _command->close();
}
