/*
 * Defines the categories declared in the header; filter rules select them by these names.
 */
#include "util/log.h"

Q_LOGGING_CATEGORY(lcApp, "telvane.app")
Q_LOGGING_CATEGORY(lcBloc, "telvane.bloc")
Q_LOGGING_CATEGORY(lcCmd, "telvane.cmd")
Q_LOGGING_CATEGORY(lcHttp, "telvane.http")
Q_LOGGING_CATEGORY(lcDiscover, "telvane.discover")
Q_LOGGING_CATEGORY(lcUpgrade, "telvane.upgrade")
Q_LOGGING_CATEGORY(lcUi, "telvane.ui")
