#pragma once

#include "model/image_item.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The picture drawn in a box with an accent border and rounded corners (the preview), or
// nothing while it loads or when it cannot be loaded.
class RoundedImageBox : public QWidget {
  Q_OBJECT
 public:
  explicit RoundedImageBox(QSize size, QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return _image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage _image;
};

// The right-hand panel of an open album: the last selected picture's name, its preview (3:2,
// as wide as the panel, auto-stretched) through the image cache, and its EXIF lines. Empty when
// nothing is selected. Between kMinWidth and kMaxWidth wide, as its layout gives it.
class PreviewPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewPanel(QWidget* parent = nullptr);

  // Shows `image` of the album at `fileUrl`, or nothing when `image` is absent.
  void showPicture(const std::optional<ImageItem>& image, const QUrl& fileUrl);
  bool isEmptyPanel() const { return !_shown.has_value(); }
  QString shownName() const;
  QStringList exifTexts() const;
  RoundedImageBox* imageBox() const { return _box; }
  static constexpr int kMinWidth = 330;
  static constexpr int kMaxWidth = 640;

 Q_SIGNALS:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadPreview();

  std::optional<ImageItem> _shown;
  QUrl _url;
  QSize _loadedFor;  // the box size the shown preview was decoded for
  QWidget* _content;
  QLabel* _name;
  RoundedImageBox* _box;
  QWidget* _exif;
  QVBoxLayout* _exifLayout;
};
