/*
 * Turns one line of text into calls on a running simulator. apply() splits the line into a word
 * and the rest, finds the branch for that word and acts on the command server, the file service or
 * the update server; false means the line was not understood or could not be carried out. Fault
 * descriptions for both HTTP services go through parseFault(), which yields a whole fault or
 * nothing. No state is kept here between lines: what a line changes lives in the simulator's
 * objects. The file service and the update server may be absent, so their branches check for them
 * first.
 */
#include "sim/sim_control.h"
#include "sim/sim_update_control.h"

#include "sim/simulator.h"

#include <QCoreApplication>
#include <QUrl>

#include <map>

namespace sim_control {

// Plain text that apply() never reads: a command added or changed there has to be described here
// by hand. The raw string keeps its line breaks and column alignment as typed.
const char* const kHelp = R"(
Control, one command per line on standard input, while it runs:
  battery N | storage N | wifi-quality N   levels in percent for the next status reports
  motor 1|2                                motor link: 1 connected, 2 disconnected
  wifi-mode 1|2                            Wi-Fi band: 1 is 2.4 GHz, 2 is 5 GHz
  busy on|off                              unfinished processes: a first power-off is refused
  status                                   send a status report to every client now
  silent on|off                            send nothing at all (answers and status reports)
  wrong-types on|off                       status reports carry the battery as a JSON number
  malformed                                send a frame that is not JSON
  raw TEXT                                 send TEXT as one frame, as it is
  drop                                     drop every connection
  refuse on|off                            close the port / open it again
  hold on|off                              leave new connections without a handshake
  upgrade-fail CODE|off                    firmware upgrades fail with "ret" CODE
  upgrade-fault silent|drop|off            after fetching the package: never report, or drop
                                           the link after the first progress report
  power-on                                 come back after a power-off
  http-fault MATCH... EFFECT...            a fault of the file service for the requests that
                                           match every op=, obj=, dir=, name= (values
                                           percent-encoded); effects: status=N, cut=BYTES,
                                           stall=BYTES, slow=BYTES_PER_SECOND, no-charset,
                                           no-length, range-from=BYTES (a range request
                                           gets the bytes from there), range-to=BYTES (a
                                           206 that ends there), until-close (no length,
                                           no chunks: a cut looks like the end), envelope
                                           (200 with the error envelope as its body),
                                           replace=PATH (that file is replaced right after
                                           the answer), hold (answer only
                                           after http-release), times=N (default: every
                                           request); for example "http-fault op=image
                                           obj=imagesOfAlbum dir=Album%201 hold times=1"
                                           delays one listing
  http-release                             answer every held request, and later ones at once
  update-fault [path=/P] EFFECT...         the same for the update server
  firmware-too-old FOLDER                  the video listing of FOLDER answers the old
                                           firmware's error text (FOLDER percent-encoded)
  ranges on|off                            answer byte ranges (206, the default) or send
                                           every file whole with 200
  one-at-a-time on|off                     send one file at a time; other requests wait
  change PATH                              change a file (last byte flipped, modified two
                                           seconds later, same size); PATH below the media
                                           folder, percent-encoded ("Pictures/Album%201/X")
  replace PATH                             replace a file (new bytes, 16 more, a minute
                                           later; a picture's companion too)
  link RTT_MS RATE_MBIT                    shape the link: RTT_MS added to every request,
                                           all file bytes share RATE_MBIT (0: no cap)
  link-cuts MAX_BYTES [SEED]               cut every connection after a random 0 to
                                           MAX_BYTES of file bytes (seeded, default 1;
                                           0: never)
  request-cost MS                          each request costs the server MS, one at a time
  (a file that fails: http-fault name=NAME status=500)
  http-clear                               remove every file service and update server fault
  quit                                     stop
)";

// Builds one fault from words separated by spaces, where matches and effects may come in any
// order. One unknown word or bad number rejects the whole text. For example "op=image
// dir=Album%201 hold times=1" gives params op "image" and dir "Album 1", hold set, times 1 and the
// path "/fm.cgi". When a word that sets a field is repeated, the last one wins.
std::optional<SimHttpFault> parseFault(const QString& words) {
  SimHttpFault fault;
  for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The key ends at the first "=" and the value is all that follows it, so a value may contain
    // "=" itself. A word without "=" is its own key and has an empty value.
    const QString key = word.section(QLatin1Char('='), 0, 0);
    // Decoding comes after the split at spaces; that is why a space inside a value has to be
    // written %20. Decoding the whole text first would break "dir=Album%201" into two words.
    const std::string value =
        QUrl::fromPercentEncoding(word.section(QLatin1Char('='), 1).toUtf8()).toStdString();
    bool ok = true;
    // Called only by the branches that need a number, so ok stays true for the other words. An
    // empty or non-numeric value clears ok, which the check after the chain turns into a
    // rejection.
    const auto number = [&] {
      return static_cast<size_t>(QString::fromStdString(value).toULongLong(&ok));
    };
    if (key == QLatin1String("op") || key == QLatin1String("obj") || key == QLatin1String("dir") ||
        key == QLatin1String("name")) {
      fault.params[key.toStdString()] = value;
    } else if (key == QLatin1String("path")) {
      fault.path = value;
    } else if (key == QLatin1String("status")) {
      fault.status = static_cast<int>(number());
    } else if (key == QLatin1String("cut")) {
      fault.cutAfter = number();
    } else if (key == QLatin1String("stall")) {
      fault.stallAfter = number();
    } else if (key == QLatin1String("slow")) {
      fault.bytesPerSecond = number();
    } else if (key == QLatin1String("range-from")) {
      fault.rangeFrom = number();
    } else if (key == QLatin1String("range-to")) {
      fault.rangeTo = number();
    } else if (key == QLatin1String("replace")) {
      fault.replaceAfter = value;
    } else if (word == QLatin1String("until-close")) {
      // The flags compare the whole word, not the key, so "until-close=1" matches no branch and is
      // rejected.
      fault.closeDelimited = true;
    } else if (word == QLatin1String("envelope")) {
      // Sets only the body; the status field keeps its value unless a status= word changes it.
      fault.body = R"({"status":"fail","msg":"File is busy"})";
    } else if (key == QLatin1String("times")) {
      fault.times = static_cast<int>(number());
    } else if (word == QLatin1String("no-charset")) {
      fault.withoutCharset = true;
    } else if (word == QLatin1String("no-length")) {
      fault.noContentLength = true;
    } else if (word == QLatin1String("hold")) {
      fault.hold = true;
    } else {
      return std::nullopt;
    }
    // By now the failed conversion's result is already stored in the fault, but the fault is
    // dropped with this return.
    if (!ok) return std::nullopt;
  }
  // Done after the loop so that an explicit path= wins wherever it stands among the words.
  // "op=image status=500" gets "/fm.cgi", while "status=500" alone has no params and leaves the
  // path empty.
  if (fault.path.empty() && !fault.params.empty()) fault.path = "/fm.cgi";
  return fault;
}

// Carries out one control line and returns whether it was accepted. Most branches test the word
// together with its argument or the service it needs, so a known word with a bad argument fails
// its own branch, falls through the rest of the chain and normally ends in the final false.
bool apply(Simulator& sim, const QString& line) {
  SimCommandServer& cmd = sim.command();
  // A reference to the server's live values: assignments below change what it reports, with no
  // further call.
  SimTelescopeValues& v = cmd.values();
  // The word ends at the first space, so a line that starts with a space has an empty word and
  // matches no command here.
  const QString word = line.section(QLatin1Char(' '), 0, 0);
  // Only the ends are trimmed; spaces inside the argument stay, which "raw" needs for JSON text.
  const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
  const bool on = arg == QLatin1String("on");
  // Keeps a mistyped switch from counting as "off": for "busy yes" both on and onOff are false,
  // and the branch is not taken.
  const bool onOff = on || arg == QLatin1String("off");
  // The pointers lead into the live values. The text is stored as typed, without a range check,
  // since these values are text on the wire too.
  const std::map<QString, QString*> texts = {{QStringLiteral("battery"), &v.battery},
                                             {QStringLiteral("storage"), &v.storage},
                                             {QStringLiteral("wifi-quality"), &v.wifiQuality},
                                             {QStringLiteral("motor"), &v.motor},
                                             {QStringLiteral("wifi-mode"), &v.wifiMode}};
  if (auto it = texts.find(word); it != texts.end() && !arg.isEmpty()) {
    *it->second = arg;
  } else if (word == QLatin1String("busy") && onOff) {
    v.busy = on;
  } else if (word == QLatin1String("status")) {
    cmd.sendStatusNow();
  } else if (word == QLatin1String("silent") && onOff) {
    cmd.setSilent(on);
  } else if (word == QLatin1String("wrong-types") && onOff) {
    cmd.setWrongTypes(on);
  } else if (word == QLatin1String("malformed")) {
    // The object breaks off after a colon, so a JSON parser meets the end of the text where a
    // value must follow.
    cmd.sendRaw(QStringLiteral("{\"cmd\":\"get_status\",\"sta_sys_battery\":"));
  } else if (word == QLatin1String("raw") && !arg.isEmpty()) {
    cmd.sendRaw(arg);
  } else if (word == QLatin1String("drop")) {
    cmd.dropConnections();
  } else if (word == QLatin1String("refuse") && onOff) {
    cmd.setRefuseConnections(on);
  } else if (word == QLatin1String("hold") && onOff) {
    cmd.setHoldHandshakes(on);
  } else if (word == QLatin1String("upgrade-fail") && !arg.isEmpty()) {
    // An empty code switches the failure off, so "off" itself cannot be used as a code.
    cmd.setUpgradeFailure(arg == QLatin1String("off") ? QString() : arg);
  } else if (word == QLatin1String("upgrade-fault") && !arg.isEmpty()) {
    // Each accepted setting, "off" included, also ends an upgrade left hanging by "silent",
    // because setUpgradeFault() clears the upgrading flag.
    if (arg == QLatin1String("silent"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::silent);
    else if (arg == QLatin1String("drop"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::dropLink);
    else if (arg == QLatin1String("off"))
      cmd.setUpgradeFault(SimCommandServer::UpgradeFault::none);
    else
      return false;
  } else if (word == QLatin1String("power-on")) {
    cmd.powerOn();
  } else if (word == QLatin1String("http-fault") && sim.hasFileService()) {
    const auto fault = parseFault(arg);
    // Returns before the fault is added, so a line with a mistake leaves the service's faults as
    // they were.
    if (!fault) return false;
    sim.fileServer().addFault(*fault);
  } else if (word == QLatin1String("update-fault") && sim.updateServer()) {
    const auto fault = parseFault(arg);
    if (!fault) return false;
    sim.updateServer()->addFault(*fault);
  } else if (word == QLatin1String("firmware-too-old") && sim.hasFileService() && !arg.isEmpty()) {
    sim.fileServer().failVideoListingWithFirmwareText(
        QUrl::fromPercentEncoding(arg.toUtf8()).toStdString());
  } else if (word == QLatin1String("ranges") && onOff && sim.hasFileService()) {
    sim.fileServer().setRangeSupport(on);
  } else if (word == QLatin1String("one-at-a-time") && onOff && sim.hasFileService()) {
    sim.fileServer().setOneFileAtATime(on);
  } else if (word == QLatin1String("change") && !arg.isEmpty() && sim.hasFileService()) {
    // Passes on the file service's own result, so a change that it reports as failed counts as a
    // rejected line.
    return sim.fileServer().changeFile(QUrl::fromPercentEncoding(arg.toUtf8()));
  } else if (word == QLatin1String("replace") && !arg.isEmpty() && sim.hasFileService()) {
    return sim.fileServer().replaceFile(QUrl::fromPercentEncoding(arg.toUtf8()));
  } else if (word == QLatin1String("link") && sim.hasFileService()) {
    const QStringList values = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool rttOk = false;
    bool rateOk = false;
    // value() gives an empty string for a missing entry; its conversion fails, so a short line is
    // rejected below without an index out of range.
    const int rtt = values.value(0).toInt(&rttOk);
    const double mbit = values.value(1).toDouble(&rateOk);
    if (values.size() != 2 || !rttOk || !rateOk || rtt < 0 || mbit < 0) return false;
    // Megabits per second become bytes per second: 8 Mbit/s is 8 * 1e6 / 8 = 1000000.
    sim.fileServer().setLink(rtt, mbit * 1e6 / 8);
  } else if (word == QLatin1String("link-cuts") && sim.hasFileService()) {
    const QStringList values = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool maxOk = false;
    // Starts true because the seed may be left out: "link-cuts 500000" uses seed 1, while a seed
    // that is given must convert.
    bool seedOk = true;
    const qulonglong max = values.value(0).toULongLong(&maxOk);
    const qulonglong seed = values.size() > 1 ? values.value(1).toULongLong(&seedOk) : 1;
    if (values.isEmpty() || values.size() > 2 || !maxOk || !seedOk) return false;
    sim.fileServer().setLinkCuts(static_cast<size_t>(max), seed);
  } else if (word == QLatin1String("request-cost") && sim.hasFileService()) {
    bool ok = false;
    const int ms = arg.trimmed().toInt(&ok);
    // Accepts 0 to 60000 ms, that is up to one minute for each request.
    if (!ok || ms < 0 || ms > 60000) return false;
    sim.fileServer().setRequestCost(ms);
  } else if (word == QLatin1String("http-release") && sim.hasFileService()) {
    sim.fileServer().releaseHeldReplies();
  } else if (word == QLatin1String("http-clear")) {
    // Needs neither service: it clears the faults of those that exist, and the line is accepted
    // even if there are none.
    if (sim.hasFileService()) sim.fileServer().clearFaults();
    if (sim.updateServer()) sim.updateServer()->clearFaults();
  } else if (word == QLatin1String("quit")) {
    // Only asks the event loop to end; this call still returns true to its caller first.
    QCoreApplication::quit();
  } else if (sim.updateServer() && applyUpdateServerControl(*sim.updateServer(), line)) {
    // Tried last and with the whole line, so the commands above take precedence over the update
    // server's own. A line whose branch above refused its argument is offered here as well.
    return true;
  } else {
    return false;
  }
  return true;
}

}  // namespace sim_control
