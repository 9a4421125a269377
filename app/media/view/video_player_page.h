#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class Navigator;
class PosterFrameJob;
class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QSlider;
class QVideoSink;
class TapIcon;
class UnifiedBackButton;
class VideoSurface;

// What the player is opened with: the video's address on the telescope's file service and its
// name.
struct VideoPlayerArguments {
  QUrl url;
  QString name;
};
Q_DECLARE_METATYPE(VideoPlayerArguments)

// Plays one video straight from the telescope's file service (streamed, nothing copied first):
// play and pause, a position slider, position and duration, volume, and a full-window mode in
// which the picture and its controls cover the whole window. Space plays or pauses, Left and
// Right seek (a tenth of the video, 1 to 5 s), F toggles full window; Escape leaves full window,
// else goes back like "Back" (the folder below keeps its selection). A video the player cannot play
// is said so in one sentence naming its codec, which a probe of the file finds.
class VideoPlayerPage : public QWidget {
  Q_OBJECT
 public:
  VideoPlayerPage(Navigator* navigator, const VideoPlayerArguments& arguments,
                  QWidget* parent = nullptr);
  ~VideoPlayerPage() override;

  qint64 position() const;
  qint64 duration() const;
  bool isPlaying() const;
  // How far Left and Right seek.
  qint64 seekStep() const;
  bool isFullWindow() const { return _fullWindow; }
  // The sentence shown when the video cannot be played (empty otherwise).
  QString errorText() const;
  // Frames shown since the page opened.
  int framesShown() const { return _framesShown; }

  void togglePlay();
  void seekTo(qint64 ms);
  void setFullWindow(bool on);
  void goBack();

 Q_SIGNALS:
  // The first frame of the video is on the screen.
  void firstFrameShown();
  void failed(const QString& sentence);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPosition();
  void showPlaying();
  void onError(const QString& detail);
  void showSentence(const QString& sentence);
  void placeStage();

  QPointer<Navigator> _navigator;
  VideoPlayerArguments _arguments;
  QMediaPlayer* _player;
  QAudioOutput* _audio = nullptr;
  QWidget* _stage;  // the picture and the controls; moves over the window in full window
  VideoSurface* _surface;
  UnifiedBackButton* _back;
  QLabel* _title;
  TapIcon* _play;
  QSlider* _seek;
  QLabel* _time;
  TapIcon* _volumeIcon;
  QSlider* _volume;
  TapIcon* _full;
  QLabel* _error;
  std::unique_ptr<PosterFrameJob> _probe;
  bool _fullWindow = false;
  bool _sliderHeld = false;
  bool _failed = false;
  int _framesShown = 0;
};
