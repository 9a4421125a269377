#include "l10n/l10n.h"

#include <QHash>
#include <QRegularExpression>

namespace {

class AppLocalizationsEn final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("en"); }
  QString pictures() const override { return QStringLiteral("Pictures"); }
  QString videos() const override { return QStringLiteral("Videos"); }
  QString toolbox() const override { return QStringLiteral("Toolbox"); }
  QString telescope() const override { return QStringLiteral("Telescope"); }
  QString connect() const override { return QStringLiteral("Connect"); }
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
  QString transferCountsTemplate() const override {
    return QStringLiteral("%d copied, %d already on this PC, %d failed");
  }
  QString copiedAsTemplate() const override {
    return QStringLiteral("%s copied as %s (its own name holds the copy of another file)");
  }
  QString unverifiedCopyTemplate() const override {
    return QStringLiteral("%s: the telescope sent no length, the copy is unverified");
  }
  QString aboutTitle() const override { return QStringLiteral("Telvane Desktop"); }
  QString showInFolder() const override { return QStringLiteral("Show in folder"); }
  QString picturesCount(int n) const override {
    return n == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(n);
  }
  QString rawsCount(int n) const override {
    return n == 1 ? QStringLiteral("1 RAW") : QStringLiteral("%1 RAWs").arg(n);
  }
  QString videosCount(int n) const override {
    return n == 1 ? QStringLiteral("1 video") : QStringLiteral("%1 videos").arg(n);
  }
  QString filesCount(int n) const override {
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
  }
  QString alreadyOnPc(int n) const override {
    return QStringLiteral("%1 already on this PC").arg(n);
  }
  QString notCopiedCount(int n) const override { return QStringLiteral("%1 not copied").arg(n); }
  QString inFolder(const QString& folder) const override {
    return QStringLiteral("Folder: %1").arg(folder);
  }
  QString batteryPercent(int percent) const override {
    return QStringLiteral("Battery %1 %").arg(percent);
  }
  QString storageUsedFree(int used) const override {
    return QStringLiteral("Storage %1 % used, %2 % free").arg(used).arg(100 - used);
  }
  QString wifiSignal(const QString& band, int percent) const override {
    return band.isEmpty() ? QStringLiteral("Wi-Fi signal %1 %").arg(percent)
                          : QStringLiteral("Wi-Fi %1, signal %2 %").arg(band).arg(percent);
  }
  QString motorLink(bool connected) const override {
    return connected ? QStringLiteral("Motor connected") : QStringLiteral("Motor disconnected");
  }
  QString firmwareVersions(const QString& camera, const QString& motor) const override {
    return QStringLiteral("Firmware: camera %1, motor %2")
        .arg(camera.isEmpty() ? QStringLiteral("?") : camera,
             motor.isEmpty() ? QStringLiteral("?") : motor);
  }
  QString passphraseRefused(const QString& telescope) const override {
    return QStringLiteral("%1 did not accept the password. Check the password and enter it again.")
        .arg(telescope);
  }
  QString firmwareStep(bool camera, const QString& installed,
                       const QString& offered) const override {
    return (camera ? QStringLiteral("Camera firmware %1 → %2")
                   : QStringLiteral("Motor firmware %1 → %2"))
        .arg(installed.isEmpty() ? QStringLiteral("?") : installed, offered);
  }
  QString upgradeReady(const QString& telescope, const QString& steps) const override {
    return QStringLiteral(
               "A firmware upgrade is ready for %1: %2. Open Telescope Setting and choose Upgrade.")
        .arg(telescope, steps);
  }
  QString firmwareDownloadOf(bool camera, const QString& version) const override {
    return (camera ? QStringLiteral("camera firmware %1") : QStringLiteral("motor firmware %1"))
        .arg(version);
  }
  QString firmwareDownloaded(const QString& what) const override {
    return QStringLiteral(
               "Now on this PC: %1. Connect the telescope: its tab will offer the upgrade.")
        .arg(what);
  }
  QString deleteCopiedTitle() const override {
    return QStringLiteral("Delete copied files from the telescope?");
  }
  QString deleteCopiedWillDelete(const QString& folder) const override {
    return QStringLiteral(
               "These files have whole copies in %1 and will be deleted from the telescope:")
        .arg(folder);
  }
  QString deleteCopiedWillKeep() const override {
    return QStringLiteral("These stay on the telescope:");
  }
  QString withTheirRaws(int n, int of) const override {
    return n == of ? QStringLiteral(" with their RAWs")
                   : QStringLiteral(" (%1 with their RAWs)").arg(n);
  }
  QString nothingToDeleteTitle() const override { return QStringLiteral("Nothing to delete"); }
  QString nothingToDelete(const QString& folder) const override {
    return QStringLiteral(
               "No file on the telescope has a whole copy recorded in %1, so nothing is deleted. "
               "Copy the files into this folder first, or choose the folder you copied them to.")
        .arg(folder);
  }
  QString andMore(int n) const override { return QStringLiteral("… and %1 more").arg(n); }
  QString notDoneHeading(int of) const override {
    return of == 1   ? QStringLiteral("These files were not converted:")
           : of == 2 ? QStringLiteral("These files were not exported:")
                     : QStringLiteral("These files were not copied:");
  }
};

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
  QString transferCountsTemplate() const override {
    return QStringLiteral("已拷贝 %d 个，%d 个已在此电脑上，%d 个失败");
  }
  QString copiedAsTemplate() const override {
    return QStringLiteral("%s 已拷贝为 %s（原名已是另一个文件的副本）");
  }
  QString unverifiedCopyTemplate() const override {
    return QStringLiteral("%s：望远镜未告知文件长度，副本未经验证");
  }
  QString aboutTitle() const override { return QStringLiteral("Telvane桌面客户端"); }
  QString showInFolder() const override { return QStringLiteral("在文件夹中显示"); }
  QString picturesCount(int n) const override { return QStringLiteral("%1 张图片").arg(n); }
  QString rawsCount(int n) const override { return QStringLiteral("%1 个 RAW 文件").arg(n); }
  QString videosCount(int n) const override { return QStringLiteral("%1 个视频").arg(n); }
  QString filesCount(int n) const override { return QStringLiteral("%1 个文件").arg(n); }
  QString alreadyOnPc(int n) const override { return QStringLiteral("%1 个已在此电脑上").arg(n); }
  QString notCopiedCount(int n) const override { return QStringLiteral("%1 个未拷贝").arg(n); }
  QString inFolder(const QString& folder) const override {
    return QStringLiteral("文件夹：%1").arg(folder);
  }
  QString batteryPercent(int percent) const override {
    return QStringLiteral("电量 %1%").arg(percent);
  }
  QString storageUsedFree(int used) const override {
    return QStringLiteral("存储 已用 %1%，可用 %2%").arg(used).arg(100 - used);
  }
  QString wifiSignal(const QString& band, int percent) const override {
    return band.isEmpty() ? QStringLiteral("Wi-Fi 信号 %1%").arg(percent)
                          : QStringLiteral("Wi-Fi %1，信号 %2%").arg(band).arg(percent);
  }
  QString motorLink(bool connected) const override {
    return connected ? QStringLiteral("电机已连接") : QStringLiteral("电机未连接");
  }
  QString firmwareVersions(const QString& camera, const QString& motor) const override {
    return QStringLiteral("固件：相机 %1，电机 %2")
        .arg(camera.isEmpty() ? QStringLiteral("?") : camera,
             motor.isEmpty() ? QStringLiteral("?") : motor);
  }
  QString passphraseRefused(const QString& telescope) const override {
    return QStringLiteral("%1 未接受该密码。请检查密码后重新输入。").arg(telescope);
  }
  QString firmwareStep(bool camera, const QString& installed,
                       const QString& offered) const override {
    return (camera ? QStringLiteral("相机固件 %1 → %2") : QStringLiteral("电机固件 %1 → %2"))
        .arg(installed.isEmpty() ? QStringLiteral("?") : installed, offered);
  }
  QString upgradeReady(const QString& telescope, const QString& steps) const override {
    return QStringLiteral("%1 有可用的固件升级：%2。请打开望远镜设置并选择升级。")
        .arg(telescope, steps);
  }
  QString firmwareDownloadOf(bool camera, const QString& version) const override {
    return (camera ? QStringLiteral("相机固件 %1") : QStringLiteral("电机固件 %1")).arg(version);
  }
  QString firmwareDownloaded(const QString& what) const override {
    return QStringLiteral("已下载到此电脑：%1。连接望远镜后，望远镜页面将提供升级。").arg(what);
  }
  QString deleteCopiedTitle() const override {
    return QStringLiteral("从望远镜删除已拷贝的文件？");
  }
  QString deleteCopiedWillDelete(const QString& folder) const override {
    return QStringLiteral("以下文件在 %1 中有完整的拷贝，将从望远镜删除：").arg(folder);
  }
  QString deleteCopiedWillKeep() const override {
    return QStringLiteral("以下文件保留在望远镜上：");
  }
  QString withTheirRaws(int n, int of) const override {
    return n == of ? QStringLiteral("（含 RAW 文件）")
                   : QStringLiteral("（其中 %1 张含 RAW 文件）").arg(n);
  }
  QString nothingToDeleteTitle() const override { return QStringLiteral("没有可删除的文件"); }
  QString nothingToDelete(const QString& folder) const override {
    return QStringLiteral(
               "望远镜上没有文件在 %1 "
               "中有完整的拷贝记录，因此不会删除任何文件。请先将文件拷贝到此文件夹，或选择您拷贝到"
               "的文件夹。")
        .arg(folder);
  }
  QString andMore(int n) const override { return QStringLiteral("……另有 %1 项").arg(n); }
  QString notDoneHeading(int of) const override {
    return of == 1   ? QStringLiteral("以下文件未转换：")
           : of == 2 ? QStringLiteral("以下文件未导出：")
                     : QStringLiteral("以下文件未拷贝：");
  }
};

const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;

}  // namespace

QString AppLocalizations::fill(const QString& text, const QString& value) {
  const qsizetype s = text.indexOf(QStringLiteral("%s"));
  const qsizetype d = text.indexOf(QStringLiteral("%d"));
  qsizetype at = s;
  if (at < 0 || (d >= 0 && d < at)) at = d;
  if (at < 0) return text;
  QString out = text;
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
  const QString code = languageCode.toLower();
  return replaced.value(code, code);
}

bool AppLocalizations::isSupported(const QString& languageCode) {
  const QString c = canonicalLanguageCode(languageCode);
  return c == QLatin1String("en") || c == QLatin1String("zh");
}

const AppLocalizations* AppLocalizations::forLocale(const QString& localeName) {
  const QString language = localeName.section(QRegularExpression(QStringLiteral("[_-]")), 0, 0);
  const QString c = canonicalLanguageCode(language);
  if (c == QLatin1String("en")) return &kEn;
  if (c == QLatin1String("zh")) return &kZh;
  return nullptr;
}

const AppLocalizations& AppLocalizations::of() {
  return kEn;
}
