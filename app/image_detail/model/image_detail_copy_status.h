/*
 * Holds one snapshot of an image copy (phase, progress counts, file name, optional message) that
 * compares field by field.
 */
#pragma once

#include <QString>

#include <optional>

enum class ImageDetailCopyStatus { initial, start, copying, success, failure };

struct ImageDetailCopyStatusUnit {
  ImageDetailCopyStatus status = ImageDetailCopyStatus::initial;
  qint64 current = 0;
  qint64 total = 0;
  QString fileName;
  std::optional<QString> message;
  bool operator==(const ImageDetailCopyStatusUnit&) const = default;
};
