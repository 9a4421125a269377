#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace thumbnail {

// Whether the telescope holds the ".raw" companion of a picture (the listing names pictures
// only), for the galleries' RAW badge. Each is asked with a request for its first byte, dropped
// as soon as the answer's headers arrive: 206 or 200 with a file is "there", 404 or the file
// service's JSON envelope is "not there"; a failed request is asked again when next wanted.
// Rows in view first, after their thumbnails (setHeldBack), at most kMaxParallel at once, one at
// a time while a copy runs; answers are
// kept for the life of the object, by the picture's key (its URL and listing version).
class CompanionProbes : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxParallel = 2;

  struct Request {
    QString key;
    QUrl companionUrl;
  };

  explicit CompanionProbes(QObject* parent = nullptr);
  ~CompanionProbes() override;

  // The companions wanted now, most wanted first; others still waiting are dropped.
  void setWanted(const QList<Request>& wanted);
  std::optional<bool> known(const QString& key) const;
  // While held back nothing new is sent (the thumbnails in view go first).
  void setHeldBack(bool held);
  int requestsSent() const { return _sent; }

 Q_SIGNALS:
  void answered(const QString& key, bool present);

 private:
  void pump();
  void start(const Request& request);
  void finish(const QString& key, std::optional<bool> present);

  std::unique_ptr<QNetworkAccessManager> _network;
  QList<Request> _queue;
  QHash<QString, QPointer<QNetworkReply>> _running;
  QHash<QString, bool> _answers;
  int _sent = 0;
  bool _heldBack = false;
};

}  // namespace thumbnail
