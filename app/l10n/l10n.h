#pragma once

#include <QString>

#include <memory>

// The application's own texts in English and Chinese. The application's locale is fixed to
// en_US, so every screen shows English; the Chinese catalogue is used when the active locale's
// language is Chinese. Placeholders "%s" and "%d" are replaced, first occurrence only.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  virtual QString localeName() const = 0;  // "en" or "zh"
  virtual QString pictures() const = 0;
  virtual QString videos() const = 0;
  virtual QString toolbox() const = 0;
  virtual QString telescope() const = 0;
  virtual QString connect() const = 0;
  virtual QString currentNetwork() const = 0;
  virtual QString ethernet() const = 0;
  virtual QString wlan() const = 0;
  virtual QString rawConversion() const = 0;
  virtual QString back() const = 0;
  virtual QString open() const = 0;
  virtual QString deleteText() const = 0;
  virtual QString cancel() const = 0;
  virtual QString copyToComputerTemplate() const = 0;  // "Copy %s to computer"
  virtual QString itemsTemplate() const = 0;           // "%d items"
  virtual QString chooseDirectory() const = 0;
  virtual QString deleteItemsTemplate() const = 0;  // "Are you sure to delete the %s items?"
  virtual QString deleteAttention() const = 0;
  virtual QString inPreparation() const = 0;
  virtual QString exportingTemplate() const = 0;  // "Exporting %s"
  virtual QString compressing() const = 0;
  virtual QString copyFilesFailure() const = 0;
  virtual QString deleteFilesFailure() const = 0;
  virtual QString loadImageFailure() const = 0;
  virtual QString loadVideosFailure() const = 0;
  virtual QString loadVideoFoldersFailure() const = 0;
  // "%d copied, %d already on this PC, %d failed": how a copy batch ended.
  virtual QString transferCountsTemplate() const = 0;
  // "%s copied as %s (its own name holds the copy of another file)"
  virtual QString copiedAsTemplate() const = 0;
  // "%s: the telescope sent no length, the copy is unverified"
  virtual QString unverifiedCopyTemplate() const = 0;

  QString copyToComputer(const QString& name) const { return fill(copyToComputerTemplate(), name); }
  QString items(int count) const { return fill(itemsTemplate(), QString::number(count)); }
  QString deleteItems(const QString& count) const { return fill(deleteItemsTemplate(), count); }
  QString exporting(const QString& what) const { return fill(exportingTemplate(), what); }

  // Replaces the first "%s" or "%d" (whichever comes first) with `value`.
  static QString fill(const QString& text, const QString& value);

  // The catalogue of the active locale: always English in this application.
  static const AppLocalizations& of();
  // Loader rules: the language code after mapping deprecated codes; "en" and "zh" only.
  static bool isSupported(const QString& languageCode);
  // The catalogue for a locale name such as "en_US", "zh_CN", "zh_TW", "zh_CH"; nullptr when
  // the language is not supported.
  static const AppLocalizations* forLocale(const QString& localeName);
  static QString canonicalLanguageCode(const QString& languageCode);
};
