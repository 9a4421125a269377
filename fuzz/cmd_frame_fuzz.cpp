// libFuzzer target: one frame from the telescope, through the decoder and the dispatch table,
// and the same bytes as the stored device list. Qt Core only, so clang can build it on its own.
#include "network/cmd_dispatch.h"
#include "network/dev_info_cache.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
[[noreturn]] void fail() {
  __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  // A frame: either a report (whose JSON form reads back to the same envelope) or a
  // MessageFormatError; nothing else may escape.
  try {
    const CmdTele report = CmdDispatch::decodeFrame(text);
    if (!(CmdTele::fromJson(report.toJson()) == report)) fail();
    if (const auto event = CmdDispatch::eventFor(report)) {
      if (const auto* info = std::get_if<UpdateStatusInfo>(&*event)) {
        const auto list = DevInfoCache::decode(DevInfoCache::merge(QString(), info->statusInfo));
        if (list != QList<StatusInfo>{info->statusInfo}) fail();
      }
    }
  } catch (const MessageFormatError&) {
  }

  // The same bytes as the stored "devInfoList": whatever is stored, the merge writes a readable
  // list that holds the new record exactly once per matching or appended entry.
  const StatusInfo probe{.deviceName = QStringLiteral("probe"), .sn = QStringLiteral("FUZZ")};
  const QList<StatusInfo> merged = DevInfoCache::decode(DevInfoCache::merge(text, probe));
  if (merged.isEmpty() || !merged.contains(probe)) fail();
  for (const StatusInfo& entry : merged)
    if (entry.sn == probe.sn && !(entry == probe)) fail();
  return 0;
}
