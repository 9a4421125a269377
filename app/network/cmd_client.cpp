#include "network/cmd_client.h"

#include "network/cmd_client_impl.h"

namespace {
CmdClient* replacement = nullptr;
}

CmdClient& CmdClient::instance() {
  return replacement ? *replacement : static_cast<CmdClient&>(CmdClientImpl::shared());
}

void CmdClient::setInstance(CmdClient* r) {
  replacement = r;
}
