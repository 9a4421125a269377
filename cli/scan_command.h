#pragma once

#include "cli/cli_context.h"

// `telvane-cli scan`: one Wi-Fi discovery pass and one check for a telescope on a USB network
// adapter. Prints every telescope found (its SSID, or "usb", and its address); with --json one
// array of {"name", "ip", "link"} records. Exits 0 also when nothing is found or the PC has no
// Wi-Fi. It never joins or changes a network.
int runScan(CliContext& ctx);
