// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/port_doctor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "platform/port/printer_port.h"

namespace doctor {
namespace {

// Finds out why the parallel port at a given base address can or cannot be used on this Linux
// machine, and words the answer. SurveyMachine gathers the facts through a LinuxSystem into a
// MachineSurvey; Diagnose then works from that survey alone and returns the first obstacle it
// meets, with a command and a remedy where there is one. The report and detail functions turn both
// into text, English for the console report and German for the panel. PortDoctor keeps one survey
// for repeated questions, and MachineTree lets the same survey read a machine's files below
// another root.
constexpr char kParportDirectory[] = "/proc/sys/dev/parport";
constexpr char kPciDevices[] = "/sys/bus/pci/devices";
constexpr char kUsbDevices[] = "/dev/usb";
constexpr char kProcessStatus[] = "/proc/self/status";
constexpr char kLocks[] = "/proc/locks";
constexpr char kLockdown[] = "/sys/kernel/security/lockdown";
constexpr char kPpdevName[] = "ppdev";
constexpr char kPrinterDriver[] = "lp";
// A parallel-port controller: PCI base class 0x07 (communication), subclass 0x01.
constexpr std::string_view kParallelClass = "0x0701";
// The bit number of CAP_SYS_RAWIO in the capability mask, the right that direct port I/O needs.
constexpr int kCapSysRawio = 17;
constexpr unsigned kRoot = 0;
// Read and write permission bits of a file's mode, for the owner, the group and the others.
constexpr unsigned kOwnerReadWrite = 0600;
// A masked mode is compared with the whole mask, so both bits are needed: 0640 leaves 0040 here
// and does not count.
constexpr unsigned kGroupReadWrite = 0060;
constexpr unsigned kOthersReadWrite = 0006;

// The result is a view into the caller's text and lives no longer than that text; blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// substr stops at the end of a text shorter than the prefix, so the comparison simply fails.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A file that cannot be read and an empty one both give "", so callers can't tell them apart and
// treat both as nothing known. Trimming drops the newline that ends most kernel files.
std::string Read(win::LinuxSystem& system, const std::string& path) {
  std::string text;
  if (system.ReadFile(path, text) != 0) return {};
  return std::string(Trim(text));
}

bool Exists(win::LinuxSystem& system, const std::string& path) {
  win::FileStatus status;
  return system.Stat(path, status) == 0;
}

// Without a separator, runs of blanks count as one gap and no field is empty. With one, empty
// fields keep their place, as the colon files need: "lp:x:7:" gives four fields, the last empty,
// and an empty line gives one empty field.
std::vector<std::string_view> Fields(std::string_view line, char separator = 0) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  const auto is_gap = [separator](char c) {
    return separator ? c == separator : (c == ' ' || c == '\t');
  };
  // Going on at i == size is what yields the empty field after a final separator.
  while (i <= line.size()) {
    if (!separator)
      while (i < line.size() && is_gap(line[i])) ++i;
    if (i >= line.size() && !separator) break;
    std::size_t end = i;
    while (end < line.size() && !is_gap(line[end])) ++end;
    fields.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  return fields;
}

// True only when the whole text is a number: no blanks, no "0x", no trailing characters. "12a"
// returns false but has already stored 12, while a text that starts wrongly or overflows leaves
// `number` as it was.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number, int base = 10) {
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  return error == std::errc() && rest == text.data() + text.size() && !text.empty();
}

// The lines are views into `text`, which must outlive them. Blank lines are kept, but a final
// newline adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A registered driver has a line such as " 99 ppdev". ppdev is a character device, so the search
// ends where the block devices begin.
bool ProcessPpdevLoaded(const std::string& devices) {
  for (std::string_view line : Lines(devices)) {
    if (StartsWith(line, "Block devices:")) break;
    const auto fields = Fields(line);
    if (fields.size() == 2 && fields[1] == kPpdevName) return true;
  }
  return false;
}

// The fields of /proc/self/status this survey needs.
void ReadProcessStatus(win::LinuxSystem& system, MachineSurvey& survey) {
  std::string text;
  // With no status file the survey keeps its initial values.
  if (system.ReadFile(kProcessStatus, text) != 0) return;
  for (std::string_view line : Lines(text)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const auto fields = Fields(line.substr(colon + 1));
    if (key == "Pid" && !fields.empty()) {
      // ReadClaim needs this pid to leave out the process's own lock.
      ParseNumber(fields[0], survey.pid);
    } else if (key == "Uid" && fields.size() >= 2) {
      ParseNumber(fields[1], survey.uid);  // the effective one
    } else if (key == "Gid" && fields.size() >= 2) {
      unsigned gid = 0;
      // The effective group joins the supplementary ones, since either can grant access. A group
      // listed twice does no harm: the list is only searched.
      if (ParseNumber(fields[1], gid)) survey.login_groups.push_back(gid);
    } else if (key == "Groups") {
      for (std::string_view field : fields) {
        unsigned gid = 0;
        if (ParseNumber(field, gid)) survey.login_groups.push_back(gid);
      }
    } else if (key == "CapEff" && !fields.empty()) {
      // CapEff is hexadecimal without a prefix. A mask of 20000 shifted right by 17 leaves 1, so
      // raw I/O is allowed; 1ffff leaves 0.
      unsigned long long capabilities = 0;
      if (ParseNumber(fields[0], capabilities, 16))
        survey.raw_io = (capabilities >> kCapSysRawio & 1) != 0;
    }
  }
}

// The account's name and groups as a new login would get them.
void ReadAccount(win::LinuxSystem& system, MachineSurvey& survey) {
  // Must run after ReadProcessStatus, whose uid picks the account. The groups go into a list of
  // their own: a group found here but not in login_groups was granted after this login began,
  // which Diagnose tells apart from not being a member.
  std::string passwd;
  // Optional, because 0 is a valid group (root's) and could not stand for "no account found".
  std::optional<unsigned> primary;
  if (system.ReadFile("/etc/passwd", passwd) == 0) {
    for (std::string_view line : Lines(passwd)) {
      const auto fields = Fields(line, ':');
      unsigned uid = 0, gid = 0;
      if (fields.size() >= 4 && ParseNumber(fields[2], uid) && uid == survey.uid &&
          ParseNumber(fields[3], gid)) {
        survey.user = std::string(fields[0]);
        primary = gid;
        break;
      }
    }
  }
  // The primary group comes from the passwd line; /etc/group usually does not list the user as a
  // member of it.
  if (primary) survey.account_groups.push_back(*primary);
  std::string group;
  if (system.ReadFile("/etc/group", group) != 0) return;
  for (std::string_view line : Lines(group)) {
    const auto fields = Fields(line, ':');
    unsigned gid = 0;
    if (fields.size() < 3 || !ParseNumber(fields[2], gid)) continue;
    // Kept before the membership test, so GroupName can name a group even when the account is
    // unknown.
    survey.group_names.emplace_back(gid, std::string(fields[0]));
    // An empty member list splits into one empty name, which would equal an empty user and make
    // every such group the account's own.
    if (fields.size() < 4 || survey.user.empty()) continue;
    for (std::string_view member : Fields(fields[3], ','))
      if (member == survey.user) survey.account_groups.push_back(gid);
  }
}

// Who holds the lock file of `base`'s port claim, when another process does.
// /proc/locks is read only where a claim's file exists, and once: its first read in a process
// can take milliseconds.
void ReadClaim(win::LinuxSystem& system, std::optional<std::string>& locks, int own_pid,
               ParportFacts& port) {
  for (const char* directory : win::kPortClaimDirectories) {
    win::FileStatus lock;
    // No claim file in this directory means no claim there; the next directory is tried.
    if (system.Stat(win::PortClaimPath(directory, port.base), lock) != 0) continue;
    // `locks` is shared by all ports of a survey. It is filled before the read, so a failed read
    // leaves an empty text and is not tried again.
    if (!locks) {
      locks.emplace();
      system.ReadFile(kLocks, *locks);
    }
    char id[64];
    // Built in the form /proc/locks uses, hex device numbers and a decimal inode: major 8, minor
    // 1, inode 131090 give "08:01:131090".
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", lock.device_major, lock.device_minor, lock.inode);
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131090 0 EOF"
    for (std::string_view line : Lines(*locks)) {
      const auto fields = Fields(line);
      // In the sample line, field 1 is the lock type, 4 the pid and 5 the file. A process still
      // waiting for the lock has "->" in field 1 and is passed over, as it does not hold it.
      if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id) continue;
      int pid = 0;
      if (!ParseNumber(fields[4], pid) || pid == own_pid) continue;
      port.claim_pid = pid;
      // May be empty when the holder has ended meanwhile; the pid alone still marks the port as
      // claimed.
      port.claim_program = Read(system, "/proc/" + std::to_string(pid) + "/comm");
      return;
    }
  }
}

bool Contains(const std::vector<unsigned>& list, unsigned value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool HasDriver(const ParportFacts& port, std::string_view name) {
  return std::find(port.drivers.begin(), port.drivers.end(), name) != port.drivers.end();
}

// Compares the beginning, so "ppdev0" counts as well as "ppdev". The caller only asks whether the
// result is null.
const ParportFacts* OtherPpdevUser(const ParportFacts& port) {
  for (const std::string& driver : port.drivers)
    if (StartsWith(driver, kPpdevName)) return &port;
  return nullptr;
}

std::string DevicePath(const ParportFacts& port) {
  return win::PpdevPath(port.number);
}

// The mask drops the file-type bits: a character device's 020660 becomes "0660".
std::string ModeText(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

// Takes the number as the user enters it in the settings: 888 gives "0x378".
std::string HexBase(std::uint16_t base) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(base));
  return text;
}

// Falls back to the number for a group that /etc/group does not name, so messages always have
// something to show.
std::string MachineSurvey::GroupName(unsigned gid) const {
  for (const auto& [id, name] : group_names)
    if (id == gid) return name;
  return std::to_string(gid);
}

// Points into `ports`, so the result is valid while the survey lives and that list is unchanged;
// null when no port has this base.
const ParportFacts* MachineSurvey::PortAt(std::uint16_t base) const {
  for (const ParportFacts& port : ports)
    if (port.base == base) return &port;
  return nullptr;
}

// The process status comes first: ReadAccount needs its uid, and ReadClaim its pid. Facts that
// cannot be read stay at their initial values, so a survey always comes back.
MachineSurvey SurveyMachine(win::LinuxSystem& system) {
  MachineSurvey survey;
  ReadProcessStatus(system, survey);
  ReadAccount(system, survey);
  // "[none] integrity confidentiality": the bracket marks the mode in force; no file, none.
  const std::string lockdown = Read(system, kLockdown);
  survey.lockdown = !lockdown.empty() && lockdown.find("[none]") == std::string::npos;

  std::string devices;
  // /proc/devices shows the registered driver itself, so it also covers a ppdev built into the
  // kernel, not just a loaded module.
  if (system.ReadFile("/proc/devices", devices) == 0)
    survey.ppdev_loaded = ProcessPpdevLoaded(devices);
  survey.parport_pc_loaded = Exists(system, "/sys/module/parport_pc");

  std::optional<std::string> locks;
  for (const win::KernelParport& kernel : win::FindKernelParports(system)) {
    ParportFacts port;
    port.number = kernel.number;
    port.base = kernel.base;
    const std::string dir =
        std::string(kParportDirectory) + "/parport" + std::to_string(port.number);
    port.modes = Read(system, dir + "/modes");
    // "active" sits among the registered drivers' entries but is a file that tells which of them
    // has the port now; it is read separately below.
    for (const std::string& name : system.ListDirectory(dir + "/devices"))
      if (name != "active") port.drivers.push_back(name);
    port.active = Read(system, dir + "/devices/active");
    const std::string uevent =
        Read(system, "/sys/class/parport/parport" + std::to_string(port.number) + "/device/uevent");
    // "DRIVER=" is 7 characters long, so "DRIVER=parport_pc" gives "parport_pc".
    for (std::string_view line : Lines(uevent))
      if (StartsWith(line, "DRIVER=")) port.hardware = std::string(line.substr(7));
    // device_status means something only when `device` is true; readers test that first.
    port.device = system.Stat(DevicePath(port), port.device_status) == 0;
    // Needs port.base, from which the claim file's path is made.
    ReadClaim(system, locks, survey.pid, port);
    survey.ports.push_back(std::move(port));
  }

  for (const std::string& name : system.ListDirectory(kUsbDevices))
    if (StartsWith(name, "lp"))
      survey.usb_printers.push_back(std::string(kUsbDevices) + "/" + name);

  for (const std::string& slot : system.ListDirectory(kPciDevices)) {
    const std::string dir = std::string(kPciDevices) + "/" + slot;
    // The class file also holds the programming interface, as in "0x070103", so only the beginning
    // is compared.
    if (!StartsWith(Read(system, dir + "/class"), kParallelClass)) continue;
    PciParportCard card;
    card.slot = slot;
    // sysfs writes "0x1234", but the new_id file and the messages take the bare "1234".
    const auto id = [](std::string text) { return StartsWith(text, "0x") ? text.substr(2) : text; };
    card.vendor = id(Read(system, dir + "/vendor"));
    card.device = id(Read(system, dir + "/device"));
    // The "driver" entry exists while a driver is bound to the card.
    card.driver = Exists(system, dir + "/driver");
    survey.pci_cards.push_back(std::move(card));
  }
  return survey;
}

// ---- The verdict ----

namespace {

// A ready result carries no command and no remedy; TimeoutDetails shows its cause as the good
// news.
Diagnosis Ready(Verdict verdict, std::string line, std::string cause) {
  Diagnosis d;
  d.verdict = verdict;
  d.ready = true;
  d.line = "Ready: " + line;
  d.cause = std::move(cause);
  return d;
}

Diagnosis NotReady(Verdict verdict, std::string line, std::string command, std::string then,
                   std::string cause, std::string todo) {
  Diagnosis d;
  d.verdict = verdict;
  d.line = "Not ready: " + line;
  d.command = std::move(command);
  d.then = std::move(then);
  d.cause = std::move(cause);
  d.todo = std::move(todo);
  return d;
}

const PciParportCard* CardWithoutDriver(const MachineSurvey& survey) {
  for (const PciParportCard& card : survey.pci_cards)
    if (!card.driver) return &card;
  return nullptr;
}

// Called when no registered port has the base. The most promising way out comes first: a port at
// another base, then a card that merely lacks its driver, then a USB adapter that can't serve, and
// last no port at all.
Diagnosis DiagnoseMissingPort(const MachineSurvey& survey, std::uint16_t base) {
  const std::string wanted = HexBase(base);
  if (!survey.ports.empty()) {
    // The first port found is the one suggested, even when there are several.
    const ParportFacts& other = survey.ports.front();
    const std::string found = HexBase(other.base);
    return NotReady(Verdict::kWrongBase,
                    "no port at " + wanted + "; this machine's port is at " + found + " (parport" +
                        std::to_string(other.number) + ")",
                    "Prefs > Portadresse: " + found,
                    "the settings file keeps only 0x200 to 0x400, so enter " + found +
                        " again after each start",
                    "An der Portadresse " + wanted +
                        " ist kein Druckerport; der Port dieses "
                        "Rechners liegt bei " +
                        found + " (parport" + std::to_string(other.number) + ").",
                    "In den PREFS die Portadresse " + found +
                        " eintragen (die Datei QUELVARO.INI nimmt nur 0x200 bis 0x400 an, "
                        "also nach jedem Start erneut).");
  }
  if (const PciParportCard* card = CardWithoutDriver(survey)) {
    const std::string id = card->vendor + ":" + card->device;
    // Without parport_pc, loading it may be all the card needs. When it is loaded and the card
    // still has no driver, it does not know the card's ids, and they have to be added by hand.
    if (!survey.parport_pc_loaded)
      return NotReady(Verdict::kPciCardWithoutDriver,
                      "the PCI parallel-port card " + card->slot + " (" + id +
                          ") has no driver; parport_pc is not loaded",
                      "sudo modprobe parport_pc", "run quandelscope --ports again",
                      "Die PCI-Druckerportkarte " + card->slot + " (" + id +
                          ") hat keinen Treiber; parport_pc ist nicht geladen.",
                      "Den Treiber laden, danach quandelscope --ports erneut aufrufen.");
    return NotReady(Verdict::kPciCardWithoutDriver,
                    "the PCI parallel-port card " + card->slot + " (" + id +
                        ") has no driver; parport_pc does not know it",
                    "echo \"" + card->vendor + " " + card->device +
                        "\" | sudo tee /sys/bus/pci/drivers/parport_pc/new_id",
                    "run quandelscope --ports again for the card's base",
                    "Die PCI-Druckerportkarte " + card->slot + " (" + id +
                        ") hat keinen Treiber; parport_pc kennt sie nicht.",
                    "Die Karte parport_pc bekannt machen, danach mit quandelscope --ports "
                    "ihre Portadresse ablesen.");
  }
  if (!survey.usb_printers.empty()) {
    // The adapter is mentioned only now because a card without a driver can still be made to work,
    // while no command helps here.
    const std::string& adapter = survey.usb_printers.front();
    return NotReady(
        Verdict::kUsbAdapterOnly,
        "only a USB printer adapter (" + adapter + "); it cannot drive the programmer box", "",
        "use a built-in printer port or a PCI/PCIe parallel-port card",
        "Nur ein USB-Druckeradapter (" + adapter +
            "): er kann keine einzelnen Leitungen setzen und die Statusleitungen "
            "nicht frei lesen, also den Brenner nie bedienen.",
        "Einen eingebauten Druckerport oder eine PCI/PCIe-Druckerportkarte "
        "verwenden.");
  }
  // Until parport_pc is loaded, a built-in port may simply not have been found, so loading it
  // comes before advice to buy hardware.
  if (!survey.parport_pc_loaded)
    return NotReady(Verdict::kNoPort, "this machine has no parallel port (parport_pc not loaded)",
                    "sudo modprobe parport_pc", "run quandelscope --ports again",
                    "Dieser Rechner hat keinen Druckerport; der Treiber parport_pc ist nicht "
                    "geladen.",
                    "Den Treiber laden; findet er keinen Port, hat der Rechner keinen.");
  return NotReady(Verdict::kNoPort, "this machine has no parallel port", "",
                  "fit a PCI/PCIe parallel-port card or use a machine with a printer port",
                  "Dieser Rechner hat keinen Druckerport (parport_pc findet keinen).",
                  "Eine PCI/PCIe-Druckerportkarte einbauen oder einen Rechner mit Druckerport "
                  "nehmen.");
}

}  // namespace

// The first obstacle wins, so the order matters: who holds the port is settled before access
// rights, and access through ppdev before direct I/O. Once one obstacle is removed, a new survey
// may show the next.
Diagnosis Diagnose(const MachineSurvey& survey, std::uint16_t base) {
  const ParportFacts* port = survey.PortAt(base);
  if (port == nullptr) return DiagnoseMissingPort(survey, base);

  const std::string at = HexBase(base);
  const std::string name = "parport" + std::to_string(port->number);
  const std::string device = DevicePath(*port);

  // Asked before the other holders, because this one can be named with its pid and program.
  if (port->claim_pid != 0) {
    const std::string pid = std::to_string(port->claim_pid);
    const std::string program = port->claim_program.empty() ? "?" : port->claim_program;
    return NotReady(
        Verdict::kHeldByQuandelscope,
        "another Quandelscope holds the port at " + at + " (pid " + pid + ", " + program + ")",
        "kill " + pid, "it switches the box off and ends; start again",
        "Ein anderes Quandelscope hält den Port " + at + " (pid " + pid + ", " + program + ").",
        "Das andere Programm beenden; es schaltet den Brenner dabei ab.");
  }
  // An exact match, and asked whether or not ppdev is there: lp is in the way on either route.
  if (HasDriver(*port, kPrinterDriver)) {
    return NotReady(Verdict::kHeldByLp, "the printer driver lp holds " + name + " (" + at + ")",
                    "sudo rmmod lp",
                    "to keep it off at boot: echo \"blacklist lp\" | sudo tee "
                    "/etc/modprobe.d/no-lp.conf",
                    "Der Druckertreiber lp des Kernels hält " + name + " (" + at + ").",
                    "lp entladen; damit er nach dem Neustart nicht wiederkommt: echo "
                    "\"blacklist lp\" | sudo tee /etc/modprobe.d/no-lp.conf");
  }
  // Both are needed, the driver and its device file; otherwise direct I/O is considered below.
  if (survey.ppdev_loaded && port->device) {
    if (OtherPpdevUser(*port) != nullptr) {
      return NotReady(Verdict::kHeldByOtherProgram,
                      "another program has " + device + " (" + at + ") open",
                      "sudo fuser -v " + device, "end that program",
                      "Ein anderes Programm hat " + device + " (" + at + ") geöffnet.",
                      "Das Programm finden und beenden.");
    }
    const win::FileStatus& file = port->device_status;
    // Any one of these rights will do. With mode 0660, group 7 and a plain user, `others` and
    // `owner` are false, so everything depends on whether this login has group 7.
    const bool others = (file.mode & kOthersReadWrite) == kOthersReadWrite;
    const bool owner = file.uid == survey.uid && (file.mode & kOwnerReadWrite) == kOwnerReadWrite;
    const bool group_may = (file.mode & kGroupReadWrite) == kGroupReadWrite;
    const bool in_group = group_may && Contains(survey.login_groups, file.gid);
    // Root gets past the file's mode, so it goes straight on to ready.
    if (survey.uid != kRoot && !others && !owner && !in_group) {
      const std::string group = survey.GroupName(file.gid);
      const std::string user = survey.user.empty() ? std::to_string(survey.uid) : survey.user;
      const std::string rights = "group " + group + ", mode " + ModeText(file.mode);
      if (!group_may) {
        // No group may use it: joining one helps nothing.
        return NotReady(Verdict::kDeviceForRootOnly, device + " lets no group in (" + rights + ")",
                        "sudo chgrp lp " + device + " && sudo chmod 0660 " + device,
                        "this lasts until the next boot; udev normally gives group lp, mode 0660",
                        "Die Gerätedatei " + device + " lässt keine Gruppe zu (Gruppe " + group +
                            ", Modus " + ModeText(file.mode) + ").",
                        "Gruppe lp und Modus 0660 setzen (bis zum nächsten Start; sonst tut das "
                        "udev).");
      }
      // The group file already lists the user, but this process started without the group: adding
      // the user again would change nothing, a new login does.
      if (Contains(survey.account_groups, file.gid)) {
        return NotReady(Verdict::kGroupNotActive,
                        "user " + user + " is in group " + group + ", but not in this login (" +
                            device + ": " + rights + ")",
                        "newgrp " + group,
                        "start quandelscope from that shell (or log out and in again)",
                        "Der Benutzer " + user + " ist in der Gruppe " + group +
                            ", aber noch nicht in dieser Anmeldung (" + device + ": Gruppe " +
                            group + ", Modus " + ModeText(file.mode) + ").",
                        "Ab- und wieder anmelden (oder in einer Shell newgrp " + group + ").");
      }
      return NotReady(
          Verdict::kNotInGroup, "user " + user + " may not open " + device + " (" + rights + ")",
          "sudo adduser \"$USER\" " + group, "log out and in again",
          "Der Benutzer " + user + " darf " + device + " nicht öffnen (Gruppe " + group +
              ", Modus " + ModeText(file.mode) + ").",
          "Den Benutzer in die Gruppe " + group + " aufnehmen, dann ab- und wieder anmelden.");
    }
    // Taken for root as well, so direct I/O stays the second choice.
    return Ready(Verdict::kReadyPpdev, "the port at " + at + " is " + device + ", through ppdev",
                 "Der Port " + at + " ist " + device + " (ppdev) und frei.");
  }
  // Direct I/O needs root, the capability and a kernel without lockdown. It also needs a port no
  // driver is using just now, since it bypasses the kernel's sharing of the port; an unreadable
  // "active" file counts as unused.
  if (survey.uid == kRoot && survey.raw_io && !survey.lockdown &&
      (port->active.empty() || port->active == "none")) {
    return Ready(Verdict::kReadyDirectIo,
                 "the port at " + at + " by direct port I/O (root, ppdev not loaded)",
                 "Der Port " + at + " wird direkt angesprochen (root, ppdev nicht geladen).");
  }
  return NotReady(
      Verdict::kPpdevNotLoaded, "ppdev is not loaded, so the port at " + at + " has no " + device,
      "sudo modprobe ppdev",
      "to load it at every boot: echo ppdev | sudo tee "
      "/etc/modules-load.d/ppdev.conf",
      "Der Treiber ppdev ist nicht geladen; der Port " + at + " hat daher kein " + device + ".",
      "ppdev laden; für jeden Start: echo ppdev | sudo tee "
      "/etc/modules-load.d/ppdev.conf");
}

// ---- The report ----

std::string PortsReport(const MachineSurvey& survey, std::uint16_t base) {
  std::ostringstream out;
  out << "Printer ports (configured base " << HexBase(base) << "):\n";
  if (survey.ports.empty()) {
    out << "  none registered with the kernel\n";
  } else {
    char line[160];
    // The heading and the port rows use the same format string; change both together or the
    // columns no longer line up.
    std::snprintf(line, sizeof line, "  %-9s %-7s %-16s %-26s %-16s %s\n", "port", "base", "device",
                  "access", "held by", "modes");
    out << line;
    for (const ParportFacts& port : survey.ports) {
      std::string device = port.device ? DevicePath(port) : "(no device)";
      std::string access = "-";
      if (port.device) {
        access = "group " + survey.GroupName(port.device_status.gid) + " " +
                 ModeText(port.device_status.mode);
      }
      // A claim by another process outranks the driver list; otherwise the registered drivers are
      // joined, as in "lp,ppdev0".
      std::string held = "nobody";
      if (port.claim_pid != 0) {
        held = "pid " + std::to_string(port.claim_pid) +
               (port.claim_program.empty() ? "" : " " + port.claim_program);
      } else if (!port.drivers.empty()) {
        held.clear();
        for (const std::string& driver : port.drivers) held += (held.empty() ? "" : ",") + driver;
      }
      const std::string name = "parport" + std::to_string(port.number);
      std::snprintf(line, sizeof line, "  %-9s %-7s %-16s %-26s %-16s %s\n", name.c_str(),
                    HexBase(port.base).c_str(), device.c_str(), access.c_str(), held.c_str(),
                    port.modes.empty() ? "-" : port.modes.c_str());
      out << line;
      if (!port.hardware.empty()) out << "            driver " << port.hardware << "\n";
    }
  }
  out << "ppdev: " << (survey.ppdev_loaded ? "loaded" : "not loaded") << "\n";
  const std::string user = survey.user.empty() ? std::to_string(survey.uid) : survey.user;
  // Lockdown is named before missing root, because becoming root would not help against it.
  out << "This process: user " << user << " (uid " << survey.uid << "), direct I/O "
      << (survey.uid == kRoot && survey.raw_io && !survey.lockdown
              ? "possible"
              : (survey.lockdown ? "refused (kernel lockdown)" : "not possible (needs root)"))
      << "\n";
  for (const std::string& adapter : survey.usb_printers)
    out << "USB printer adapter: " << adapter << " (cannot drive the box)\n";
  for (const PciParportCard& card : survey.pci_cards)
    out << "PCI parallel-port card: " << card.slot << " (" << card.vendor << ":" << card.device
        << "), " << (card.driver ? "driver bound" : "no driver") << "\n";

  // Made from the same survey as the table above it, so the two cannot contradict each other.
  const Diagnosis d = Diagnose(survey, base);
  out << "\n" << d.line << "\n";
  if (!d.command.empty()) out << "  Run: " << d.command << "\n";
  // "Then:" makes sense only after a command; without one, `then` is the advice itself.
  if (!d.then.empty()) out << "  " << (d.command.empty() ? "" : "Then: ") << d.then << "\n";
  return out.str();
}

// Leads with a heading and puts each port on its own line, such as "0x378 (parport0)"; with no
// ports a single sentence stands alone.
std::string PortBasesTooltip(const MachineSurvey& survey) {
  if (survey.ports.empty()) return "Dieser Rechner hat keinen Druckerport.";
  std::string text = "Druckerports dieses Rechners:";
  for (const ParportFacts& port : survey.ports) {
    text += '\n';
    text += HexBase(port.base) + " (parport" + std::to_string(port.number) + ")";
  }
  return text;
}

// ---- Details ----

std::string PortSetupDetails(const Diagnosis& d) {
  // The command comes right after the cause, where the area shows it without scrolling.
  std::string text = "Ursache: " + d.cause;
  // Empty parts are left out with their headings, so no title stands over nothing.
  if (!d.command.empty()) text += "\n\nBefehl:\n" + d.command;
  if (!d.todo.empty()) text += "\n\nAbhilfe: " + d.todo;
  text += "\n\nAlles über die Ports dieses Rechners: quandelscope --ports";
  return text;
}

// When nothing was read, `status` is ignored and the text says so. Otherwise 0xFF and 0x00 each
// get their own explanation, and any other value counts as a box that is there but does not finish
// the handshake.
std::string StatusReading(bool status_read, std::uint8_t status, std::uint16_t status_port) {
  const std::string port = HexBase(status_port);
  if (!status_read) return "Der Statusport " + port + " wurde nicht gelesen (Timeout-Zähler 0).";
  char value[8];
  // Two digits always, so 7 shows as 0x07.
  std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned>(status));
  const std::string read = "Der Statusport " + port + " las zuletzt " + value;
  if (status == 0xFF)
    return read +
           ": alle Leitungen hoch, so liest ein Brenner ohne Strom (ausgeschaltet) "
           "oder ein Port, der nicht erreichbar ist.";
  if (status == 0x00)
    return read +
           ": alle Leitungen tief, so liest ein Port ohne Brenner (Kabel gezogen oder "
           "am falschen Port).";
  return read +
         ": der Brenner ist da, beendet den Handshake aber nicht (Baustein im Sockel, "
         "Kabel zu lang, Druckerumschalter ?).";
}

// Puts together what the port read, which half of the handshake ran out, what the machine side
// looks like and, inside a longer run, what is still to come.
std::string TimeoutDetails(const Diagnosis& d, const TimeoutReading& reading) {
  std::string text = StatusReading(reading.status_read, reading.status, reading.status_port);
  text += reading.first_wait ? "\nDer Brenner hat das Byte nicht angenommen (erste Wartephase)."
                             : "\nDer Brenner hat das Byte angenommen, aber nicht fertig "
                               "übertragen (zweite Wartephase).";
  // An obstacle on this machine brings its command and remedy along; otherwise the text says the
  // machine is ready, which points to the box or the cable.
  if (!d.ready) {
    text += "\n\nUrsache am Rechner: " + d.cause;
    if (!d.command.empty()) text += "\nBefehl:\n" + d.command;
    if (!d.todo.empty()) text += "\nAbhilfe: " + d.todo;
  } else {
    text += "\n\nAm Rechner ist alles bereit: " + d.cause;
  }
  // Left out for a transfer outside a named run. With 4 transfers and 3 still to come it says "(4
  // Übertragungen): es folgen noch 3 Übertragungen", so the user expects the same message again.
  if (!reading.run.empty()) {
    text +=
        "\n\n" + reading.run + " (" + std::to_string(reading.run_transfers) + " Übertragungen): ";
    text += reading.more_in_run == 0
                ? std::string("dies war die letzte, keine weitere Meldung davon.")
                : "es folgen noch " + std::to_string(reading.more_in_run) +
                      " Übertragungen; solange der Brenner nicht antwortet, zeigt jede diese "
                      "Meldung noch einmal.";
  }
  return text;
}

namespace {

// Not owned here; null until InstallPortDoctor is called.
PortDoctor* installed_doctor = nullptr;

}  // namespace

// Reads nothing from the machine yet; the first call of Survey does.
PortDoctor::PortDoctor(win::LinuxSystem& system, const std::int32_t& base_address)
    : system_(system), base_address_(base_address) {}

const MachineSurvey& PortDoctor::Survey() {
  // Surveyed once and kept, so later questions are quick but don't see a driver loaded or a group
  // added since.
  if (!survey_) survey_ = SurveyMachine(system_);
  return *survey_;
}

Diagnosis PortDoctor::DiagnoseNow() {
  // The setting is 32 bits wide, a port address 16; only the low 16 bits are used.
  return Diagnose(Survey(), static_cast<std::uint16_t>(base_address_));
}

// Just stores the pointer: the doctor must stay alive until another one or null is installed.
void InstallPortDoctor(PortDoctor* doctor) {
  installed_doctor = doctor;
}

PortDoctor* CurrentPortDoctor() {
  return installed_doctor;
}

// Empty when no doctor is installed, so a message can go out without details.
std::string InstalledPortSetupDetails() {
  if (installed_doctor == nullptr) return {};
  return PortSetupDetails(installed_doctor->DiagnoseNow());
}

// ---- A machine's files elsewhere ----

int MachineTree::ReadFile(const std::string& path, std::string& contents) {
  // Plain joining works because the paths asked for begin with "/": root "/tmp/pc" and
  // "/proc/locks" give "/tmp/pc/proc/locks".
  return real_.ReadFile(root_ + path, contents);
}
std::vector<std::string> MachineTree::ListDirectory(const std::string& path) {
  return real_.ListDirectory(root_ + path);
}
int MachineTree::Stat(const std::string& path, win::FileStatus& status) {
  return real_.Stat(root_ + path, status);
}
// Whatever would open a device, take a lock or change the machine is refused with a negative
// errno, so a tree can be surveyed but not driven.
int MachineTree::Open(const std::string&, int) {
  return -EPERM;
}
int MachineTree::Ioctl(int, unsigned long, void*) {
  return -EPERM;
}
// Open hands out no descriptor, so none can be valid here.
int MachineTree::Close(int) {
  return -EBADF;
}
int MachineTree::LockFile(const std::string&) {
  return -EPERM;
}
int MachineTree::Ioperm(unsigned long, unsigned long, bool) {
  return -EPERM;
}
// There is no port behind a tree of files, so reads give the idle bus value and writes below are
// dropped.
std::uint8_t MachineTree::Inb(std::uint16_t) {
  return win::kIdleBus;
}
void MachineTree::Outb(std::uint8_t, std::uint16_t) {}
// The release and the effective user id are the running machine's, not the tree's. The survey
// takes its uid from the tree's /proc/self/status instead.
int MachineTree::Uname(std::string& release) {
  return real_.Uname(release);
}
unsigned MachineTree::Geteuid() {
  return real_.Geteuid();
}
int MachineTree::Setpriority(int) {
  return -EPERM;
}
int MachineTree::SchedSetscheduler(int, int) {
  return -EPERM;
}
int MachineTree::Modprobe(const std::string&) {
  return -EPERM;
}

}  // namespace doctor
