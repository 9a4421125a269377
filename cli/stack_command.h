#pragma once

#include "cli/cli_context.h"

// `stack FILE... -o OUT.fits [--reference NAME] [--reject winsorized|esd|none] [--threads N]
// [--work-dir DIR] [--preview FILE.png]`: stacks sub-frames of one target on this PC with the
// stacking engine (stack_engine.h) and writes OUT.fits (32-bit float) and the 16-bit TIFF beside
// it (tiffBeside). On a terminal the stage and frame count are shown in place; at the end, one
// line per frame (used, or left out with the reason) and the summary; --json: one JSON object.
// Exit 0 when stacked, 1 when fewer than two frames registered, the output cannot be written or
// Ctrl+C stopped it, 2 on a usage error.
int runStack(CliContext& ctx);
