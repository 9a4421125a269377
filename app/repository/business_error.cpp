/*
 * Turns a caught error into display text; the pointer overload rethrows to recover the type, then
 * uses the other one, while null falls through to "Unknown error".
 */
#include "repository/business_error.h"

QString convertHttpError(const std::exception& error) {
  if (const auto* business = dynamic_cast<const BusinessError*>(&error)) return business->message();
  if (const auto* transport = dynamic_cast<const HttpTransportError*>(&error))
    return transport->text();
  return QString::fromUtf8(error.what());
}

QString convertHttpError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return convertHttpError(e);
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}
