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
  QString stackPictures() const override { return QStringLiteral("Stack Pictures"); }
  QString stackIntro() const override {
    return QStringLiteral("Turn a night's sub-frames of one target into one deep picture.");
  }
  QString stackFromTelescope() const override {
    return QStringLiteral("An album on the telescope");
  }
  QString stackFromTelescopeHint() const override {
    return QStringLiteral(
        "Its RAW pictures are copied to this PC first; those already here are not copied again.");
  }
  QString stackNoTelescope() const override {
    return QStringLiteral("Connect to the telescope to stack one of its albums.");
  }
  QString stackListingAlbums() const override { return QStringLiteral("Listing the albums..."); }
  QString stackNoAlbums() const override { return QStringLiteral("The telescope has no albums."); }
  QString stackAlbumsFailedTemplate() const override {
    return QStringLiteral(
        "The albums could not be listed: %s. Check the connection, then choose "
        "Refresh.");
  }
  QString stackAlbumList() const override { return QStringLiteral("Albums on the telescope"); }
  QString stackRefresh() const override { return QStringLiteral("Refresh"); }
  QString stackAlbumButton() const override { return QStringLiteral("Stack this album"); }
  QString stackFromPc() const override { return QStringLiteral("Files on this PC"); }
  QString stackFromPcHint() const override {
    return QStringLiteral(
        "RAW (.raw, .dng), 16-bit TIFF or PNG, or FITS: two or more frames of "
        "one target.");
  }
  QString stackOpenTitle() const override { return QStringLiteral("Choose the frames to stack"); }
  QString stackListingAlbumTemplate() const override {
    return QStringLiteral("Listing the album %s...");
  }
  QString stackCopyingTemplate() const override {
    return QStringLiteral("Copying the RAW pictures to this PC: %d % (%s)");
  }
  QString stackReading() const override { return QStringLiteral("Reading the frames"); }
  QString stackRegistering() const override { return QStringLiteral("Registering the frames"); }
  QString stackResampling() const override { return QStringLiteral("Aligning the frames"); }
  QString stackIntegrating() const override { return QStringLiteral("Integrating the stack"); }
  QString stackFrameOfTemplate() const override { return QStringLiteral("%s: frame %d of %d"); }
  QString stackPercentTemplate() const override { return QStringLiteral("%s: %d %"); }
  QString stackCancelStacking() const override { return QStringLiteral("Cancel the stacking"); }
  QString stackCancelling() const override { return QStringLiteral("Cancelling..."); }
  QString stackTheStack() const override { return QStringLiteral("The stack"); }
  QString stackReferenceTemplate() const override { return QStringLiteral("Reference frame: %s"); }
  QString stackReport() const override { return QStringLiteral("Report"); }
  QString stackFramesUsedTemplate() const override {
    return QStringLiteral("Frames used: %d of %d");
  }
  QString stackReferenceStarsTemplate() const override {
    return QStringLiteral("Stars in the reference frame: %d, FWHM %s px");
  }
  QString stackMedianFwhmTemplate() const override {
    return QStringLiteral("Median FWHM of the frames used: %s px");
  }
  QString stackExposureTemplate() const override { return QStringLiteral("Total exposure: %s s"); }
  QString stackTimeTemplate() const override { return QStringLiteral("Time: %s s"); }
  QString stackRejectedTemplate() const override {
    return QStringLiteral("Outlier samples rejected: %s %");
  }
  QString stackLeftOutTemplate() const override { return QStringLiteral("%s was left out: %s."); }
  QString stackWeightedDownTemplate() const override {
    return QStringLiteral("%s was weighted down to %s.");
  }
  QString stackIssueUnreadable() const override {
    return QStringLiteral(
        "it is not an image this tool reads, or the file is damaged or cut "
        "short");
  }
  QString stackIssueUnsupported() const override {
    return QStringLiteral("its RAW mosaic or layout is not one this tool develops");
  }
  QString stackIssueSizeMismatch() const override {
    return QStringLiteral("its size differs from the reference frame's");
  }
  QString stackIssueTooFewStars() const override {
    return QStringLiteral("too few stars were found in it");
  }
  QString stackIssueNoMatch() const override {
    return QStringLiteral("its stars match no part of the reference frame");
  }
  QString stackIssueClouds() const override {
    return QStringLiteral("its stars are far fainter than the reference's (clouds, dew or haze)");
  }
  QString stackIssueBlurred() const override {
    return QStringLiteral("its stars are far wider than in the other frames (seeing or focus)");
  }
  QString stackIssueTrailed() const override {
    return QStringLiteral("its stars are drawn out into trails (a bump, wind or tracking)");
  }
  QString stackCopyFailedTemplate() const override {
    return QStringLiteral("%s could not be copied: %s");
  }
  QString stackSaveFits() const override { return QStringLiteral("Save as FITS..."); }
  QString stackSaveTiff() const override { return QStringLiteral("Save as TIFF..."); }
  QString stackShowInFolder() const override { return QStringLiteral("Show in folder"); }
  QString stackNew() const override { return QStringLiteral("New stack"); }
  QString stackSaving() const override { return QStringLiteral("Saving..."); }
  QString stackSavedTemplate() const override { return QStringLiteral("Saved as %s"); }
  QString stackSaveFailedTemplate() const override {
    return QStringLiteral("The picture could not be saved: %s. Choose another folder.");
  }
  QString stackFailedTemplate() const override {
    return QStringLiteral(
        "The frames could not be stacked: %s. Stack two or more frames of one "
        "target, then try again.");
  }
  QString stackNoRawTemplate() const override {
    return QStringLiteral(
        "The album %s holds no RAW pictures to stack. Choose an album taken "
        "with RAW pictures.");
  }
  QString stackTooFewFiles() const override {
    return QStringLiteral("Choose two or more frames of one target to stack.");
  }
  QString stackCopyStoppedTemplate() const override {
    return QStringLiteral("The RAW pictures could not be copied to this PC: %s");
  }
  QString stackCancelled() const override { return QStringLiteral("The stacking was cancelled."); }
  QString stackInputsTemplate() const override { return QStringLiteral("Frames from %s"); }
  QString stackCopyFilesFailedTemplate() const override {
    return QStringLiteral(
        "The RAW pictures could not be copied to this PC (%s). Check the "
        "connection to the telescope, then try again.");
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
  QString stackPictures() const override { return QStringLiteral("图片叠加"); }
  QString stackIntro() const override {
    return QStringLiteral("把同一目标一夜拍摄的多张子帧叠加成一张深空图片。");
  }
  QString stackFromTelescope() const override { return QStringLiteral("望远镜上的相册"); }
  QString stackFromTelescopeHint() const override {
    return QStringLiteral("先把其中的RAW图拷贝到此电脑；已在此电脑上的不会再次拷贝。");
  }
  QString stackNoTelescope() const override {
    return QStringLiteral("连接望远镜后即可叠加其中的相册。");
  }
  QString stackListingAlbums() const override { return QStringLiteral("正在获取相册列表..."); }
  QString stackNoAlbums() const override { return QStringLiteral("望远镜上没有相册。"); }
  QString stackAlbumsFailedTemplate() const override {
    return QStringLiteral("无法获取相册列表：%s。请检查连接，然后点击“刷新”。");
  }
  QString stackAlbumList() const override { return QStringLiteral("望远镜上的相册"); }
  QString stackRefresh() const override { return QStringLiteral("刷新"); }
  QString stackAlbumButton() const override { return QStringLiteral("叠加此相册"); }
  QString stackFromPc() const override { return QStringLiteral("此电脑上的文件"); }
  QString stackFromPcHint() const override {
    return QStringLiteral("RAW（.raw、.dng）、16位TIFF或PNG、FITS：同一目标的两帧或更多帧。");
  }
  QString stackOpenTitle() const override { return QStringLiteral("选择要叠加的帧"); }
  QString stackListingAlbumTemplate() const override {
    return QStringLiteral("正在获取相册 %s 的列表...");
  }
  QString stackCopyingTemplate() const override {
    return QStringLiteral("正在把RAW图拷贝到此电脑：%d %（%s）");
  }
  QString stackReading() const override { return QStringLiteral("正在读取帧"); }
  QString stackRegistering() const override { return QStringLiteral("正在配准帧"); }
  QString stackResampling() const override { return QStringLiteral("正在对齐帧"); }
  QString stackIntegrating() const override { return QStringLiteral("正在合成"); }
  QString stackFrameOfTemplate() const override { return QStringLiteral("%s：第 %d 帧，共 %d 帧"); }
  QString stackPercentTemplate() const override { return QStringLiteral("%s：%d %"); }
  QString stackCancelStacking() const override { return QStringLiteral("取消叠加"); }
  QString stackCancelling() const override { return QStringLiteral("正在取消..."); }
  QString stackTheStack() const override { return QStringLiteral("叠加结果"); }
  QString stackReferenceTemplate() const override { return QStringLiteral("参考帧：%s"); }
  QString stackReport() const override { return QStringLiteral("报告"); }
  QString stackFramesUsedTemplate() const override { return QStringLiteral("使用的帧：%d / %d"); }
  QString stackReferenceStarsTemplate() const override {
    return QStringLiteral("参考帧中的星点：%d 个，FWHM %s 像素");
  }
  QString stackMedianFwhmTemplate() const override {
    return QStringLiteral("所用帧的FWHM中位数：%s 像素");
  }
  QString stackExposureTemplate() const override { return QStringLiteral("总曝光：%s 秒"); }
  QString stackTimeTemplate() const override { return QStringLiteral("用时：%s 秒"); }
  QString stackRejectedTemplate() const override { return QStringLiteral("剔除的异常采样：%s %"); }
  QString stackLeftOutTemplate() const override { return QStringLiteral("%s 未被使用：%s。"); }
  QString stackWeightedDownTemplate() const override {
    return QStringLiteral("%s 的权重降为 %s。");
  }
  QString stackIssueUnreadable() const override {
    return QStringLiteral("它不是本工具能读取的图像，或文件已损坏、不完整");
  }
  QString stackIssueUnsupported() const override {
    return QStringLiteral("本工具不支持它的RAW马赛克或数据排列");
  }
  QString stackIssueSizeMismatch() const override { return QStringLiteral("它的尺寸与参考帧不同"); }
  QString stackIssueTooFewStars() const override { return QStringLiteral("其中找到的星点太少"); }
  QString stackIssueNoMatch() const override {
    return QStringLiteral("它的星点与参考帧的任何部分都不匹配");
  }
  QString stackIssueClouds() const override {
    return QStringLiteral("它的星点比参考帧暗得多（云、露水或雾霾）");
  }
  QString stackIssueBlurred() const override {
    return QStringLiteral("它的星点比其他帧宽得多（视宁度或对焦）");
  }
  QString stackIssueTrailed() const override {
    return QStringLiteral("它的星点被拉成了拖线（碰撞、风或跟踪）");
  }
  QString stackCopyFailedTemplate() const override { return QStringLiteral("%s 无法拷贝：%s"); }
  QString stackSaveFits() const override { return QStringLiteral("另存为FITS..."); }
  QString stackSaveTiff() const override { return QStringLiteral("另存为TIFF..."); }
  QString stackShowInFolder() const override { return QStringLiteral("在文件夹中显示"); }
  QString stackNew() const override { return QStringLiteral("新的叠加"); }
  QString stackSaving() const override { return QStringLiteral("正在保存..."); }
  QString stackSavedTemplate() const override { return QStringLiteral("已保存为 %s"); }
  QString stackSaveFailedTemplate() const override {
    return QStringLiteral("图片无法保存：%s。请选择其他文件夹。");
  }
  QString stackFailedTemplate() const override {
    return QStringLiteral("无法叠加这些帧：%s。请叠加同一目标的两帧或更多帧后再试。");
  }
  QString stackNoRawTemplate() const override {
    return QStringLiteral("相册 %s 中没有可叠加的RAW图。请选择拍摄时保存了RAW图的相册。");
  }
  QString stackTooFewFiles() const override {
    return QStringLiteral("请选择同一目标的两帧或更多帧进行叠加。");
  }
  QString stackCopyStoppedTemplate() const override {
    return QStringLiteral("RAW图无法拷贝到此电脑：%s");
  }
  QString stackCancelled() const override { return QStringLiteral("叠加已取消。"); }
  QString stackInputsTemplate() const override { return QStringLiteral("帧来自 %s"); }
  QString stackCopyFilesFailedTemplate() const override {
    return QStringLiteral("RAW图无法拷贝到此电脑（%s）。请检查与望远镜的连接，然后再试。");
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

QString AppLocalizations::fillAll(const QString& text, const QStringList& values) {
  // Each value goes where the next placeholder is, after the ones already filled: a value that
  // itself holds "%s" is never filled again.
  QString out;
  qsizetype from = 0;
  for (const QString& value : values) {
    qsizetype s = text.indexOf(QStringLiteral("%s"), from);
    const qsizetype d = text.indexOf(QStringLiteral("%d"), from);
    if (s < 0 || (d >= 0 && d < s)) s = d;
    if (s < 0) break;
    out += text.mid(from, s - from) + value;
    from = s + 2;
  }
  return out + text.mid(from);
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
