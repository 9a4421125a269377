#pragma once

#include "cli/cli_context.h"

// Copies through the transfer engine on the command line: every file run skips what is already
// there, resumes cut transfers, verifies and records what it copies, and ends honestly (exit 0
// only when every file was copied or was already there).

// `sync DIR [--pictures] [--videos] [--parallel N] [--verify]`: mirrors the telescope's pictures
// and/or videos (both when neither is named) into DIR/TELVANE/Pictures/<album>/ and
// DIR/TELVANE/Videos/<folder>/. On a terminal one progress line is rewritten in place; with
// --json one JSON object per file and a summary. Failed names go to stderr. Ctrl+C cancels and
// keeps resumable partial files.
int runSync(CliContext& ctx);
// `export DIR`: the same mirror of everything, reported as the export of all data.
int runExport(CliContext& ctx);
// `free-space DIR [--dry-run] [--yes]`: deletes on the telescope only what has a byte-identical
// copy below DIR (free_space.h: the picture and its RAW companion both, for the version listed,
// listed once more right before the deletes). Says what it deleted, what it kept and why, and how
// much space was freed. On a terminal it asks first unless --yes; otherwise it needs --yes.
// SIGINT and SIGTERM stop it before its next delete (exit 1).
int runFreeSpace(CliContext& ctx);

// "renamed: …" and "unverified: …" lines of a copy's ending (also for `copy`).
struct TransferSummary;
void printRenamedAndUnverified(CliContext& ctx, const TransferSummary& summary);
