/*
 * Keeps text values in an INI file through QSettings. Code may open a store on its own path or
 * share the one behind instance(), which lives in a holder local to this file.
 */
#include "util/preferences.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
// Being a function-local static, the holder is made on first use, whatever the order of static
// initialisation.
std::unique_ptr<Preferences>& sharedPreferences() {
  static std::unique_ptr<Preferences> p;
  return p;
}
}  // namespace

Preferences::Preferences(const QString& filePath)
    : _settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

QString Preferences::getString(const QString& key) const {
  return _settings->value(key).toString();
}

bool Preferences::contains(const QString& key) const {
  return _settings->contains(key);
}

void Preferences::setString(const QString& key, const QString& value) {
  _settings->setValue(key, value);
}

void Preferences::remove(const QString& key) {
  _settings->remove(key);
}

void Preferences::sync() {
  _settings->sync();
}

QString Preferences::defaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
         QStringLiteral("/preferences.ini");
}

Preferences& Preferences::instance() {
  auto& p = sharedPreferences();
  if (!p) p = std::make_unique<Preferences>(defaultFilePath());
  return *p;
}

void Preferences::resetInstance() {
  // References obtained earlier from instance() dangle after this.
  sharedPreferences().reset();
}
