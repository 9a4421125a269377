#pragma once

#include "cli/cli_context.h"

// `raw FILE... --to DIR [--format tiff|jpeg|png|raw] [--isp]`: converts RAW pictures on this PC
// with the RAW library, one after another, as the toolbox does: one line per file (for one that
// failed, a sentence naming the file and the reason; --json: one JSON object per
// file, with "reason" when it failed, then a summary object), then the summary. Exit 0 when every
// file converted, 1 when any failed, was missing, or the library is not available, 2 on a usage
// error. Ctrl+C stops after the file in progress.
int runRaw(CliContext& ctx);
