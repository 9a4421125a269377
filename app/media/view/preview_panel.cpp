/*
 * Shows a picture's name, a preview in a rounded box and its EXIF lines in one column, hidden
 * while no picture is set. showPicture() stores the item and its URL, rebuilds the EXIF rows and
 * calls loadPreview(), which asks the image cache for a decode at the box's size. The result comes
 * back through a callback that compares URLs before it fills the box. resizeEvent() sets the box's
 * height from the panel's width and asks for a new decode when the box has outgrown the last one.
 */
#include "media/view/preview_panel.h"

#include "thumbnail/stretch_image.h"
#include "util/media_texts.h"
#include "widget/accent_label.h"
#include "widget/icons.h"
#include "widget/image_cache.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The smallest preview, and the source of the 3:2 ratio in resizeEvent(). Its 300 px fit the
// panel's minimum width of 330 less the two side margins of 15.
constexpr QSize kPreview(300, 200);

QLabel* dividerImage(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(icons::pixmap(QStringLiteral("divider"), QSize(300, 2)));
  label->setAccessibleName(QStringLiteral("Divider"));
  return label;
}
}  // namespace

RoundedImageBox::RoundedImageBox(QSize size, QWidget* parent) : QWidget(parent) {
  setMinimumSize(size);
  setFixedHeight(size.height());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RoundedImageBox::setImage(const QImage& image) {
  _image = image;
  update();
}

void RoundedImageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The 2 px border is centred on the path, so 1 px of it falls outside; without this inset the
  // widget's edge would cut it off.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRoundedRect(box, 8, 8);
  p.fillPath(path, QColor(0, 0, 0, 90));
  if (!_image.isNull()) {
    p.save();
    p.setClipPath(path);
    // The whole picture is fitted and centred, not cropped. In a 298x198 box a 4000x3000 picture
    // is drawn at 264x198, which leaves 17 px of the dark fill on either side.
    const QSizeF shown = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                        shown.width(), shown.height());
    p.drawImage(target, _image);
    p.restore();
  }
  // Drawn after restore(): the clip would cut away the outer half of the border.
  p.setPen(QPen(theme::kAccent, 2));
  p.drawPath(path);
}

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PreviewPanel"));
  setAccessibleName(QStringLiteral("Preview"));
  setMinimumWidth(kMinWidth);
  setMaximumWidth(kMaxWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(15, 10, 15, 10);
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  _name = accentLabel(QString(), 16, true, _content);
  _name->setObjectName(QStringLiteral("PreviewName"));
  column->addWidget(_name);
  _box = new RoundedImageBox(kPreview, _content);
  _box->setObjectName(QStringLiteral("PreviewImage"));
  _box->setAccessibleName(QStringLiteral("Preview picture"));
  column->addWidget(_box);
  column->addWidget(dividerImage(_content));
  auto* scroll = new QScrollArea(_content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setAccessibleName(QStringLiteral("EXIF"));
  scroll->viewport()->setAutoFillBackground(false);
  _exif = new QWidget(scroll);
  _exif->setAutoFillBackground(false);
  _exifLayout = new QVBoxLayout(_exif);
  _exifLayout->setContentsMargins(0, 0, 0, 0);
  _exifLayout->setSpacing(0);
  // The stretch keeps the lines at the top. It must stay the last item: showPicture() inserts
  // before it and clears down to it.
  _exifLayout->addStretch(1);
  scroll->setWidget(_exif);
  _exif->setAutoFillBackground(false);  // setWidget turns it on: the lines sit on the page
  column->addWidget(scroll, 1);
  outer->addWidget(_content);
  _content->hide();
}

void PreviewPanel::showPicture(const std::optional<ImageItem>& image, const QUrl& fileUrl) {
  // The same picture again keeps its rows and preview. A first call with no picture and an empty
  // URL also ends here, with the content still hidden from the constructor.
  if (image == _shown && fileUrl == _url) return;
  _shown = image;
  _url = fileUrl;
  // One item is left, the stretch. takeAt() hands the item over but the widget still belongs to
  // _exif, so both are deleted.
  while (_exifLayout->count() > 1) {
    QLayoutItem* item = _exifLayout->takeAt(0);
    delete item->widget();
    delete item;
  }
  if (!image) {
    ImageCache::instance().cancel(this);
    _content->hide();
    _box->setImage({});
    return;
  }
  _name->setText(media_texts::shortName(image->url));
  _name->setAccessibleName(_name->text());
  // Cleared at once, so the previous picture does not stand under the new name while the new one
  // loads.
  _box->setImage({});
  // Each EXIF entry takes two places, its line and a divider: the first gets 0 and 1, the second 2
  // and 3, and the stretch moves down behind them.
  int at = 0;
  for (const Exif& e : image->exifList) {
    auto* line = new QWidget(_exif);
    line->setFixedHeight(35);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* type = accentLabel(e.exifType, 12, false, line);
    auto* value = accentLabel(media_texts::exifValueText(e.exifVal), 12, false, line);
    value->setObjectName(QStringLiteral("ExifValue"));
    type->setObjectName(QStringLiteral("ExifType"));
    row->addWidget(type);
    row->addStretch(1);
    row->addWidget(value);
    _exifLayout->insertWidget(at++, line);
    _exifLayout->insertWidget(at++, dividerImage(_exif));
  }
  _content->show();
  loadPreview();
}

void PreviewPanel::loadPreview() {
  if (!_shown) return;
  // The 30 is the left and right margins together. The size is kept in logical pixels for
  // resizeEvent() to compare; the cache is asked for it times the screen's pixel ratio.
  _loadedFor = QSize(std::max(kPreview.width(), width() - 30), _box->height());
  const QUrl fileUrl = _url;
  // Night pictures are dark sky until stretched.
  ImageCache::instance().load(
      fileUrl, ImageCache::versionOf(_shown->size, _shown->mtime), _loadedFor * devicePixelRatioF(),
      this,
      [this, fileUrl](const QImage& img) {
        // A result for a picture shown earlier is dropped, as _url has moved on by then.
        if (fileUrl == _url) _box->setImage(img);
      },
      &thumbnail::autoStretched);
}

// A new decode waits until the box is more than 8 px wider than the last one asked for, so a slow
// drag does not load at every step: after 300, the next is at 309.
void PreviewPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The preview is as wide as the panel (its width comes from the layout, never from the box)
  // and 3:2.
  const int boxWidth = std::max(kPreview.width(), width() - 30);
  _box->setFixedHeight(boxWidth * kPreview.height() / kPreview.width());
  // A larger box needs a larger decode; a smaller one draws the one it has.
  if (_shown && boxWidth > _loadedFor.width() + 8) loadPreview();
}

// Hiding the content leaves the old text in _name, so _shown decides whether there is a name.
QString PreviewPanel::shownName() const {
  return _shown ? _name->text() : QString();
}

// showPicture() makes one type label and one value label per line, so the same index in both lists
// is the same EXIF entry.
QStringList PreviewPanel::exifTexts() const {
  QStringList out;
  const auto types = _exif->findChildren<QLabel*>(QStringLiteral("ExifType"));
  const auto values = _exif->findChildren<QLabel*>(QStringLiteral("ExifValue"));
  for (qsizetype i = 0; i < types.size() && i < values.size(); ++i)
    out << types[i]->text() + QStringLiteral(": ") + values[i]->text();
  return out;
}

void PreviewPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT tapped();
  QWidget::mouseReleaseEvent(event);
}
