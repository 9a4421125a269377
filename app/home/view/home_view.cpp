/*
 * Builds the home shell's window: a rail of tab entries on the left and a stack holding the page
 * of each tab. A tap on an entry goes to the controller and then to the stack, while the rail's
 * highlight and the device name are redrawn from the bloc's state whenever it changes. Entries,
 * pages and the HomeTab values share one numbering, which the index casts rely on. The controller
 * is started last, once its signals are connected, and its requests come back as a dialog or a
 * snack bar message. Key events of the whole application are also passed to the keyboard state
 * manager.
 */
#include "home/view/home_view.h"

#include "home/bloc/home_bloc.h"
#include "home/home_controller.h"
#include "l10n/l10n.h"
#include "media/view/media_tabs.h"
#include "shell/app_routes.h"
#include "shell/navigator.h"
#include "telescope_home/view/telescope_flow.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "util/keyboard_state_manager.h"
#include "util/log.h"
#include "util/timings.h"
#include "widget/accessible_role.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_layer.h"
#include "widget/elided_label.h"
#include "widget/icons.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRailWidth = 140;
constexpr int kRailTop = 50;
constexpr int kEntryHeight = 80;
constexpr int kIndicator = 80;
constexpr int kGap = 10;

// The page is made without a parent; the QStackedWidget it is added to takes ownership. Pages keep
// using `files`, so the client has to outlive them. A value outside the four tabs gives an empty
// widget rather than null, so the stack always has something to insert.
QWidget* createTabPage(HomeTab tab, ScopeLinkClient& files) {
  switch (tab) {
    case HomeTab::image:
      return new HomeImageFlow(files);
    case HomeTab::video:
      return new VideoHomePage(files);
    case HomeTab::toolbox:
      return new ToolboxFlow(RawBatchRunner::shared(), nullptr, &files);
    case HomeTab::telescope:
      return new TelescopeFlow;
  }
  return new QWidget;
}

// Anything but a key press counts as a key going up, so callers must pass only press and release
// events.
RawKeyEvent toRawKeyEvent(const QKeyEvent& e) {
  RawKeyEvent raw;
  raw.kind = e.type() == QEvent::KeyPress ? RawKeyEvent::Kind::down : RawKeyEvent::Kind::up;
  raw.key = e.key();
  raw.modifiers = e.modifiers();
  return raw;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

HomeTabEntry::HomeTabEntry(HomeTab tab, const QString& iconName, int iconSize, int iconMargin,
                           const QString& label, QWidget* parent)
    : QWidget(parent),
      _tab(tab),
      _iconName(iconName),
      _iconSize(iconSize),
      _iconMargin(iconMargin),
      _label(label) {
  // The label is the localised text, so this object name changes with the language.
  setObjectName(QStringLiteral("HomeTab_") + label);
  accessibility::setRole(this, QAccessible::PageTab);
  accessibility::setSelected(this, false);
  setAccessibleName(label);
  setFixedSize(kRailWidth, kEntryHeight);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
}

// An unchanged value returns early, so a state change that leaves the tab alone causes no repaint.
// This relies on the constructor announcing "not selected", which matches the initial `_selected`.
void HomeTabEntry::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  accessibility::setSelected(this, selected);
  update();
}

void HomeTabEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal dpr = devicePixelRatioF();
  if (_selected) {
    p.drawPixmap(QPointF(0, 0), icons::pixmap(QStringLiteral("ic_tab_indicator"),
                                              QSize(kIndicator, kIndicator), {}, dpr));
  }
  // Set after the indicator is drawn, so it affects only the icon and the label.
  p.setOpacity(_selected ? 1.0 : 0.4);
  // Size plus margins gives 45 for both kinds of entry (45 + 2 × 0 and 35 + 2 × 5), so the labels
  // line up at the same height. With a font 15 px high, `top` is (80 - 45 - 15) / 2 = 10 and the
  // label starts at 55.
  const int box = _iconSize + 2 * _iconMargin;
  const QFontMetrics fm(font());
  const int top = (height() - box - fm.height()) / 2;
  const QPixmap icon = icons::pixmap(_iconName, QSize(_iconSize, _iconSize), {}, dpr);
  // Centring needs the size in logical pixels; on a scaled screen the pixmap's own width is in
  // device pixels and would shift the icon.
  const QSizeF logical = icon.deviceIndependentSize();
  p.drawPixmap(QPointF((width() - logical.width()) / 2, top + _iconMargin), icon);
  p.setPen(theme::kAccent);
  p.setFont(font());
  p.drawText(QRect(0, top + box, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, _label);
}

// Pressing another button while the left one is held clears the flag, which cancels the tap.
void HomeTabEntry::mousePressEvent(QMouseEvent* event) {
  _pressed = event->button() == Qt::LeftButton;
}

// A tap needs the left button pressed and released on this entry; dragging off it before releasing
// does nothing.
void HomeTabEntry::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  _pressed = false;
  if (tap) Q_EMIT tapped(_tab);
}

// ---------------------------------------------------------------------------------------------

QString HomeView::bandPromptText() {
  return HomeController::bandPromptText();
}

HomeView::HomeView(HomeBloc* bloc, ScopeLinkClient& files, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _controller(new HomeController(bloc, this)) {
  setObjectName(QStringLiteral("HomeView"));
  const AppLocalizations& l10n = AppLocalizations::of();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kGap);

  // The rail (its translucent black is painted by this view).
  auto* rail = new QWidget(this);
  rail->setObjectName(QStringLiteral("HomeRail"));
  rail->setFixedWidth(kRailWidth);
  auto* railLayout = new QVBoxLayout(rail);
  railLayout->setContentsMargins(0, kRailTop, 0, 20);
  railLayout->setSpacing(0);
  _entries = {
      new HomeTabEntry(HomeTab::image, QStringLiteral("ic_gallery"), 45, 0, l10n.pictures(), rail),
      new HomeTabEntry(HomeTab::video, QStringLiteral("ic_snap"), 45, 0, l10n.videos(), rail),
      new HomeTabEntry(HomeTab::toolbox, QStringLiteral("ic_toolbox"), 35, 5, l10n.toolbox(), rail),
      new HomeTabEntry(HomeTab::telescope, QStringLiteral("ic_tab_telescope"), 35, 5,
                       l10n.telescope(), rail),
  };
  // The order in `_entries` must follow the HomeTab values, because tabEntry() uses the value as
  // an index.
  for (HomeTabEntry* e : std::as_const(_entries)) {
    railLayout->addWidget(e);
    connect(e, &HomeTabEntry::tapped, this, &HomeView::selectTab);
  }
  // Takes up the spare height, which keeps the name row and the about symbol at the bottom of the
  // rail.
  railLayout->addStretch(1);

  // The margins leave 140 - 2 × 15 = 110 px, enough for the 80 px name and the 18 px leave box.
  auto* nameRow = new QHBoxLayout;
  nameRow->setContentsMargins(15, 0, 15, 0);
  nameRow->setSpacing(0);
  // A long name is cut with an ellipsis; the whole name is the tooltip and the accessible name.
  _deviceName = new ElidedLabel(rail);
  _deviceName->setObjectName(QStringLiteral("DeviceName"));
  _deviceName->setFixedWidth(80);
  QFont nameFont = _deviceName->font();
  nameFont.setPixelSize(13);
  _deviceName->setFont(nameFont);
  QPalette pal = _deviceName->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _deviceName->setPalette(pal);
  nameRow->addWidget(_deviceName, 0, Qt::AlignLeft | Qt::AlignVCenter);
  nameRow->addStretch(1);
  // The leave control: 12 × 12 in a box with 3 px inner spacing and 2 px corners.
  _leave = new TapIcon(QStringLiteral("ic_popup"), QSize(12, 12), QSize(18, 18), rail);
  _leave->setObjectName(QStringLiteral("LeaveControl"));
  _leave->setToolTip(QStringLiteral("Leave"));
  _leave->setAccessibleName(QStringLiteral("Leave"));
  _leave->setBox(theme::kAccent, 2);
  connect(_leave, &QAbstractButton::clicked, this, &HomeView::_exitFileManager);
  nameRow->addWidget(_leave, 0, Qt::AlignVCenter);
  railLayout->addLayout(nameRow);
  railLayout->addSpacing(20);
  _about = new TapIcon(QStringLiteral("ic_exclamation_mark"), QSize(22, 22), rail);
  _about->setObjectName(QStringLiteral("AboutSymbol"));
  _about->setAccessibleName(QStringLiteral("About"));
  connect(_about, &QAbstractButton::clicked, this, &HomeView::_showAboutAppDialog);
  railLayout->addWidget(_about, 0, Qt::AlignHCenter);
  layout->addWidget(rail);

  _pages = new QStackedWidget(this);
  _pages->setObjectName(QStringLiteral("HomePages"));
  // Added in the order of the enum values, so that a tab's value is also its page index; page()
  // and selectTab() depend on it.
  for (HomeTab tab : {HomeTab::image, HomeTab::video, HomeTab::toolbox, HomeTab::telescope})
    _pages->addWidget(createTabPage(tab, files));
  layout->addWidget(_pages, 1);

  if (_bloc) connect(_bloc, &BlocBase::stateChanged, this, &HomeView::onState);
  // Fills in the highlight and the name for the state that already exists, as the signal reports
  // only later changes. The entries and the name label must have been created by now.
  onState();

  connect(_controller, &HomeController::bandPromptRequested, this, &HomeView::showBandPrompt);
  connect(_controller, &HomeController::messageRequested, this,
          [this](const QString& text) { SnackBar::show(this, text); });
  // Installed on the application object, so keys are seen whichever widget has the focus.
  qApp->installEventFilter(this);
  // Comes after the connections above, so no prompt or message raised while starting is lost.
  _controller->start();
}

HomeView::~HomeView() {
  qApp->removeEventFilter(this);
}

QString HomeView::getCurrentDeviceName() const {
  return _controller->currentDeviceName();
}

bool HomeView::bandPromptArmed() const {
  return _controller->bandPromptArmed();
}

QString HomeView::shownDeviceName() const {
  return _deviceName->fullText();
}
int HomeView::currentPage() const {
  return _pages->currentIndex();
}
QWidget* HomeView::page(HomeTab tab) const {
  return _pages->widget(static_cast<int>(tab));
}
HomeTabEntry* HomeView::tabEntry(HomeTab tab) const {
  return _entries.value(static_cast<int>(tab));
}

// The rail is not touched here: its highlight follows the bloc's state through onState(), while
// the page is switched directly.
void HomeView::selectTab(HomeTab tab) {
  _controller->selectTab(tab);
  _pages->setCurrentIndex(static_cast<int>(tab));
}

// Without a bloc the pictures tab is highlighted. The visible page is left alone; selectTab()
// changes that.
void HomeView::onState() {
  const HomeTab tab = _bloc ? _bloc->state().tab : HomeTab::image;
  for (HomeTabEntry* e : std::as_const(_entries)) e->setSelected(e->tab() == tab);
  const QString name = getCurrentDeviceName();
  _deviceName->setFullText(name);
  _deviceName->setAccessibleName(name);
}

void HomeView::showBandPrompt() {
  // The dialog's handler holds a guarded pointer, so accepting after the controller has been
  // destroyed just closes the dialog.
  QPointer<HomeController> controller = _controller;
  CommonDialogs::showConfirmDialog(
      this, bandPromptText(), QString(), QStringLiteral("Yes"), QStringLiteral("Cancel"),
      [controller](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (controller) controller->switchTo5G();
      },
      [](QWidget* dialog) { DialogLayer::pop(dialog); });
}

void HomeView::_showAboutAppDialog() {
  CommonDialogs::showAboutAppDialog(this, QCoreApplication::applicationVersion());
}

// leave() comes first, since going back to the enter route may remove the page that holds this
// view and its controller. Without a navigator above the view, only the leaving itself happens.
void HomeView::_exitFileManager() {
  _controller->leave();
  if (Navigator* nav = Navigator::of(this)) nav->popUntil(routes::enter);
}

// Only observes: the base class returns false, so each event still reaches its receiver. Qt offers
// an ignored key event to the parent widgets in turn, so one key stroke can pass through here
// several times.
bool HomeView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
    KeyboardStateManager::instance().updateKeyState(toRawKeyEvent(*static_cast<QKeyEvent*>(event)));
  return QWidget::eventFilter(watched, event);
}

// Covers the rail's width only, not the gap beside it. The rail is a child widget, so its contents
// are drawn on top of this.
void HomeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, kRailWidth, height()), QColor(0, 0, 0, 97));  // black 38 %
}
