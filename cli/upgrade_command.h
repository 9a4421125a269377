#pragma once

#include "cli/cli_context.h"

class QTextStream;

// `upgrade [--yes]`: upgrades the connected telescope with the newest downloaded packages, with
// the app's own state machine: the package choice from "upgradeInfoList", the PC firmware file
// server (--firmware-port, TELVANE_FIRMWARE_PORT), the motor and then the camera, following the
// telescope's reports. Prints each step and the progress (--json: one JSON object per line),
// asks "Do you want to upgrade now?" unless --yes. Exit 0 on success (or when nothing is newer),
// 1 with the failure text otherwise.
int runUpgrade(CliContext& ctx);

// Where `upgrade` reads its confirmation; nullptr (the default) is stdin. For tests.
void setUpgradeConfirmationInput(QTextStream* input);
