#pragma once

#include "model/album_item.h"
#include "model/image_item.h"
#include "model/video_folder_item.h"
#include "model/video_item.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <vector>

// The modifier held during a click on a gallery item; Ctrl wins over Shift.
enum class SelectionKey { none, ctrlDown, shiftDown };

// What a plain click (no modifier) on an item that is already selected does: the album, folder
// and video galleries keep the whole selection, the picture list keeps only the clicked item.
enum class PlainClickOnSelected { keepSelection, keepOnlyClicked };

// Item hashes for position look-ups, consistent with each item's equality.
inline size_t qHash(const AlbumItem& a, size_t seed = 0) {
  return ::qHash(a.name, seed);
}
inline size_t qHash(const VideoFolderItem& f, size_t seed = 0) {
  return ::qHash(f.name, seed);
}
inline size_t qHash(const ImageItem& i, size_t seed = 0) {
  return qHashMulti(seed, i.url, i.size, i.mtime);
}
inline size_t qHash(const VideoItem& v, size_t seed = 0) {
  return qHashMulti(seed, v.url, v.size, v.mtime);
}

namespace selection_detail {
template <class T>
QList<T> slice(const QList<T>& all, qsizetype from, qsizetype to) {
  return all.mid(from, to - from + 1);
}
}  // namespace selection_detail

// The selection after a click on `clicked`, in a gallery whose items are `all` and whose
// selection is `selected`. Builds a new list; never changes the given ones.
//
// Plain click: an unselected item becomes the only one; a selected one keeps the selection (or
// only itself, see PlainClickOnSelected). Ctrl: toggles the item (appended at the end). Shift on
// a selected item removes it; on an unselected one selects a range of `all`:
//   nothing selected: just the item;
//   one selected at a: from min(a, i) to max(a, i);
//   more: lo/hi = smallest/largest position of the selected items found in `all`;
//         i < lo gives [i, hi], i > hi gives [lo, i], lo <= i <= hi gives [i, hi].
template <class T>
QList<T> nextSelection(const QList<T>& all, const QList<T>& selected, const T& clicked,
                       SelectionKey key, PlainClickOnSelected plain) {
  const bool isSelected = selected.contains(clicked);
  if (isSelected) {
    if (key == SelectionKey::none)
      return plain == PlainClickOnSelected::keepSelection ? selected : QList<T>{clicked};
    QList<T> rest = selected;
    rest.removeAll(clicked);
    return rest;
  }
  if (key == SelectionKey::none) return QList<T>{clicked};
  if (key == SelectionKey::ctrlDown) {
    QList<T> more = selected;
    more.append(clicked);
    return more;
  }
  const qsizetype i = all.indexOf(clicked);
  if (selected.isEmpty() || i < 0) return QList<T>{clicked};
  if (selected.size() == 1) {
    const qsizetype a = all.indexOf(selected.first());
    if (a < 0) return QList<T>{clicked};
    return selection_detail::slice(all, std::min(a, i), std::max(a, i));
  }
  // One pass over `all` finds the positions of the selected items (a hash of the selection keeps
  // this linear for a selection of thousands).
  QSet<T> chosen;
  chosen.reserve(selected.size());
  for (const T& s : selected) chosen.insert(s);
  qsizetype lo = -1;
  qsizetype hi = -1;
  for (qsizetype p = 0; p < all.size(); ++p) {
    if (!chosen.contains(all.at(p))) continue;
    if (lo < 0) lo = p;
    hi = p;
  }
  if (lo < 0) return QList<T>{clicked};
  if (i < lo) return selection_detail::slice(all, i, hi);
  if (i > hi) return selection_detail::slice(all, lo, i);
  return selection_detail::slice(all, i, hi);
}

// One flag per item of `all`: whether it is in `selected`. Selections made by Ctrl+A or a Shift
// range are runs of `all` in its order; those are matched by walking along `all` once, without
// hashing. A selection in another order is matched by a hash of it.
template <class T>
std::vector<bool> selectedFlags(const QList<T>& all, const QList<T>& selected) {
  std::vector<bool> flags(size_t(all.size()), false);
  if (selected.isEmpty()) return flags;
  if (selected.constData() == all.constData() && selected.size() == all.size()) {
    flags.assign(flags.size(), true);
    return flags;
  }
  qsizetype at = 0;
  bool inOrder = true;
  for (const T& s : selected) {
    while (at < all.size() && !(all.at(at) == s)) ++at;
    if (at == all.size()) {
      inOrder = false;
      break;
    }
    flags[size_t(at++)] = true;
  }
  if (inOrder) return flags;
  flags.assign(flags.size(), false);
  QSet<T> chosen;
  chosen.reserve(selected.size());
  for (const T& s : selected) chosen.insert(s);
  for (qsizetype i = 0; i < all.size(); ++i) flags[size_t(i)] = chosen.contains(all.at(i));
  return flags;
}
