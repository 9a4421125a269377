/*
 * Counts running transfers and signals only when the count leaves or returns to zero.
 */
#include "util/transfer_activity.h"

TransferActivity& TransferActivity::instance() {
  static TransferActivity activity;
  return activity;
}

void TransferActivity::begin() {
  if (_count++ == 0) Q_EMIT busyChanged(true);
}

void TransferActivity::end() {
  if (_count == 0) return;
  if (--_count == 0) Q_EMIT busyChanged(false);
}
