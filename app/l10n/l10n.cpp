/*
 * Holds the application's texts in two stateless catalogue classes, each with one constant object
 * in this file, and picks between them by language. A locale name passes through forLocale, which
 * cuts off the region, maps deprecated codes and returns a pointer to one of the two objects or
 * null. The templates still contain placeholders; fill replaces one of them per call, so a text
 * with several needs one call for each, in the order in which they appear.
 */
#include "l10n/l10n.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// The base declares each text as pure virtual, so a text added there needs an override in both
// catalogues, or the constants below no longer compile.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("en"); }
  QString pictures() const override { return QStringLiteral("Pictures"); }
  QString videos() const override { return QStringLiteral("Videos"); }
  QString toolbox() const override { return QStringLiteral("Toolbox"); }
  QString telescope() const override { return QStringLiteral("Telescope"); }
  QString connect() const override { return QStringLiteral("Connect"); }
  // The trailing space belongs to the text, so a value appended to it needs no space of its own.
  QString currentNetwork() const override { return QStringLiteral("Current network: "); }
  QString ethernet() const override { return QStringLiteral("Ethernet"); }
  QString wlan() const override { return QStringLiteral("WLAN"); }
  QString rawConversion() const override { return QStringLiteral("RAW Conversion"); }
  QString back() const override { return QStringLiteral("Back"); }
  QString open() const override { return QStringLiteral("Open"); }
  QString deleteText() const override { return QStringLiteral("Delete"); }
  QString cancel() const override { return QStringLiteral("Cancel"); }
  QString copyToComputerTemplate() const override { return QStringLiteral("Copy %s to computer"); }
  QString itemsTemplate() const override { return QStringLiteral("%d items"); }
  QString chooseDirectory() const override { return QStringLiteral("Choose directory"); }
  // Takes "%s" and not "%d" because deleteItems passes the count as ready text; fill treats both
  // marks alike.
  QString deleteItemsTemplate() const override {
    return QStringLiteral("Are you sure to delete the %s items?");
  }
  QString deleteAttention() const override {
    return QStringLiteral("Attention: the deleted files can't be restored!");
  }
  QString inPreparation() const override {
    return QStringLiteral("In preparation, please wait...");
  }
  QString exportingTemplate() const override { return QStringLiteral("Exporting %s"); }
  QString compressing() const override { return QStringLiteral("Compressing, please wait..."); }
  QString copyFilesFailure() const override {
    return QStringLiteral("Copy files failure, try again later!");
  }
  QString deleteFilesFailure() const override {
    return QStringLiteral("Delete files failure, try it again later!");
  }
  QString loadImageFailure() const override { return QStringLiteral("Load image failure!"); }
  QString loadVideosFailure() const override {
    return QStringLiteral("Load videos failure, try it again later!");
  }
  QString loadVideoFoldersFailure() const override {
    return QStringLiteral("Load video folders failure, try it again later!");
  }
  // Three fill calls complete this, in the order copied, already present, failed. With 3, 1 and 0
  // it becomes "3 copied, 1 already on this PC, 0 failed".
  QString transferCountsTemplate() const override {
    return QStringLiteral("%d copied, %d already on this PC, %d failed");
  }
  // The first value is the file's own name, the second the name its copy was given.
  QString copiedAsTemplate() const override {
    return QStringLiteral("%s copied as %s (its own name holds the copy of another file)");
  }
  QString unverifiedCopyTemplate() const override {
    return QStringLiteral("%s: the telescope sent no length, the copy is unverified");
  }
};

// The placeholders must come in the same order as in the English texts, because fill goes by
// position and callers pass the values in one order for both languages.
class AppLocalizationsZh final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("zh"); }
  QString pictures() const override { return QStringLiteral("图片"); }
  QString videos() const override { return QStringLiteral("视频"); }
  QString toolbox() const override { return QStringLiteral("工具箱"); }
  QString telescope() const override { return QStringLiteral("望远镜"); }
  QString connect() const override { return QStringLiteral("连接"); }
  QString currentNetwork() const override { return QStringLiteral("当前网络: "); }
  QString ethernet() const override { return QStringLiteral("以太网"); }
  QString wlan() const override { return QStringLiteral("无线网络"); }
  QString rawConversion() const override { return QStringLiteral("RAW图转换"); }
  QString back() const override { return QStringLiteral("返回"); }
  QString open() const override { return QStringLiteral("打开"); }
  QString deleteText() const override { return QStringLiteral("删除"); }
  QString cancel() const override { return QStringLiteral("取消"); }
  QString copyToComputerTemplate() const override { return QStringLiteral("拷贝 %s 到电脑"); }
  QString itemsTemplate() const override { return QStringLiteral("%d 项"); }
  QString chooseDirectory() const override { return QStringLiteral("选择目录"); }
  QString deleteItemsTemplate() const override { return QStringLiteral("确定删除选中 %s 项吗？"); }
  QString deleteAttention() const override {
    return QStringLiteral("注意：删除的文件将无法恢复！");
  }
  QString inPreparation() const override { return QStringLiteral("正在准备中，请稍后..."); }
  QString exportingTemplate() const override { return QStringLiteral("正在导出%s"); }
  QString compressing() const override { return QStringLiteral("正在压缩中，请稍后..."); }
  QString copyFilesFailure() const override { return QStringLiteral("拷贝文件失败，请稍后再试！"); }
  QString deleteFilesFailure() const override {
    return QStringLiteral("删除文件失败，请稍后再试！");
  }
  QString loadImageFailure() const override { return QStringLiteral("图片加载失败!"); }
  QString loadVideosFailure() const override {
    return QStringLiteral("获取视频文件列表数据失败，请稍后再试！");
  }
  QString loadVideoFoldersFailure() const override {
    return QStringLiteral("获取视频文件夹列表数据失败，请稍后再试！");
  }
  // Same order of counts as in English: copied, already present, failed.
  QString transferCountsTemplate() const override {
    return QStringLiteral("已拷贝 %d 个，%d 个已在此电脑上，%d 个失败");
  }
  QString copiedAsTemplate() const override {
    return QStringLiteral("%s 已拷贝为 %s（原名已是另一个文件的副本）");
  }
  QString unverifiedCopyTemplate() const override {
    return QStringLiteral("%s：望远镜未告知文件长度，副本未经验证");
  }
};

// forLocale and of hand out these objects themselves, so callers must not delete what they get.
const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;

}  // namespace

// Works on a copy and leaves the template as it was. "Copy %s to computer" with "a.jpg" finds the
// mark at index 5 and gives "Copy a.jpg to computer".
QString AppLocalizations::fill(const QString& text, const QString& value) {
  const qsizetype s = text.indexOf(QStringLiteral("%s"));
  const qsizetype d = text.indexOf(QStringLiteral("%d"));
  qsizetype at = s;
  // indexOf gives -1 for a missing mark, so the smaller index can't simply be taken: in "%d items"
  // s is -1 and d is 0, and the result must be 0.
  if (at < 0 || (d >= 0 && d < at)) at = d;
  // A text without a placeholder comes back unchanged and the value is dropped.
  if (at < 0) return text;
  QString out = text;
  // Both marks are two characters long, so the same length fits whichever was found.
  out.replace(at, 2, value);
  return out;
}

QString AppLocalizations::canonicalLanguageCode(const QString& languageCode) {
  // Deprecated ISO 639 codes and their current forms.
  static const QHash<QString, QString> replaced = {
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("aam"), QStringLiteral("aas")},
  };
  // The table's keys are lower case, so "IW" must become "iw" before it can be found and mapped to
  // "he".
  const QString code = languageCode.toLower();
  // A code that is not in the table maps to itself, in lower case.
  return replaced.value(code, code);
}

// Expects a bare language code: "EN" is accepted, but "en_US" is not, since only forLocale cuts
// off the region.
bool AppLocalizations::isSupported(const QString& languageCode) {
  const QString c = canonicalLanguageCode(languageCode);
  return c == QLatin1String("en") || c == QLatin1String("zh");
}

const AppLocalizations* AppLocalizations::forLocale(const QString& localeName) {
  // Keeps what stands before the first "_" or "-": "zh_CN" and "zh-TW" both give "zh", and a name
  // without a separator is kept whole.
  const QString language = localeName.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0);
  const QString c = canonicalLanguageCode(language);
  if (c == QLatin1String("en")) return &kEn;
  if (c == QLatin1String("zh")) return &kZh;
  // Reached for an empty name too, so callers must check for null.
  return nullptr;
}

// Doesn't go through forLocale, so there is no null case for callers to handle.
const AppLocalizations& AppLocalizations::of() {
  return kEn;
}
