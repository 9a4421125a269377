#pragma once

#include "cli/cli_context.h"

class QTextStream;

// The file service on the command line: listings, copies, the export of all data, deletes.
// Every command reaches the telescope at ctx.deviceIp through the endpoint override. Lists print
// one item per line (with --json one JSON record per line). Progress goes to stderr, results to
// stdout. Exit 0 on success, 1 on a failure (any file that failed included), 2 on a usage error.

// `albums`: the albums, sorted as the app sorts them.
int runAlbums(CliContext& ctx);
// `pictures ALBUM`: the pictures of an album.
int runPictures(CliContext& ctx);
// `folders`: the video folders.
int runFolders(CliContext& ctx);
// `videos FOLDER`: the videos of a folder.
int runVideos(CliContext& ctx);
// `copy --album A|--folder F NAME... --to DIR`: copies the named files (a picture brings its
// ".raw" companion) into DIR. Ctrl+C cancels.
int runCopy(CliContext& ctx);
// `export DIR`: see sync_commands.h.
// `delete --album A [NAME...]` / `delete --folder F [NAME...]`: deletes the named pictures or
// videos, or without names the album or folder itself; prints what is left.
int runDelete(CliContext& ctx);
// `clear [--yes]`: deletes all data on the telescope after the phrase "delete all data" is typed
// on stdin (or with --yes).
int runClear(CliContext& ctx);

// Where `clear` reads its confirmation; nullptr (the default) is stdin. For tests.
void setConfirmationInput(QTextStream* input);
