#pragma once

#include <QAbstractButton>
#include <QMargins>

#include <functional>

// The outlined "Back" button of the inner pages: the back arrow and the text (13 px, accent) in a
// box 25 high with a 1-wide accent border and corner radius 3, on a clear background.
class UnifiedBackButton : public QAbstractButton {
  Q_OBJECT
 public:
  // `outerSpace` is kept free around the box, `innerSpace` between the box and its content.
  UnifiedBackButton(QMargins outerSpace, std::function<void()> onTap, QMargins innerSpace,
                    const QString& text, QWidget* parent = nullptr);
  explicit UnifiedBackButton(const QString& text = QStringLiteral("Back"),
                             std::function<void()> onTap = {}, QWidget* parent = nullptr);

  bool isPressed() const { return isDown(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMargins _outer;
  QMargins _inner;
};
