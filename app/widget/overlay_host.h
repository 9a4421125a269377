#pragma once

#include <QPointer>
#include <QWidget>

class DialogLayer;
class LoadingVeil;
class MessageBar;

// A top-level widget that holds one content widget with the overlay layers above it, bottom to
// top: the loading veil, the snack bar, the modal dialogs, the error notification. The overlay
// helpers of this kit (DialogLayer::of, SnackBar, ErrorNotification) find their layer through
// the host that holds a widget.
class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayHost(QWidget* parent = nullptr);
  // Ends the dialogs while the content that owns them is intact, then deletes the content
  // before the overlays it may still refer to.
  ~OverlayHost() override;

  DialogLayer* dialogLayer() const { return _dialogLayer; }
  LoadingVeil* loadingVeil() const { return _loadingVeil; }
  MessageBar* snackBar() const { return _snackBar; }
  MessageBar* errorNotification() const { return _errorNotification; }

  // The host of this run (the last one created and still alive), or nullptr.
  static OverlayHost* current();
  // The host that holds `widget`; for a widget not placed in one (yet), the current one.
  static OverlayHost* of(const QWidget* widget);

 protected:
  // Places `content` below the overlays, filling the host. The host owns it.
  void setContent(QWidget* content);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restackOverlays();

  QPointer<QWidget> _content;
  LoadingVeil* _loadingVeil;
  MessageBar* _snackBar;
  DialogLayer* _dialogLayer;
  MessageBar* _errorNotification;
};
