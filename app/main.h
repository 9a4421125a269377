#pragma once

#include <QStringList>

class QApplication;

// The application's entry: reads the command line, applies the endpoint override, sets up the
// main window and runs the event loop. Returns the process exit code.
int appMain(QApplication& app, const QStringList& arguments);

// Handles the options that need no window (--help, --version). Returns true when the process
// should end with `exitCode` without starting the UI.
bool appHandleInfoOptions(const QStringList& arguments, int* exitCode);
