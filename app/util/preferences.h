#pragma once

#include <QString>

#include <memory>

class QSettings;

// The key-value preferences store. It holds texts only ("devInfoList", "upgradeInfoList", the
// update server's base address). The file lives in the per-user configuration folder, so tests
// that enable QStandardPaths' test mode never touch the user's own preferences.
class Preferences {
 public:
  explicit Preferences(const QString& filePath);
  ~Preferences();

  QString getString(const QString& key) const;  // empty text when absent
  bool contains(const QString& key) const;
  void setString(const QString& key, const QString& value);
  void remove(const QString& key);
  void sync();

  // The shared store, opened on first use at the standard location.
  static Preferences& instance();
  // Drops the shared store so the next instance() reopens it (tests).
  static void resetInstance();
  static QString defaultFilePath();

 private:
  std::unique_ptr<QSettings> _settings;
};
