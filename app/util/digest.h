#pragma once

// SHA-256 and MD5 through OpenSSL's EVP interface, which picks the CPU's hash instructions
// (SHA-NI, AVX2) where it has them: several times the speed of QCryptographicHash, whose
// portable code was most of the time of a fast copy. Used for the copies' SHA-256 (streaming,
// re-hashing, read-back) and the firmware packages' MD5.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

class Digest {
 public:
  enum class Algorithm { sha256, md5 };

  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;

  void add(const void* data, std::size_t size);
  void add(QByteArrayView data) { add(data.data(), static_cast<std::size_t>(data.size())); }
  // Starts again with no bytes.
  void reset();
  // The digest of the bytes added so far, as lower-case hexadecimal; then starts again.
  QByteArray hex();

  // The digest of a file's first `length` bytes (all of it when negative), read in chunks;
  // empty when the file cannot be read or is shorter.
  static QByteArray ofFile(const QString& path, Algorithm algorithm, qint64 length = -1,
                           QString* error = nullptr);
  // Adds a file's first `length` bytes; false when it cannot be read or is shorter.
  bool addFile(const QString& path, qint64 length, QString* error = nullptr);

 private:
  struct Context;
  Algorithm _algorithm;
  std::unique_ptr<Context> _context;
};
