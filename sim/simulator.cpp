#include "sim/simulator.h"

Simulator::Simulator(Options options)
    : _options(std::move(options)),
      _fileServer(std::make_unique<SimFileServer>(_options.mediaRoot)) {
  if (!_options.packagesRoot.isEmpty())
    _updateServer = std::make_unique<SimUpdateServer>(_options.packagesRoot);
}

Simulator::~Simulator() {
  stop();
}

bool Simulator::start() {
  if (_fileServer->start(_options.host, _options.httpPort) == 0) return false;
  if (_updateServer && _updateServer->start(_options.host, _options.updatePort) == 0) return false;
  return true;
}

void Simulator::stop() {
  if (_updateServer) _updateServer->stop();
  _fileServer->stop();
}
