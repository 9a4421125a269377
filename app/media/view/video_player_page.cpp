/*
 * Streams one video through QMediaPlayer into a sink whose frames a plain widget paints, and keeps
 * the controls in step with the player. Control runs one way: clicks and keys call togglePlay,
 * seekTo, setFullWindow or goBack, and the player's signals then refresh the slider, the time text
 * and the play icon. The first playback error latches _failed, which turns later play and seek
 * calls into no-ops and starts a probe of the file for the sentence shown. In full window the
 * stage widget, with picture and controls, is lifted out of the page onto the window, so leaving
 * and destruction must account for where it is.
 */
#include "media/view/video_player_page.h"

#include "media/model/poster_frame.h"
#include "shell/navigator.h"
#include "util/log.h"
#include "widget/tap_icon.h"
#include "widget/theme.h"
#include "widget/unified_back_button.h"

#include <QAudioOutput>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

// The picture: the latest frame the player delivered, fitted into the widget on black. Drawn
// with QPainter (not a native video window) so it works on every platform plugin, offscreen
// included, and shows in grabs.
class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent) : QWidget(parent), _sink(new QVideoSink(this)) {
    setObjectName(QStringLiteral("VideoSurface"));
    setAccessibleName(QStringLiteral("Video"));
    // paintEvent fills the whole rectangle, so Qt need not clear the background before each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      // A stopped player (at the end, or seeking from there) hands an empty frame: the last
      // picture stays rather than black.
      if (!frame.isValid()) return;
      _frame = frame;
      update();
    });
  }

  QVideoSink* sink() const { return _sink; }
  // The poster is drawn only while no valid frame has been kept; once one has arrived, it wins.
  void setPoster(const QImage& poster) {
    _poster = poster;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QSize source = _frame.isValid() ? _frame.size() : _poster.size();
    // With neither a frame nor a poster the size is empty and the widget stays black.
    if (source.isEmpty()) return;
    // The largest size of the same shape that fits, centred below. A 1920x1080 frame in an 800x600
    // widget becomes 800x450, with 75 pixels of black above and below.
    const QSize fitted = source.scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(
        QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0),
        QSizeF(fitted));
    if (_frame.isValid()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      _frame.paint(&p, target, {});
    } else {
      p.drawImage(target, _poster);
    }
  }

 private:
  QVideoSink* _sink;
  QVideoFrame _frame;
  QImage _poster;
};

namespace {
// Cuts to whole seconds and counts a negative time as 0; hours appear only from 3600 s on. So
// 65900 ms gives "1:05" and 3725000 ms gives "1:02:05".
QString clockText(qint64 ms) {
  const qint64 s = std::max<qint64>(ms, 0) / 1000;
  if (s >= 3600)
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A slider whose handle jumps to a click on its groove (as media players' timelines do) and can
// be dragged on from there; QSlider's own click pages by a step.
class JumpSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The range is 0 to 0 until the duration is known; there is nowhere to jump then.
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
      QStyleOptionSlider opt;
      initStyleOption(&opt);
      const QRect handle =
          style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
      // A press on the handle itself must not move it, or a drag would begin with a small jump.
      if (!handle.contains(event->position().toPoint())) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        // The handle's left edge can travel the groove less one handle width; at least 1 keeps the
        // span positive in a very narrow slider.
        const int span = std::max(1, groove.width() - handle.width());
        // Half a handle is taken off so that the handle's centre lands under the pointer. With a
        // groove of 212 starting at 0 and a handle of 12, a click at 106 gives 100 of a span of
        // 200: the middle of the range.
        const int at = int(event->position().x()) - groove.x() - handle.width() / 2;
        // This raises actionTriggered before the slider counts as pressed, so the page seeks at
        // once on the click as well as on the release.
        setSliderPosition(
            QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, opt.upsideDown));
      }
    }
    // The handle is under the pointer now: the press starts a drag, its release seeks.
    QSlider::mousePressEvent(event);
  }
};

QSlider* accentSlider(const QString& objectName, const QString& accessibleName, QWidget* parent) {
  auto* slider = new JumpSlider(Qt::Horizontal, parent);
  slider->setObjectName(objectName);
  slider->setAccessibleName(accessibleName);
  slider->setFocusPolicy(Qt::NoFocus);  // the page takes the keys: arrows seek
  slider->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: rgba(227,203,175,70); border-radius: "
      "2px; }"
      "QSlider::sub-page:horizontal { background: #E3CBAF; border-radius: 2px; }"
      "QSlider::handle:horizontal { background: #E3CBAF; width: 12px; margin: -4px 0; "
      "border-radius: 6px; }"));
  return slider;
}

TapIcon* controlIcon(const QString& icon, const QString& objectName, const QString& accessibleName,
                     QWidget* parent) {
  auto* button = new TapIcon(icon, QSize(24, 24), QSize(36, 36), parent);
  button->setObjectName(objectName);
  button->setAccessibleName(accessibleName);
  // Without focus of its own, a clicked button leaves Space and the arrows with the page.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
}  // namespace

VideoPlayerPage::VideoPlayerPage(Navigator* navigator, const VideoPlayerArguments& arguments,
                                 QWidget* parent)
    : QWidget(parent), _navigator(navigator), _arguments(arguments) {
  setObjectName(QStringLiteral("VideoPlayerPage"));
  setAccessibleName(QStringLiteral("Video player"));
  setFocusPolicy(Qt::StrongFocus);
  auto* pageLayout = new QVBoxLayout(this);
  pageLayout->setContentsMargins(0, 0, 0, 0);

  // Everything visible sits in this one widget, so full window can move picture and controls
  // together by changing a single parent.
  _stage = new QWidget(this);
  _stage->setObjectName(QStringLiteral("PlayerStage"));
  _stage->setAutoFillBackground(true);
  QPalette stagePalette = _stage->palette();
  stagePalette.setColor(QPalette::Window, Qt::black);
  stagePalette.setColor(QPalette::WindowText, theme::kAccent);
  _stage->setPalette(stagePalette);
  pageLayout->addWidget(_stage);
  auto* column = new QVBoxLayout(_stage);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Top: Back and the video's name.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 8, 10, 8);
  _back = new UnifiedBackButton(
      QStringLiteral("Back"), [this] { goBack(); }, _stage);
  _back->setObjectName(QStringLiteral("PlayerBack"));
  _back->setAccessibleName(QStringLiteral("Back"));
  _back->setFocusPolicy(Qt::NoFocus);
  top->addWidget(_back);
  _title = new QLabel(arguments.name, _stage);
  _title->setObjectName(QStringLiteral("PlayerTitle"));
  // A file name is shown as it is, even when it contains characters that look like markup.
  _title->setTextFormat(Qt::PlainText);
  _title->setAccessibleName(arguments.name);
  QFont titleFont = _title->font();
  titleFont.setPixelSize(16);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  top->addSpacing(12);
  top->addWidget(_title, 1);
  column->addLayout(top);

  // The picture, with the sentence over it when the video cannot be played.
  _surface = new VideoSurface(_stage);
  column->addWidget(_surface, 1);
  // A child of the surface, so it lies over the picture and moves along with it into full window.
  _error = new QLabel(_surface);
  _error->setObjectName(QStringLiteral("PlayerError"));
  _error->setWordWrap(true);
  _error->setAlignment(Qt::AlignCenter);
  _error->setTextFormat(Qt::PlainText);
  _error->hide();
  auto* errorLayout = new QVBoxLayout(_surface);
  errorLayout->setContentsMargins(40, 40, 40, 40);
  errorLayout->addWidget(_error);

  // Controls: play/pause, position slider, time, volume, full window.
  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(10, 6, 10, 8);
  controls->setSpacing(10);
  _play = controlIcon(QStringLiteral("video_play"), QStringLiteral("PlayPause"),
                      QStringLiteral("Play"), _stage);
  connect(_play, &TapIcon::clicked, this, [this] { togglePlay(); });
  controls->addWidget(_play);
  _seek = accentSlider(QStringLiteral("PositionSlider"), QStringLiteral("Position"), _stage);
  controls->addWidget(_seek, 1);
  _time = new QLabel(QStringLiteral("0:00 / 0:00"), _stage);
  _time->setObjectName(QStringLiteral("PositionText"));
  _time->setAccessibleName(QStringLiteral("Position and duration"));
  controls->addWidget(_time);
  _volumeIcon = controlIcon(QStringLiteral("video_volume"), QStringLiteral("MuteButton"),
                            QStringLiteral("Mute"), _stage);
  controls->addWidget(_volumeIcon);
  _volume = accentSlider(QStringLiteral("VolumeSlider"), QStringLiteral("Volume"), _stage);
  _volume->setRange(0, 100);
  _volume->setValue(80);
  _volume->setFixedWidth(90);
  controls->addWidget(_volume);
  _full = controlIcon(QStringLiteral("video_full_window"), QStringLiteral("FullWindow"),
                      QStringLiteral("Full window"), _stage);
  connect(_full, &TapIcon::clicked, this, [this] { setFullWindow(!_fullWindow); });
  controls->addWidget(_full);
  column->addLayout(controls);

  _player = new QMediaPlayer(this);
  _audio = new QAudioOutput(this);
  // Must match the slider's starting value of 80: that value was set before valueChanged was
  // connected, so nothing carries it over.
  _audio->setVolume(0.8f);
  _player->setAudioOutput(_audio);
  _player->setVideoOutput(_surface->sink());
  connect(_volume, &QSlider::valueChanged, this, [this](int v) {
    _audio->setVolume(float(v) / 100.0f);
    _audio->setMuted(false);
    _volumeIcon->setAccessibleName(QStringLiteral("Mute"));
  });
  connect(_volumeIcon, &TapIcon::clicked, this, [this] {
    _audio->setMuted(!_audio->isMuted());
    _volumeIcon->setIconOpacity(_audio->isMuted() ? 0.4 : 1.0);
    _volumeIcon->setAccessibleName(_audio->isMuted() ? QStringLiteral("Unmute")
                                                     : QStringLiteral("Mute"));
  });
  // While the handle is held, showPosition leaves it alone; otherwise playback would pull it from
  // under the pointer.
  connect(_seek, &QSlider::sliderPressed, this, [this] { _sliderHeld = true; });
  connect(_seek, &QSlider::sliderReleased, this, [this] {
    _sliderHeld = false;
    seekTo(_seek->value());
  });
  // A click on the groove (not a drag) moves the value at once.
  connect(_seek, &QSlider::actionTriggered, this, [this](int) {
    // QSlider updates value() only after this signal, so the new place is read from
    // sliderPosition(). During a drag nothing is sought until the release.
    if (!_sliderHeld) seekTo(_seek->sliderPosition());
  });
  connect(_player, &QMediaPlayer::durationChanged, this, [this] { showPosition(); });
  connect(_player, &QMediaPlayer::positionChanged, this, [this] { showPosition(); });
  connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] { showPlaying(); });
  connect(_player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& detail) { onError(detail); });
  // A bad source may be reported here as well as through errorOccurred; onError acts on the first
  // report only.
  connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::InvalidMedia) onError(_player->errorString());
  });
  connect(_surface->sink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
    if (!f.isValid()) return;
    // The count goes up for each valid frame, but the signal goes out once in the page's life.
    if (++_framesShown == 1) Q_EMIT firstFrameShown();
  });

  // The source is set last, when the outputs and connections are in place, so that no early frame,
  // duration or error is missed.
  _player->setSource(arguments.url);
  _player->play();
  showPlaying();
}

VideoPlayerPage::~VideoPlayerPage() {
  // The player goes first: children are deleted in creation order, and a backend still running
  // would hand a frame to the sink of the surface already deleted.
  _player->stop();
  _player->setVideoOutput(nullptr);
  delete _player;
  // The stage may be over the window in full window: it is ours to delete.
  if (_fullWindow) delete _stage;
}

qint64 VideoPlayerPage::position() const {
  return _player->position();
}

qint64 VideoPlayerPage::duration() const {
  return _player->duration();
}

bool VideoPlayerPage::isPlaying() const {
  return _player->playbackState() == QMediaPlayer::PlayingState;
}

// A tenth of the video, held between 1 and 5 s: 30 s gives 3 s, 4 s gives 1 s, ten minutes gives 5
// s. An unknown duration of 0 gives 1 s.
qint64 VideoPlayerPage::seekStep() const {
  return std::clamp<qint64>(_player->duration() / 10, 1000, 5000);
}

QString VideoPlayerPage::errorText() const {
  // isVisible() is false whenever a parent is hidden, so _failed is checked too. While the probe
  // runs, this returns the interim sentence.
  return _error->isVisible() || _failed ? _error->text() : QString();
}

void VideoPlayerPage::togglePlay() {
  if (_failed) return;
  if (isPlaying())
    _player->pause();
  else
    _player->play();
}

void VideoPlayerPage::seekTo(qint64 ms) {
  if (_failed) return;
  const qint64 end = _player->duration();
  // After the end the player has stopped: paused, it shows the frame at the new position.
  if (_player->playbackState() == QMediaPlayer::StoppedState) _player->pause();
  // With a known end of 10000, a request for 12000 becomes 10000 and one for -500 becomes 0. While
  // the duration is still 0, only the lower bound applies; the inner max keeps the upper bound
  // from falling below the lower, which std::clamp requires.
  _player->setPosition(std::clamp<qint64>(ms, 0, end > 0 ? end : std::max<qint64>(ms, 0)));
  // Updates the text at once rather than waiting for the player's next positionChanged.
  showPosition();
}

void VideoPlayerPage::showPosition() {
  const qint64 duration = _player->duration();
  const qint64 position = _player->position();
  // The slider works in int milliseconds while the player uses 64 bits, so both range and value
  // are capped at INT_MAX, about 24 days.
  _seek->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
  if (!_sliderHeld) {
    // Following playback is not user input, so the slider moves without emitting valueChanged.
    const QSignalBlocker quiet(_seek);
    _seek->setValue(int(std::min<qint64>(position, INT_MAX)));
  }
  _time->setText(clockText(position) + QStringLiteral(" / ") + clockText(duration));
  _seek->setAccessibleDescription(_time->text());
}

void VideoPlayerPage::showPlaying() {
  const bool playing = isPlaying();
  _play->setIconName(playing ? QStringLiteral("video_pause") : QStringLiteral("video_play"));
  _play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void VideoPlayerPage::onError(const QString& detail) {
  if (_failed) return;
  // Set before stop(), so an error raised while stopping returns at the check above.
  _failed = true;
  qCWarning(lcUi) << "cannot play" << _arguments.url.toString() << ":" << detail;
  _player->stop();
  showSentence(QStringLiteral("Finding out why this video cannot be played…"));
  // The player says little about codecs; a probe of the file's head names the one it holds.
  _probe = std::make_unique<PosterFrameJob>(_arguments.url, QSize(320, 320));
  // Owned by the page: if the page goes before the probe ends, the watcher goes too and the
  // handler does not run.
  auto* watcher = new QFutureWatcher<PosterFrame>(this);
  connect(watcher, &QFutureWatcher<PosterFrame>::finished, this, [this, watcher] {
    watcher->deleteLater();
    const PosterFrame probe = watcher->result();
    if (!probe.image.isNull()) _surface->setPoster(probe.image);
    const QString sentence = unplayableVideoSentence(probe.codec);
    showSentence(sentence);
    // Sent only after the probe, so listeners receive the final sentence and not the interim one.
    Q_EMIT failed(sentence);
  });
  // Attached after the connection, so a probe that finishes very quickly is still noticed.
  watcher->setFuture(_probe->future());
}

void VideoPlayerPage::showSentence(const QString& sentence) {
  _error->setText(sentence);
  _error->setAccessibleName(sentence);
  QPalette pal = _error->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _error->setPalette(pal);
  QFont f = _error->font();
  f.setPixelSize(16);
  _error->setFont(f);
  _error->show();
}

void VideoPlayerPage::setFullWindow(bool on) {
  if (on == _fullWindow) return;
  QWidget* window = this->window();
  // A page that is itself the window has nothing above it to cover, so the request is ignored.
  if (on && window == this) return;
  // Changed before the stage moves, because placeStage does nothing unless this is already true.
  _fullWindow = on;
  if (on) {
    // The stage goes over everything in the window; the page stays in its navigator.
    _stage->setParent(window);
    // The stage is in no layout while over the window, so the window's resizes are watched to keep
    // it covering everything.
    window->installEventFilter(this);
    placeStage();
    _stage->show();
    _stage->raise();
  } else {
    window->removeEventFilter(this);
    // Reparenting took the stage out of the page's layout, so it has to be added again; setParent
    // also hides a widget, hence the show() in both branches.
    _stage->setParent(this);
    layout()->addWidget(_stage);
    _stage->show();
  }
  _full->setIconName(on ? QStringLiteral("video_leave_full_window")
                        : QStringLiteral("video_full_window"));
  _full->setAccessibleName(on ? QStringLiteral("Leave full window")
                              : QStringLiteral("Full window"));
  // Focus given to the stage is passed to the page, so the keys work even while the stage is not
  // its child.
  _stage->setFocusProxy(this);
  setFocus();
}

void VideoPlayerPage::placeStage() {
  if (_fullWindow && _stage->parentWidget()) _stage->setGeometry(_stage->parentWidget()->rect());
}

bool VideoPlayerPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: the base class's answer is returned, so the window still handles
  // its own resize.
  if (_fullWindow && watched == window() && event->type() == QEvent::Resize) placeStage();
  // Keys typed while the stage covers the window reach the page.
  return QWidget::eventFilter(watched, event);
}

void VideoPlayerPage::goBack() {
  // Brings the stage back into the page first; otherwise it would stay over the window after the
  // page is popped.
  setFullWindow(false);
  _player->stop();
  // A QPointer, so it reads as null once the navigator has been destroyed.
  if (_navigator) _navigator->pop();
}

void VideoPlayerPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      togglePlay();
      break;
    case Qt::Key_Left:
      // No bounds check is needed here: at 2 s with a 3 s step the target is -1 s, which seekTo
      // turns into 0.
      seekTo(_player->position() - seekStep());
      break;
    case Qt::Key_Right:
      seekTo(_player->position() + seekStep());
      break;
    case Qt::Key_F:
      setFullWindow(!_fullWindow);
      break;
    case Qt::Key_Escape:
      if (_fullWindow)
        setFullWindow(false);
      else
        goBack();
      break;
    default:
      // Other keys go to the base class, which leaves them unaccepted so that parent widgets can
      // use them; the return skips the accept() below.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}
