#pragma once

#include "widget/button_dialog.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QAbstractButton;
class QListWidget;

// What a copy, an export or a deletion on the telescope did, when the snack bar is not enough:
// the title (what happened), an optional text, the files with their reasons in a read-only,
// scrolling list, an optional action (an outlined button above the row), and "OK". Enter and
// Escape close it like "OK".
class TransferReportDialog : public ButtonDialog {
  Q_OBJECT
 public:
  struct Report {
    QString title;
    QString text;                          // none: no text
    QList<QPair<QString, QString>> lines;  // file, reason (none: the file alone); none: no list
    QString listName;                      // the list's accessible name
    QString actionText;                    // none: no action
    std::function<void()> onAction;        // runs after the dialog closed
    // Further actions beside the first (the same looks), each run after the dialog closed.
    QList<QPair<QString, std::function<void()>>> moreActions = {};
  };

  // Opens the report over the window that holds `context`.
  static TransferReportDialog* open(QWidget* context, Report report);

  QListWidget* list() const { return _list; }
  QAbstractButton* actionButton() const { return _action; }
  // The action button labelled `text`, or nullptr.
  QAbstractButton* actionButton(const QString& text) const;
  // The list's lines as shown ("file: reason").
  QStringList lineTexts() const;

 private:
  TransferReportDialog();

  QListWidget* _list = nullptr;
  QAbstractButton* _action = nullptr;
  QList<QAbstractButton*> _actions;
};
