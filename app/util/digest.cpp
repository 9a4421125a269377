/*
 * Feeds bytes from memory or from a file, in chunks, to an OpenSSL context and returns the digest
 * as hexadecimal text. The constructor and hex() both end in reset(), so add() may follow either
 * directly.
 */
#include "util/digest.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
const EVP_MD* mdOf(Digest::Algorithm algorithm) {
  return algorithm == Digest::Algorithm::sha256 ? EVP_sha256() : EVP_md5();
}
constexpr qint64 kFileChunk = 1 << 20;
}  // namespace

struct Digest::Context {
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Digest::Digest(Algorithm algorithm) : _algorithm(algorithm), _context(std::make_unique<Context>()) {
  if (!_context->ctx) throw std::bad_alloc();
  reset();
}

Digest::~Digest() = default;
// A moved-from object has no context left and may only be assigned to or destroyed.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::reset() {
  // Only fails without memory or without the algorithm, which Debian's OpenSSL always has.
  if (EVP_DigestInit_ex(_context->ctx.get(), mdOf(_algorithm), nullptr) != 1)
    throw std::runtime_error("the OpenSSL digest cannot start");
}

void Digest::add(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(_context->ctx.get(), data, size);
}

QByteArray Digest::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(_context->ctx.get(), out, &length);
  // Finalising ends the context's run, so it must be initialised again before it takes more bytes.
  reset();
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length)).toHex();
}

// On failure the chunks read so far stay in the digest; call reset() before using it for something
// else.
bool Digest::addFile(const QString& path, qint64 length, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(kFileChunk));
  qint64 left = length < 0 ? std::numeric_limits<qint64>::max() : length;
  while (left > 0) {
    const qint64 n = file.read(buffer.data(), std::min(left, kFileChunk));
    // Reaching the end of the file is an error only when a length was asked for; otherwise it ends
    // the loop below.
    if (n < 0 || (n == 0 && length >= 0)) {
      if (error) *error = n < 0 ? file.errorString() : QStringLiteral("the file is shorter");
      return false;
    }
    if (n == 0) break;
    add(buffer.data(), static_cast<size_t>(n));
    left -= n;
  }
  return true;
}

QByteArray Digest::ofFile(const QString& path, Algorithm algorithm, qint64 length, QString* error) {
  Digest d(algorithm);
  if (!d.addFile(path, length, error)) return {};
  return d.hex();
}
