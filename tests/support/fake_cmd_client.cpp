/*
 * Records each connect request and completes at once, leaving linkUp unchanged.
 */
#include "support/fake_cmd_client.h"

QCoro::Task<> FakeCmdClient::connect(QString ip, bool isUserConnect) {
  connects << qMakePair(ip, isUserConnect);
  co_return;
}
