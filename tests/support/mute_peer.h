#pragma once

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A WebSocket peer that completes the opening handshake and then never says anything again: it
// reads and discards every byte, close frames included, and never closes. Shows what a client
// does when the other side stops answering altogether. Listens on 127.0.0.1, any free port.
// With hangUpAtOnce it instead closes every connection as soon as it is made, so each attempt
// of a client fails and can be counted.
class MutePeer : public QObject {
  Q_OBJECT
 public:
  explicit MutePeer(QObject* parent = nullptr);
  bool listen();
  void setHangUpAtOnce(bool on) { _hangUp = on; }
  int connections() const { return _connections; }
  quint16 port() const { return _server.serverPort(); }
  int handshakes() const { return _handshakes; }
  // Bytes received after the handshakes, over all connections.
  qint64 bytesAfterHandshake() const { return _bytesAfter; }
  // Connections whose other side has closed.
  int closedByClient() const { return _closedByClient; }

 private:
  void onConnection();
  QTcpServer _server;
  bool _hangUp = false;
  int _connections = 0;
  int _handshakes = 0;
  qint64 _bytesAfter = 0;
  int _closedByClient = 0;
};
