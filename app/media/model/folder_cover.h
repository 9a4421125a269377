#pragma once

#include <QList>

#include <optional>

// What an album or video folder's tile shows of it: how many files it holds and its newest one
// (the picture or the video poster on the tile).
template <class File>
struct FolderCover {
  int count = 0;
  std::optional<File> newest;
  bool operator==(const FolderCover&) const = default;
};

// The cover of a folder's listed files: the newest by the listing's time ("yyyy-MM-dd HH:mm:ss"
// compares as text), the later in the list among equal times.
template <class File>
FolderCover<File> coverOf(const QList<File>& files) {
  FolderCover<File> cover{int(files.size()), std::nullopt};
  for (const File& f : files)
    if (!cover.newest || !(f.mtime < cover.newest->mtime)) cover.newest = f;
  return cover;
}
