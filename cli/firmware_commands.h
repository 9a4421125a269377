#pragma once

#include "cli/cli_context.h"

// `telvane-cli firmware list|check|download`: the upgrade page's work on the command line, over
// the same code (the device list "devInfoList", the version query and update decision, the
// package download with its MD5 check and "upgradeInfoList" record). It needs only the update
// server (`--update-server`), never the telescope.
//   list [--json]                the telescopes seen: name, SN, camera and motor with versions
//   check [--sn SN] [--json]     per part the installed and the available version and whether
//                                it needs an update; exit 1 when the server cannot be asked
//   download [--sn SN]           downloads, verifies and records the packages that are needed;
//                                progress on stderr, the records on stdout; exit 1 on failure
// Exit 2 on a usage error.
int runFirmware(CliContext& ctx);
