#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <chrono>
#include <optional>

class CmdClientImpl;

// What every subcommand gets: the common options and where to write.
struct CliContext {
  QTextStream& out;
  QTextStream& err;
  bool json = false;
  // Standard output / input is a terminal (progress lines in place, questions).
  bool outIsTerminal = false;
  bool inIsTerminal = false;
  // --timeout, when given.
  std::optional<std::chrono::milliseconds> timeout;
  // The arguments after the subcommand's name.
  QStringList args;
  // The telescope's own address; --device reaches another host through the endpoint override.
  QString deviceIp = QStringLiteral("10.0.0.1");
};

// One subcommand: its name, a one-line summary for --help, and what runs it (the exit code).
struct CliCommand {
  const char* name;
  const char* summary;
  int (*run)(CliContext& ctx);
};

// Set from a signal handler (Ctrl+C); long-running subcommands poll it and end normally.
bool cliStopRequested();
void requestCliStop();
void clearCliStop();  // tests

// Leaves the telescope as the app does when the user leaves it, and gives the close a moment to
// reach it (bounded: the client aborts a close the peer does not answer).
void leaveTelescope(CmdClientImpl& client);
