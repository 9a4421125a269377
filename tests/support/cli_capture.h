#pragma once

#include "cli/cli_context.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <utility>

// Runs a command of the command line in the test's own process and keeps what it printed on
// standard output (`out`) and standard error (`err`), each emptied before the next run.
struct CliCapture {
  QString out;
  QString err;
  QTextStream outStream{&out};
  QTextStream errStream{&err};

  int runCli(int (*command)(CliContext&), QStringList args, bool json) {
    out.clear();
    err.clear();
    CliContext ctx{.out = outStream, .err = errStream, .json = json, .args = std::move(args)};
    const int rc = command(ctx);
    outStream.flush();
    errStream.flush();
    return rc;
  }
};
