#pragma once

#include <QString>
#include <QStringList>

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
  // Texts of the messages that say what happened and what to do (endings, questions, the
  // telescope's numbers).
  // The about dialog's title.
  virtual QString aboutTitle() const = 0;
  virtual QString showInFolder() const = 0;
  // "3 pictures", "3 RAWs", "2 videos", "4 files": a count with its noun.
  virtual QString picturesCount(int n) const = 0;
  virtual QString rawsCount(int n) const = 0;
  virtual QString videosCount(int n) const = 0;
  virtual QString filesCount(int n) const = 0;
  virtual QString alreadyOnPc(int n) const = 0;
  virtual QString notCopiedCount(int n) const = 0;
  virtual QString inFolder(const QString& folder) const = 0;
  // The telescope's numbers: "Battery 80 %", "Storage 37 % used, 63 % free", "Wi-Fi 2.4G, signal 80
  // %", "Motor connected", "Firmware: camera 1.2.3, motor 1.0.4".
  virtual QString batteryPercent(int percent) const = 0;
  virtual QString storageUsedFree(int used) const = 0;
  virtual QString wifiSignal(const QString& band, int percent) const = 0;
  virtual QString motorLink(bool connected) const = 0;
  virtual QString firmwareVersions(const QString& camera, const QString& motor) const = 0;
  // The Wi-Fi password dialog again, after the telescope's network refused the join.
  virtual QString passphraseRefused(const QString& telescope) const = 0;
  // Firmware: "Camera firmware 1.2.0 → 1.3.0"; the upgrade that is ready; the download.
  virtual QString firmwareStep(bool camera, const QString& installed,
                               const QString& offered) const = 0;
  virtual QString upgradeReady(const QString& telescope, const QString& steps) const = 0;
  virtual QString firmwareDownloadOf(bool camera, const QString& version) const = 0;
  virtual QString firmwareDownloaded(const QString& what) const = 0;
  // "Delete copied files": the question with what goes and what stays, or the notice that nothing
  // does.
  virtual QString deleteCopiedTitle() const = 0;
  virtual QString deleteCopiedWillDelete(const QString& folder) const = 0;
  virtual QString deleteCopiedWillKeep() const = 0;
  virtual QString withTheirRaws(int n, int of) const = 0;
  virtual QString nothingToDeleteTitle() const = 0;
  virtual QString nothingToDelete(const QString& folder) const = 0;
  virtual QString andMore(int n) const = 0;
  // The list of files an ending could not handle: 0 copy, 1 conversion, 2 export.
  virtual QString notDoneHeading(int of) const = 0;

  // The "Stack Pictures" tool of the toolbox.
  virtual QString stackPictures() const = 0;
  virtual QString stackIntro() const = 0;
  virtual QString stackFromTelescope() const = 0;
  virtual QString stackFromTelescopeHint() const = 0;
  virtual QString stackNoTelescope() const = 0;
  virtual QString stackListingAlbums() const = 0;
  virtual QString stackNoAlbums() const = 0;
  virtual QString stackAlbumsFailedTemplate() const = 0;  // "%s" the reason
  virtual QString stackAlbumList() const = 0;
  virtual QString stackRefresh() const = 0;
  virtual QString stackAlbumButton() const = 0;
  virtual QString stackFromPc() const = 0;
  virtual QString stackFromPcHint() const = 0;
  virtual QString stackOpenTitle() const = 0;
  virtual QString stackListingAlbumTemplate() const = 0;  // "%s" the album
  virtual QString stackCopyingTemplate() const = 0;       // "%d" percent, "%s" the file
  virtual QString stackReading() const = 0;
  virtual QString stackRegistering() const = 0;
  virtual QString stackResampling() const = 0;
  virtual QString stackIntegrating() const = 0;
  virtual QString stackFrameOfTemplate() const = 0;  // "%s" stage, "%d" n, "%d" N
  virtual QString stackPercentTemplate() const = 0;  // "%s" stage, "%d" percent
  virtual QString stackCancelStacking() const = 0;
  virtual QString stackCancelling() const = 0;
  virtual QString stackTheStack() const = 0;
  virtual QString stackReferenceTemplate() const = 0;  // "%s" file
  virtual QString stackReport() const = 0;
  virtual QString stackFramesUsedTemplate() const = 0;      // "%d" of "%d"
  virtual QString stackReferenceStarsTemplate() const = 0;  // "%d" stars, "%s" FWHM
  virtual QString stackMedianFwhmTemplate() const = 0;      // "%s"
  virtual QString stackExposureTemplate() const = 0;        // "%s" seconds
  virtual QString stackTimeTemplate() const = 0;            // "%s" seconds
  virtual QString stackRejectedTemplate() const = 0;        // "%s" percent
  virtual QString stackLeftOutTemplate() const = 0;         // "%s" file, "%s" reason
  virtual QString stackWeightedDownTemplate() const = 0;    // "%s" file, "%s" weight
  virtual QString stackIssueUnreadable() const = 0;
  virtual QString stackIssueUnsupported() const = 0;
  virtual QString stackIssueSizeMismatch() const = 0;
  virtual QString stackIssueTooFewStars() const = 0;
  virtual QString stackIssueNoMatch() const = 0;
  virtual QString stackIssueClouds() const = 0;
  virtual QString stackIssueBlurred() const = 0;
  virtual QString stackIssueTrailed() const = 0;
  virtual QString stackCopyFailedTemplate() const = 0;  // "%s" file, "%s" reason
  virtual QString stackSaveFits() const = 0;
  virtual QString stackSaveTiff() const = 0;
  virtual QString stackShowInFolder() const = 0;
  virtual QString stackNew() const = 0;
  virtual QString stackSaving() const = 0;
  virtual QString stackSavedTemplate() const = 0;       // "%s" path
  virtual QString stackSaveFailedTemplate() const = 0;  // "%s" reason
  virtual QString stackFailedTemplate() const = 0;      // "%s" reason
  virtual QString stackNoRawTemplate() const = 0;       // "%s" album
  virtual QString stackTooFewFiles() const = 0;
  virtual QString stackCopyStoppedTemplate() const = 0;  // "%s" reason
  virtual QString stackCancelled() const = 0;
  virtual QString stackInputsTemplate() const = 0;           // "%s" folder
  virtual QString stackCopyFilesFailedTemplate() const = 0;  // "%s" file and reason

  QString copyToComputer(const QString& name) const { return fill(copyToComputerTemplate(), name); }
  QString items(int count) const { return fill(itemsTemplate(), QString::number(count)); }
  QString deleteItems(const QString& count) const { return fill(deleteItemsTemplate(), count); }
  QString exporting(const QString& what) const { return fill(exportingTemplate(), what); }
  // Fills the placeholders of `text` in order.
  static QString fillAll(const QString& text, const QStringList& values);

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
