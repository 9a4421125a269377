#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// The failure the file-service client raises when the telescope (or the update server) answers
// with an HTTP status other than 200 or an envelope that does not report success. It carries one
// text, shown to the user as it is.
class BusinessError : public std::runtime_error {
 public:
  explicit BusinessError(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}

  const QString& message() const { return _message; }

 private:
  QString _message;
};

// A request that could not be sent or answered (connection refused, closed, timed out). The
// text is the network layer's description.
class HttpTransportError : public std::runtime_error {
 public:
  explicit HttpTransportError(const QString& text)
      : std::runtime_error(text.toStdString()), _text(text) {}

  const QString& text() const { return _text; }

 private:
  QString _text;
};

// The text to show for a failed request: a BusinessError's message, an HttpTransportError's
// text, otherwise the error's own description ("Unknown error" for something not an exception).
QString convertHttpError(const std::exception& error);
QString convertHttpError(const std::exception_ptr& error);
