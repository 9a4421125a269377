/*
 * Hands out the command client: an installed replacement if there is one, otherwise the shared
 * CmdClientImpl.
 */
#include "network/cmd_client.h"

#include "network/cmd_client_impl.h"

namespace {
// Not owned: setInstance deletes nothing, so the installer keeps the replacement alive.
CmdClient* replacementCmdClient = nullptr;
}

CmdClient& CmdClient::instance() {
  return replacementCmdClient ? *replacementCmdClient
                              : static_cast<CmdClient&>(CmdClientImpl::shared());
}

void CmdClient::setInstance(CmdClient* r) {
  replacementCmdClient = r;
}
