/*
 * Builds the choosing, progress and result views once and then redraws them from the bloc's state.
 * Clicks become events for the bloc, its stateChanged signal leads to render(), and render()
 * passes the same state to renderAlbums() and renderResult() before it switches the view and moves
 * the keyboard. The last drawn state is kept in _shown, so the album list, the pictures and the
 * report are rebuilt only when their data differs from it. Opening and saving files run as
 * coroutines that wait for a dialog; _dialogOpen, shared by both, keeps a second dialog from
 * starting. The image view works out its own geometry from the picture and the caption height.
 */
#include "stack/view/stack_tool_page.h"

#include "l10n/l10n.h"
#include "platform/ui/qt_file_dialogs.h"
#include "stack/bloc/stack_texts.h"
#include "stack/bloc/stack_tool_bloc.h"
#include "util/last_folders.h"
#include "widget/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Black 38 % over the toolbox's backdrop, with rounded corners.
class StackPanel : public QWidget {
 public:
  explicit StackPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Alpha 97 of 255 is about 0.38.
    p.setBrush(QColor(0, 0, 0, 97));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

// Enter presses a focused button (outside dialogs Qt's buttons take only Space).
class StackEnterPresses : public QObject {
 public:
  using QObject::QObject;

 protected:
  // One filter object serves all the buttons of the page. Return and the keypad's Enter are
  // consumed here even when the button is disabled, so they don't go on to a parent widget; other
  // keys take the normal path.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* button = qobject_cast<QPushButton*>(watched);
      if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (button->isEnabled()) button->click();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

QLabel* stackLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Names and error texts are shown literally: with Qt's automatic format, text that looks like
  // HTML would be rendered as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  l->setPalette(pal);
  return l;
}

// `enter` is the event filter that lets Return click the button. The visible text doubles as the
// accessible name, which a caller can replace afterwards, as is done for Cancel.
QPushButton* stackButton(const QString& text, const QString& objectName, QObject* enter,
                         QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  b->setAccessibleName(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(30);
  b->installEventFilter(enter);
  return b;
}

// Turns the packed RGB bytes of a preview into an image, or a null image when the size isn't
// positive or the buffer is too short. A 100 x 50 preview needs at least 15000 bytes. The cast
// comes first so that the product is computed in size_t and not in int.
QImage imageOf(const stack::Preview& preview) {
  if (preview.width <= 0 || preview.height <= 0 ||
      preview.rgb.size() < static_cast<std::size_t>(preview.width) * preview.height * 3)
    return {};
  // The row length is given because the rows have no padding, while QImage would otherwise assume
  // rows aligned to 4 bytes: 101 pixels take 303 bytes here, not 304. This constructor only
  // borrows the buffer, so the deep copy is what lets the image outlive the preview.
  return QImage(preview.rgb.data(), preview.width, preview.height, 3 * preview.width,
                QImage::Format_RGB888)
      .copy();
}
}  // namespace

// ---------------------------------------------------------------------------------------------

StackImageView::StackImageView(QWidget* parent) : QWidget(parent) {
  // Placed by hand, right under the picture wherever the picture is.
  _caption = stackLabel(QString(), 13, false, this);
  _caption->setAlignment(Qt::AlignHCenter);
  _caption->setWordWrap(false);
  setMinimumSize(160, 140);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The scaled pixmap is dropped by hand: paintEvent() compares sizes only and would go on showing
// the old picture if the new one had the same size.
void StackImageView::setImage(const QImage& image) {
  _image = image;
  _scaled = {};
  placeCaption();
  update();
}

void StackImageView::setCaption(const QString& caption) {
  _caption->setText(caption);
  setAccessibleName(caption);
  placeCaption();
}

// The height of the text plus the 6 pixel gap between picture and caption. pictureRect() and
// placeCaption() both rely on it, so the gap has to stay in step with the offset used there.
int StackImageView::captionHeight() const {
  return _caption->sizeHint().height() + 6;
}

// Where the picture goes, in widget coordinates; empty without an image or without room above the
// caption. Example: a 320 x 240 widget with a caption height of 22 leaves 320 x 218, a 1920 x 1080
// image fits as 320 x 180, and top is (240 - 180 - 22) / 2 = 19.
QRect StackImageView::pictureRect() const {
  const QSize area(width(), height() - captionHeight());
  if (_image.isNull() || area.width() <= 0 || area.height() <= 0) return {};
  const QSize fitted = _image.size().scaled(area, Qt::KeepAspectRatio);
  // The picture and its caption together, in the middle.
  const int top = (height() - fitted.height() - captionHeight()) / 2;
  return QRect(QPoint((width() - fitted.width()) / 2, top), fitted);
}

void StackImageView::placeCaption() {
  const QRect picture = pictureRect();
  // QRect::bottom() is the last row inside the rectangle, so 7 more leaves 6 free rows: a picture
  // in rows 19 to 198 puts the caption at 205. Without a picture the caption goes to the lower
  // edge.
  const int top = picture.isEmpty() ? height() - captionHeight() : picture.bottom() + 7;
  _caption->setGeometry(0, top, width(), _caption->sizeHint().height());
}

void StackImageView::resizeEvent(QResizeEvent* event) {
  _scaled = {};
  placeCaption();
  QWidget::resizeEvent(event);
}

void StackImageView::paintEvent(QPaintEvent*) {
  const QRect target = pictureRect();
  if (target.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  // Smooth scaling is costly, so it's done on the first paint after the pixmap was dropped or when
  // its logical size no longer matches, not on each repaint.
  if (_scaled.isNull() || _scaled.deviceIndependentSize().toSize() != target.size()) {
    // Scaled to device pixels to stay sharp on high-density screens: a 300 x 200 target at ratio
    // 1.5 becomes 450 x 300. Setting the ratio on the pixmap makes it cover 300 x 200 logical
    // pixels again.
    _scaled = QPixmap::fromImage(
        _image.scaled(target.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    _scaled.setDevicePixelRatio(ratio);
  }
  QPainter p(this);
  p.drawPixmap(target.topLeft(), _scaled);
  p.setPen(QColor(255, 255, 255, 40));
  // A one pixel outline drawn by drawRect() reaches one pixel beyond the given width and height,
  // so the rectangle is shrunk to keep the faint frame on the picture.
  p.drawRect(target.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

StackToolPage::StackToolPage(StackToolBloc* bloc, QWidget* parent) : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("StackToolPage"));
  const AppLocalizations& l = AppLocalizations::of();
  // Owned by the page and installed on each button made below.
  auto* enter = new StackEnterPresses(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 15, 20, 15);
  column->setSpacing(10);
  _views = new QStackedWidget(this);
  column->addWidget(_views);

  // Choosing what to stack.
  _choose = new QWidget(_views);
  _choose->setObjectName(QStringLiteral("StackChooseView"));
  {
    auto* v = new QVBoxLayout(_choose);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(stackLabel(l.stackPictures(), 20, true, _choose));
    v->addWidget(stackLabel(l.stackIntro(), 14, false, _choose));
    auto* row = new QHBoxLayout;
    row->setSpacing(15);

    auto* album = new StackPanel(_choose);
    auto* a = new QVBoxLayout(album);
    a->setContentsMargins(15, 12, 15, 12);
    a->setSpacing(8);
    a->addWidget(stackLabel(l.stackFromTelescope(), 16, true, album));
    a->addWidget(stackLabel(l.stackFromTelescopeHint(), 13, false, album));
    _albums = new QListWidget(album);
    _albums->setObjectName(QStringLiteral("StackAlbumList"));
    _albums->setAccessibleName(l.stackAlbumList());
    _albums->setMinimumHeight(80);
    _albums->setStyleSheet(QStringLiteral("QListWidget::item { padding: 5px 6px; }"));
    a->addWidget(_albums, 1);
    _albumsStatus = stackLabel(QString(), 13, false, album);
    _albumsStatus->setObjectName(QStringLiteral("StackAlbumsStatus"));
    a->addWidget(_albumsStatus);
    auto* buttons = new QHBoxLayout;
    _refresh = stackButton(l.stackRefresh(), QStringLiteral("StackRefreshButton"), enter, album);
    _stackAlbum =
        stackButton(l.stackAlbumButton(), QStringLiteral("StackAlbumButton"), enter, album);
    buttons->addWidget(_refresh);
    buttons->addStretch(1);
    buttons->addWidget(_stackAlbum);
    a->addLayout(buttons);
    // Stretch 3 against the 2 of the files panel: the album side gets about three fifths of the
    // spare width.
    row->addWidget(album, 3);

    auto* files = new StackPanel(_choose);
    auto* f = new QVBoxLayout(files);
    f->setContentsMargins(15, 12, 15, 12);
    f->setSpacing(8);
    f->addWidget(stackLabel(l.stackFromPc(), 16, true, files));
    f->addWidget(stackLabel(l.stackFromPcHint(), 13, false, files));
    f->addStretch(1);
    _chooseFiles = stackButton(l.stackOpenTitle() + QStringLiteral("..."),
                               QStringLiteral("StackFilesButton"), enter, files);
    f->addWidget(_chooseFiles);
    row->addWidget(files, 2);
    v->addLayout(row, 1);
  }
  _views->addWidget(_choose);

  // Copying and stacking.
  _progress = new QWidget(_views);
  _progress->setObjectName(QStringLiteral("StackProgressView"));
  {
    auto* v = new QVBoxLayout(_progress);
    v->addStretch(1);
    auto* panel = new StackPanel(_progress);
    panel->setFixedWidth(520);  // wide enough for the longest line: it never jumps as texts change
    auto* p = new QVBoxLayout(panel);
    p->setContentsMargins(20, 16, 20, 16);
    p->setSpacing(12);
    _progressTitle = stackLabel(QString(), 16, true, panel);
    _progressTitle->setAlignment(Qt::AlignHCenter);
    p->addWidget(_progressTitle);
    _progressText = stackLabel(QString(), 14, false, panel);
    _progressText->setObjectName(QStringLiteral("StackProgressText"));
    _progressText->setAlignment(Qt::AlignHCenter);
    p->addWidget(_progressText);
    _bar = new QProgressBar(panel);
    _bar->setObjectName(QStringLiteral("StackProgressBar"));
    _bar->setTextVisible(false);
    // The bar counts in thousandths; render() switches to an empty range while the amount of work
    // is unknown.
    _bar->setRange(0, 1000);
    p->addWidget(_bar);
    _cancel = stackButton(l.cancel(), QStringLiteral("StackCancelButton"), enter, panel);
    // Replaces the short label that stackButton() set as the accessible name, so a screen reader
    // hears what is cancelled.
    _cancel->setAccessibleName(l.stackCancelStacking());
    _cancel->setMinimumWidth(110);
    p->addWidget(_cancel, 0, Qt::AlignHCenter);
    v->addWidget(panel, 0, Qt::AlignHCenter);
    // With stretch 1 above and 2 below, the panel sits a third of the way down the free height.
    v->addStretch(2);
  }
  _views->addWidget(_progress);

  // The result (or why there is none).
  _result = new QWidget(_views);
  _result->setObjectName(QStringLiteral("StackResultView"));
  {
    auto* v = new QVBoxLayout(_result);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    _message = stackLabel(QString(), 14, false, _result);
    _message->setObjectName(QStringLiteral("StackMessage"));
    // Selectable, so that a path or an error text can be copied.
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(_message);
    _pictures = new QWidget(_result);
    auto* pictures = new QHBoxLayout(_pictures);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictures->setSpacing(12);
    _reference = new StackImageView(_pictures);
    _reference->setObjectName(QStringLiteral("StackReferenceImage"));
    _stack = new StackImageView(_pictures);
    _stack->setObjectName(QStringLiteral("StackResultImage"));
    pictures->addWidget(_reference);
    pictures->addWidget(_stack);
    v->addWidget(_pictures, 3);
    v->addWidget(stackLabel(l.stackReport(), 14, true, _result));
    _report = new QPlainTextEdit(_result);
    _report->setObjectName(QStringLiteral("StackReport"));
    _report->setAccessibleName(l.stackReport());
    _report->setReadOnly(true);
    // Tab moves on to the next control, so the report doesn't hold up keyboard navigation.
    _report->setTabChangesFocus(true);
    _report->setMinimumHeight(70);
    v->addWidget(_report, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _saveFits =
        stackButton(l.stackSaveFits(), QStringLiteral("StackSaveFitsButton"), enter, _result);
    _saveTiff =
        stackButton(l.stackSaveTiff(), QStringLiteral("StackSaveTiffButton"), enter, _result);
    _showFolder =
        stackButton(l.stackShowInFolder(), QStringLiteral("StackShowFolderButton"), enter, _result);
    _new = stackButton(l.stackNew(), QStringLiteral("StackNewButton"), enter, _result);
    buttons->addWidget(_saveFits);
    buttons->addWidget(_saveTiff);
    buttons->addWidget(_showFolder);
    buttons->addStretch(1);
    buttons->addWidget(_new);
    v->addLayout(buttons);
    _saveStatus = stackLabel(QString(), 13, false, _result);
    _saveStatus->setObjectName(QStringLiteral("StackSaveStatus"));
    _saveStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(_saveStatus);
  }
  _views->addWidget(_result);

  connect(_refresh, &QPushButton::clicked, this, [this] { _bloc->add(StackAlbumsRequested{}); });
  connect(_stackAlbum, &QPushButton::clicked, this, &StackToolPage::stackSelectedAlbum);
  connect(_albums, &QListWidget::itemActivated, this, [this] { stackSelectedAlbum(); });
  // The row is -1 when nothing is current, for example after the list was cleared. renderAlbums()
  // sets the button once more after refilling the list.
  connect(_albums, &QListWidget::currentRowChanged, this,
          [this](int row) { _stackAlbum->setEnabled(row >= 0); });
  connect(_chooseFiles, &QPushButton::clicked, this, &StackToolPage::chooseFiles);
  connect(_cancel, &QPushButton::clicked, this, [this] { _bloc->add(StackCancelRequested{}); });
  connect(_saveFits, &QPushButton::clicked, this, [this] { save(StackFileFormat::fits); });
  connect(_saveTiff, &QPushButton::clicked, this, [this] { save(StackFileFormat::tiff); });
  connect(_showFolder, &QPushButton::clicked, this, &StackToolPage::showFolder);
  connect(_new, &QPushButton::clicked, this, [this] { _bloc->add(StackStartOver{}); });
  // Connected after all widgets exist, because render() touches each view. The direct call that
  // follows draws the state the bloc already has, for which no signal will come.
  connect(_bloc, &StackToolBloc::stateChanged, this, &StackToolPage::render);
  render();
}

QWidget* StackToolPage::currentView() const {
  return _views->currentWidget();
}

void StackToolPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The list is requested when the page is first shown, not when it's built. Once the status has
  // left initial, showing the page again requests nothing; the Refresh button does that.
  if (_bloc->state().albumsStatus == StackAlbumsStatus::initial) _bloc->add(StackAlbumsRequested{});
}

// Call it after the view was switched and the result drawn. isVisible() is false for a widget
// inside a hidden parent, so asking earlier would give the New button although the save buttons
// are about to appear.
QWidget* StackToolPage::primaryControl() const {
  QWidget* view = _views->currentWidget();
  if (view == _choose)
    return _albums->count() ? static_cast<QWidget*>(_albums) : static_cast<QWidget*>(_chooseFiles);
  if (view == _progress) return _cancel;
  return _saveFits->isVisible() ? _saveFits : _new;
}

// The list row is used directly as an index into the state's albums, which holds because
// renderAlbums() adds the items in that order. The range check covers the case of no selection.
void StackToolPage::stackSelectedAlbum() {
  const int row = _albums->currentRow();
  const QList<AlbumItem>& albums = _bloc->state().albums;
  if (row < 0 || row >= albums.size()) return;
  _bloc->add(StackAlbumChosen{albums.at(row)});
}

// Ignored while a dialog is open or work is running. The task returned by runChooseFiles() can be
// dropped, since a QCoro task starts at once and continues by itself.
void StackToolPage::chooseFiles() {
  if (_dialogOpen || _bloc->state().busy()) return;
  runChooseFiles();
}

QCoro::Task<> StackToolPage::runChooseFiles() {
  // The page may be deleted while the dialog is open. After the wait this pointer has to be tested
  // before any member is touched; the locals, including the shared dialogs object, live in the
  // coroutine's frame.
  QPointer<StackToolPage> self(this);
  _dialogOpen = true;
  std::shared_ptr<FileDialogs> dialogs = QtFileDialogs::current();
  const QString start =
      last_folders::startFolder(QStringLiteral("stack.input"), last_folders::Kind::pictures);
  auto picking = dialogs->openFiles(AppLocalizations::of().stackOpenTitle(),
                                    StackToolBloc::inputExtensions(), start);
  const QStringList files = co_await picking;
  if (!self) co_return;
  // Cleared before the check for an empty choice; otherwise a cancelled dialog would block later
  // ones.
  _dialogOpen = false;
  if (files.isEmpty()) co_return;  // cancelled: nothing else happens
  last_folders::remember(QStringLiteral("stack.input"), QFileInfo(files.first()).absolutePath());
  _bloc->add(StackFilesChosen{files});
}

// A path without extension; runSave() adds it. With album "M31" and folder "/data" it gives
// "/data/M31 stack", and after a save to "/out/a.fits" it gives "/out/M31 stack". Without an album
// the name is "stack", and without a folder the bare name is returned.
QString StackToolPage::suggestedName() const {
  const StackToolState& s = _bloc->state();
  const QString base =
      s.album.isEmpty() ? QStringLiteral("stack") : s.album + QStringLiteral(" stack");
  const QString folder = s.savedPath.isEmpty() ? s.folder : QFileInfo(s.savedPath).absolutePath();
  return folder.isEmpty() ? base : folder + QLatin1Char('/') + base;
}

// Needs a finished stack with a result, and no other dialog open.
void StackToolPage::save(StackFileFormat format) {
  if (_dialogOpen || !_bloc->state().result || _bloc->state().phase != StackPhase::done) return;
  runSave(format);
}

QCoro::Task<> StackToolPage::runSave(StackFileFormat format) {
  QPointer<StackToolPage> self(this);
  _dialogOpen = true;
  const bool fits = format == StackFileFormat::fits;
  const QString title = fits ? AppLocalizations::of().stackSaveFits().remove(QStringLiteral("..."))
                             : AppLocalizations::of().stackSaveTiff().remove(QStringLiteral("..."));
  // The first extension is the default for the suggested name and for a name typed without one;
  // the others are accepted as typed.
  const QStringList extensions = fits ? QStringList{QStringLiteral("fits"), QStringLiteral("fit")}
                                      : QStringList{QStringLiteral("tif"), QStringLiteral("tiff")};
  std::shared_ptr<FileDialogs> dialogs = QtFileDialogs::current();
  auto choosing =
      dialogs->saveFile(title, suggestedName() + QLatin1Char('.') + extensions.first(),
                        fits ? QStringLiteral("FITS") : QStringLiteral("TIFF"), extensions);
  QString path = co_await choosing;
  if (!self) co_return;
  _dialogOpen = false;
  if (path.isEmpty()) co_return;
  // Compared in lower case: for FITS, "a.FIT" stays as it is, "a" becomes "a.fits" and "a.tif"
  // becomes "a.tif.fits".
  if (!extensions.contains(QFileInfo(path).suffix().toLower()))
    path += QLatin1Char('.') + extensions.first();
  _bloc->add(StackSaveRequested{path, format});
}

void StackToolPage::showFolder() {
  const StackToolState& s = _bloc->state();
  // The folder of the last saved file comes before the folder of the inputs.
  const QString folder = s.savedPath.isEmpty() ? s.folder : QFileInfo(s.savedPath).absolutePath();
  if (folder.isEmpty()) return;
  QtFileDialogs::current()->showFolder(folder);
}

void StackToolPage::renderAlbums(const StackToolState& s) {
  const AppLocalizations& l = AppLocalizations::of();
  // Progress updates arrive with the same albums; refilling the list each time would lose the
  // scroll position. _first forces the initial fill, when _shown is still a default state.
  if (s.albums != _shown.albums || _first) {
    // Remembered by name because clear() deletes the items. An album still present is selected
    // again; if none is current afterwards, the first row is, so the stack button has something to
    // act on.
    const QString selected = _albums->currentItem() ? _albums->currentItem()->text() : QString();
    _albums->clear();
    for (const AlbumItem& album : s.albums) {
      auto* item = new QListWidgetItem(album.name, _albums);
      item->setData(Qt::AccessibleTextRole, album.name);
      if (album.name == selected) _albums->setCurrentItem(item);
    }
    if (!_albums->currentItem() && _albums->count() > 0) _albums->setCurrentRow(0);
  }
  QString status;
  switch (s.albumsStatus) {
    case StackAlbumsStatus::unavailable:
      status = l.stackNoTelescope();
      break;
    case StackAlbumsStatus::loading:
      status = l.stackListingAlbums();
      break;
    case StackAlbumsStatus::failed:
      status = AppLocalizations::fill(l.stackAlbumsFailedTemplate(), s.albumsError);
      break;
    case StackAlbumsStatus::loaded:
      if (s.albums.isEmpty()) status = l.stackNoAlbums();
      break;
    case StackAlbumsStatus::initial:
      break;
  }
  _albumsStatus->setText(status);
  _albumsStatus->setVisible(!status.isEmpty());
  // Depends on the albums and not on the status, so a list that the state still holds during a
  // refresh stays usable, while Refresh itself is disabled.
  _albums->setEnabled(!s.albums.isEmpty());
  _refresh->setEnabled(s.albumsStatus != StackAlbumsStatus::unavailable &&
                       s.albumsStatus != StackAlbumsStatus::loading);
  _stackAlbum->setEnabled(_albums->currentRow() >= 0 && !s.albums.isEmpty());
}

void StackToolPage::renderResult(const StackToolState& s) {
  const AppLocalizations& l = AppLocalizations::of();
  // Both are needed: the phase alone doesn't guarantee a result to read previews from.
  const bool done = s.phase == StackPhase::done && s.result;
  // A change of save status alone leaves the result equal, so the previews aren't converted again
  // and the report keeps its scroll position.
  if (s.result != _shown.result || _first) {
    if (done) {
      _reference->setImage(imageOf(s.result->referencePreview));
      _stack->setImage(imageOf(s.result->preview));
    } else {
      _reference->setImage({});
      _stack->setImage({});
    }
    _reference->setCaption(AppLocalizations::fill(
        l.stackReferenceTemplate(), s.result ? stack_texts::referenceName(*s.result) : QString()));
    _stack->setCaption(l.stackTheStack());
    QStringList lines;
    if (s.result)
      lines = stack_texts::reportLines(*s.result, s.copyFailures);
    else
      for (const QString& failure : s.copyFailures) lines << failure;
    _report->setPlainText(lines.join(QLatin1Char('\n')));
  }
  // An error or a cancellation takes precedence over naming the input folder. In other cases the
  // text stays empty and the label is hidden.
  QString message;
  if (s.phase == StackPhase::failed)
    message = s.error;
  else if (s.phase == StackPhase::cancelled)
    message = l.stackCancelled();
  else if (done && !s.folder.isEmpty())
    message = AppLocalizations::fill(l.stackInputsTemplate(), QDir::toNativeSeparators(s.folder));
  _message->setText(message);
  _message->setVisible(!message.isEmpty());
  _pictures->setVisible(done);
  _report->setVisible(!_report->toPlainText().isEmpty());
  _saveFits->setVisible(done);
  _saveTiff->setVisible(done);
  const bool saving = s.saveStatus == StackSaveStatus::saving;
  // Both formats are locked during a save, so the buttons can't start a second one.
  _saveFits->setEnabled(!saving);
  _saveTiff->setEnabled(!saving);
  _showFolder->setVisible(!s.folder.isEmpty() || !s.savedPath.isEmpty());
  QString saveStatus;
  if (saving)
    saveStatus = l.stackSaving();
  else if (s.saveStatus == StackSaveStatus::saved)
    saveStatus =
        AppLocalizations::fill(l.stackSavedTemplate(), QDir::toNativeSeparators(s.savedPath));
  else if (s.saveStatus == StackSaveStatus::failed)
    saveStatus = s.saveError;
  _saveStatus->setText(saveStatus);
  _saveStatus->setVisible(!saveStatus.isEmpty());
}

void StackToolPage::render() {
  const StackToolState& s = _bloc->state();
  const AppLocalizations& l = AppLocalizations::of();
  // Read before anything is changed, since disabling or hiding a widget makes Qt move the focus.
  // The keyboard is moved below only if it was inside this page, so focus elsewhere in the window
  // isn't taken away.
  QWidget* focused = window()->focusWidget();
  const bool focusHere = focused && isAncestorOf(focused);
  QWidget* before = _views->currentWidget();

  // Runs before the focus is placed, because primaryControl() picks the list or the files button
  // by the number of items.
  renderAlbums(s);
  // What is neither choosing nor busy goes to the result view, so failed and cancelled runs show
  // their message there.
  QWidget* view = s.phase == StackPhase::choosing ? _choose : s.busy() ? _progress : _result;
  if (s.busy()) {
    _progressTitle->setText(
        s.album.isEmpty()
            ? AppLocalizations::fill(l.stackInputsTemplate(), QDir::toNativeSeparators(s.folder))
            : s.album);
    const QString text = stack_texts::progressText(s);
    _progressText->setText(text);
    _progress->setAccessibleName(text);
    _bar->setAccessibleName(text);
    const int permille = stack_texts::progressPermille(s);
    if (permille < 0) {
      // Qt draws a range of 0 to 0 as a moving busy indicator.
      _bar->setRange(0, 0);  // the amount of work is not known yet
    } else {
      // Restores the scale after a possible busy phase; a value of 250 then fills a quarter of the
      // bar.
      _bar->setRange(0, 1000);
      _bar->setValue(permille);
    }
    // One cancel request is enough: the button is off until the run has ended.
    _cancel->setEnabled(!s.cancelling);
  } else {
    _bar->setRange(0, 1000);  // an idle busy bar would keep animating
  }
  // Done before the switch, so the result view already has its new content when it appears.
  renderResult(s);
  _views->setCurrentWidget(view);
  // The keyboard follows what can be used: Cancel while busy, the result's first button after.
  if (view != before && focusHere) primaryControl()->setFocus(Qt::OtherFocusReason);
  // The albums came while the keyboard waited on the files button: the list is first.
  if (view == _choose && focused == _chooseFiles && _shown.albums.isEmpty() && _albums->count())
    _albums->setFocus(Qt::OtherFocusReason);
  // Cancel has just been disabled and can't keep the focus. Parking it on the progress view keeps
  // it inside the page, so the next change of view still finds it here and passes it to the new
  // view's first control.
  if (s.busy() && s.cancelling && focusHere && focused == _cancel) _progress->setFocus();
  // Stays last: the comparisons above, here and in the two render helpers, need the previously
  // drawn state.
  _shown = s;
  _first = false;
}
