/*
 * Draws the toolbox's start page: a shaded logo bar above a shaded area with a grid of tiles. The
 * page builds a tile for each entry of toolboxItems() and passes a click on to the callback it was
 * given. The tiles paint themselves, and their size hint and painting share the same constants, so
 * a change to one must suit the other.
 */
#include "toolbox_home/view/toolbox_home_page.h"

#include "widget/backdrop.h"
#include "widget/icons.h"
#include "widget/theme.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 50;
constexpr int kTileWidth = 150;
constexpr int kImage = 60;
constexpr int kImageMargin = 5;
constexpr int kTitleGap = 10;

// "assets/icons/icon_raw_change.png" -> "icon_raw_change" (the project ships SVGs).
QString iconName(const QString& assetPath) {
  // Drops the folder and only the last suffix, so a dot inside the name would survive.
  return QFileInfo(assetPath).completeBaseName();
}
}  // namespace

ToolboxBackdrop::ToolboxBackdrop(QWidget* parent) : QWidget(parent) {}

void ToolboxBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Asks for a pixmap of the widget's current size and pixel ratio on each paint, so it follows
  // resizing and a move to another screen.
  p.drawPixmap(0, 0,
               coverBackdrop(QStringLiteral("background"), size(), devicePixelRatioF(), Qt::black));
}

ToolboxShade::ToolboxShade(QWidget* parent) : QWidget(parent) {}

void ToolboxShade::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 97));  // black 38 %
}

ToolboxTile::ToolboxTile(const ToolboxItem& item, QWidget* parent)
    : QAbstractButton(parent), _item(item) {
  setObjectName(QStringLiteral("ToolboxTile_") + iconName(item.icon));
  setText(item.title);
  setAccessibleName(item.title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QFont f = font();
  f.setPixelSize(13);
  // Set on the widget itself, so sizeHint() and paintEvent() measure the title with the same font.
  setFont(f);
}

QSize ToolboxTile::sizeHint() const {
  const QFontMetrics fm(font());
  // The height is 60 + 2 * 5 + 10 = 80 px plus one line of text.
  return {kTileWidth, kImage + 2 * kImageMargin + kTitleGap + fm.height()};
}

void ToolboxTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Pressed wins over focused: a tile that is both gets the dark fill, not the light one.
  if (isDown() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 18));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QPixmap image =
      icons::pixmap(iconName(_item.icon), QSize(kImage, kImage), {}, devicePixelRatioF());
  // The size in logical pixels: at ratio 2 a 120 px wide pixmap counts as 60, so in a 150 px tile
  // it starts at x = 45.
  const QSizeF logical = image.deviceIndependentSize();
  p.drawPixmap(
      QPointF((width() - logical.width()) / 2, kImageMargin + (kImage - logical.height()) / 2),
      image);
  p.setPen(theme::kAccent);
  p.setFont(font());
  const QFontMetrics fm(font());
  // Starts at y = 80, the same sum as in sizeHint(), so the title line just fits below the image.
  const QRect titleRect(0, kImage + 2 * kImageMargin + kTitleGap, width(), fm.height());
  p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
             fm.elidedText(_item.title, Qt::ElideRight, width()));
}

ToolboxHomePage::ToolboxHomePage(std::function<void(ToolboxModule)> openTool, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ToolboxHomePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Any spacing would leave an unshaded strip of backdrop between the bar and the area.
  column->setSpacing(0);

  auto* bar = new ToolboxShade(this);
  bar->setFixedHeight(kBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(15, 0, 15, 0);
  auto* logo = new QLabel(bar);
  logo->setObjectName(QStringLiteral("ToolboxLogo"));
  logo->setAccessibleName(QStringLiteral("Telvane"));
  const QPixmap logoPixmap =
      icons::pixmap(QStringLiteral("telvane_logo"), QSize(400, 20), {}, devicePixelRatioF());
  logo->setPixmap(logoPixmap);
  barLayout->addWidget(logo);
  barLayout->addStretch(1);
  column->addWidget(bar);

  auto* area = new ToolboxShade(this);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(20, 20, 20, 20);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  int index = 0;
  for (const ToolboxItem& item : toolboxItems()) {
    auto* tile = new ToolboxTile(item, area);
    _tiles << tile;
    // Six tiles to a row: index 7 lands in row 1, column 1.
    grid->addWidget(tile, index / 6, index % 6, Qt::AlignLeft | Qt::AlignTop);
    ++index;
    // The module is captured by value, since `item` refers to a list that is gone after the loop.
    connect(tile, &QAbstractButton::clicked, this, [openTool, module = item.module] {
      // An empty callback is allowed; clicks then do nothing.
      if (openTool) openTool(module);
    });
  }
  // The tiles keep their width at the left; the room to the right stays empty.
  grid->setColumnStretch(6, 1);
  areaLayout->addLayout(grid);
  // Takes up the spare height, which keeps the grid at the top.
  areaLayout->addStretch(1);
  column->addWidget(area, 1);
}
