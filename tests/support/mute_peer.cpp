/*
 * Accepts connections on loopback, answers each upgrade request once and from then on only counts
 * the bytes that arrive. Each socket's handshake progress lives in shared state held by its own
 * handler, while the totals cover all connections.
 */
#include "support/mute_peer.h"

#include <QCryptographicHash>
#include <QTcpSocket>

MutePeer::MutePeer(QObject* parent) : QObject(parent) {
  QObject::connect(&_server, &QTcpServer::newConnection, this, &MutePeer::onConnection);
}

bool MutePeer::listen() {
  return _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

void MutePeer::onConnection() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    socket->setParent(this);
    ++_connections;
    // Already counted above, but dropped before any handler is attached, so it never adds to
    // _closedByClient.
    if (_hangUp) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto shaken = std::make_shared<bool>(false);
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, shaken, request] {
      const QByteArray data = socket->readAll();
      if (*shaken) {
        _bytesAfter += data.size();
        return;
      }
      request->append(data);
      // The request may arrive in pieces, so nothing is answered until the blank line ending the
      // headers is there.
      const auto end = request->indexOf("\r\n\r\n");
      if (end < 0) return;
      QByteArray key;
      for (const QByteArray& line : request->left(end).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("sec-websocket-key:")) key = l.mid(18).trimmed();
      }
      // The WebSocket standard fixes this GUID and hash; a client rejects any other accept value.
      const QByteArray accept =
          QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                   QCryptographicHash::Sha1)
              .toBase64();
      socket->write(
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
          "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
          accept + "\r\n\r\n");
      *shaken = true;
      ++_handshakes;
      // Bytes sent along with the request count too: 200 received with end at 190 leaves 6.
      _bytesAfter += request->size() - end - 4;
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++_closedByClient; });
  }
}
