// SPDX-License-Identifier: GPL-3.0-or-later
#include "doubles/fake_machine.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace win {
namespace {

// The I/O claims of an ordinary PC without a printer port, as /proc/ioports shows them to root.
constexpr char kPcIoPorts[] =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0020-0021 : pic1\n"
    "  0040-0043 : timer0\n"
    "  0050-0053 : timer1\n"
    "  0060-0060 : keyboard\n"
    "  0064-0064 : keyboard\n"
    "  0070-0077 : rtc0\n"
    "  0080-008f : dma page reg\n"
    "  00a0-00a1 : pic2\n"
    "  00c0-00df : dma2\n"
    "  00f0-00ff : fpu\n"
    "  0170-0177 : 0000:00:1f.2\n"
    "  01f0-01f7 : 0000:00:1f.2\n"
    "  03c0-03df : vga+\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n";

// The blank line before "Block devices:" matters: LoadPpdev searches for that heading with a
// newline in front of it and inserts its own line there.
constexpr char kCharacterDevices[] =
    "Character devices:\n"
    "  1 mem\n"
    "  4 /dev/vc/0\n"
    "  4 tty\n"
    "  5 /dev/tty\n"
    " 10 misc\n"
    "\n"
    "Block devices:\n"
    "  8 sd\n";

// The leading space pads the number to the three columns the table above uses.
constexpr char kPpdevLine[] = " 99 ppdev\n";
// The caller's account and the printer group, as a Debian machine has them.
constexpr unsigned kUserId = 1000;
// WriteIdentity spells this group number out as text in the status and group files, so a change
// here must be made there as well.
constexpr unsigned kLpGroup = 7;
constexpr int kOwnPid = 4000;
constexpr unsigned kDeviceMode = S_IFCHR | 0660;
constexpr std::uint8_t kPicAnswerBit = 0x80;
constexpr std::uint8_t kRequestLine = 0x01;
// The control value of a port a first claim restores: nInit and nSelectIn high.
constexpr std::uint8_t kClaimControl = 0x0C;
// This bit lies outside kControlLineBits, so PPWCONTROL has to treat the data direction apart from
// the four control lines.
constexpr std::uint8_t kReverseBit = 0x20;
constexpr std::uint8_t kControlLineBits = 0x0F;

// The number of digits is a minimum, filled with zeros: 5 gives "0x05", and 0x378 with three
// digits gives "0x378".
std::string Hex(unsigned value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Takes the negative form in which the calls return their errors and turns the sign back before
// comparing. On Linux EWOULDBLOCK and EAGAIN are the same number, so either one is logged as
// EWOULDBLOCK.
std::string ErrorName(int negative_errno) {
  switch (-negative_errno) {
    case ENOENT:
      return "ENOENT";
    case EACCES:
      return "EACCES";
    case EPERM:
      return "EPERM";
    case ENXIO:
      return "ENXIO";
    case EINVAL:
      return "EINVAL";
    case EBUSY:
      return "EBUSY";
    case EBADF:
      return "EBADF";
    case ENOTTY:
      return "ENOTTY";
    case EWOULDBLOCK:
      return "EWOULDBLOCK";
    default:
      return "errno " + std::to_string(-negative_errno);
  }
}

// Only failures leave a mark in the log. A successful open returns a positive descriptor, which is
// not written, so expected logs do not depend on descriptor numbers.
std::string WithResult(std::string text, int result) {
  if (result < 0) text += " -> " + ErrorName(result);
  return text;
}

std::string PolicyName(int policy) {
  std::string name;
  // SCHED_RESET_ON_FORK is a flag or-ed into the policy; it is masked out for the comparison and
  // appended to the name afterwards.
  switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_OTHER:
      name = "SCHED_OTHER";
      break;
    case SCHED_FIFO:
      name = "SCHED_FIFO";
      break;
    case SCHED_RR:
      name = "SCHED_RR";
      break;
    default:
      name = std::to_string(policy & ~SCHED_RESET_ON_FORK);
      break;
  }
  if (policy & SCHED_RESET_ON_FORK) name += "|SCHED_RESET_ON_FORK";
  return name;
}

// "parportN" in /dev -> N, else -1.
int DeviceNumber(const std::string& path) {
  constexpr std::string_view kPrefix = "/dev/parport";
  // The bare prefix is turned down here, since the loop below would otherwise run over no digits
  // and return 0, the number of a real port.
  if (path.compare(0, kPrefix.size(), kPrefix) != 0 || path.size() == kPrefix.size()) return -1;
  int number = 0;
  for (std::size_t i = kPrefix.size(); i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return -1;
    // Built digit by digit: "/dev/parport12" gives 1, then 1 * 10 + 2 = 12. A single other
    // character, as in "/dev/parport0x", makes the whole path no device.
    number = number * 10 + (path[i] - '0');
  }
  return number;
}

}  // namespace

// Builds the machine as a directory tree of its own under the temporary directory, with the /proc
// files of a PC that has neither a parallel port nor ppdev. Tests then add hardware and drivers
// through the other methods.
FakeMachine::FakeMachine() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qs-fake-machine-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the string it is given, so afterwards pattern holds the
  // name of the directory created.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "fake machine directory");
  root_ = pattern;
  WriteFile("/proc/ioports", kPcIoPorts);
  WriteFile("/proc/devices", kCharacterDevices);
  WriteFile("/proc/sys/dev/parport/default/timeslice", "200\n");
  WriteFile("/proc/sys/dev/parport/default/spintime", "500\n");
  std::filesystem::create_directories(InMachine("/dev"));
  // LockFile and HoldPortClaim create lock files but not their directory, so it has to exist from
  // the start.
  std::filesystem::create_directories(InMachine("/run/lock"));
  WriteIdentity();
}

// Writes the status, passwd and group files anew from euid_, raw_io_ and lp_membership_. Each
// setter of one of these calls it, which keeps the files in step with what Open and Ioperm decide.
void FakeMachine::WriteIdentity() {
  const unsigned uid = euid_;
  const unsigned gid = euid_ == 0 ? 0 : kUserId;
  // The running process and the account are told apart. A membership that is neither kMember nor
  // kOutside puts the user into /etc/group but leaves group 7 out of the process's own list, like
  // a login older than the change.
  const bool lp_now = lp_membership_ == LpMembership::kMember;
  const bool lp_account = lp_membership_ != LpMembership::kOutside;
  std::string status = "Name:\tquandelscope\nPid:\t" + std::to_string(kOwnPid) + "\n";
  // The four columns are the real, effective, saved and file system ids. With an effective id of 0
  // the line reads 1000, 0, 0, 0: the real user stays the ordinary account.
  status += "Uid:\t" + std::to_string(kUserId) + "\t" + std::to_string(uid) + "\t" +
            std::to_string(uid) + "\t" + std::to_string(uid) + "\n";
  status += "Gid:\t" + std::to_string(kUserId) + "\t" + std::to_string(gid) + "\t" +
            std::to_string(gid) + "\t" + std::to_string(gid) + "\n";
  status += "Groups:\t" + std::string(lp_now ? "7 " : "") + "24 1000 \n";
  // The capability mask follows raw_io_ alone, not the user id, so a root without port access can
  // be played, as can a plain user who has it.
  status += std::string("CapEff:\t") + (raw_io_ ? "000001ffffffffff" : "0000000000000000") + "\n";
  WriteFile("/proc/self/status", status);
  WriteFile("/etc/passwd",
            "root:x:0:0:root:/root:/bin/bash\ntech:x:1000:1000:Techniker:/home/tech:/bin/bash\n");
  WriteFile("/etc/group", std::string("root:x:0:\nlp:x:7:") + (lp_account ? "tech" : "") +
                              "\ncdrom:x:24:tech\ntech:x:1000:\n");
}

bool FakeMachine::MayOpenDevices() const {
  return euid_ == 0 || lp_membership_ == LpMembership::kMember;
}

void FakeMachine::SetEuid(unsigned euid) {
  euid_ = euid;
  WriteIdentity();
}

void FakeMachine::SetRawIo(bool allowed) {
  raw_io_ = allowed;
  WriteIdentity();
}

void FakeMachine::SetLpMembership(LpMembership membership) {
  lp_membership_ = membership;
  WriteIdentity();
}

// Files in the tree are regular files owned by whoever runs the tests, so mode and owner are
// overridden by path. This creates no file: Stat still fails if nothing exists at the path.
void FakeMachine::SetFileStatus(const std::string& path, unsigned mode, unsigned uid,
                                unsigned gid) {
  file_status_[path] = {mode, uid, gid};
}

// Besides the sysctl entry, the port is marked as used by another driver, which makes a first
// exclusive claim on it fail in PpdevIoctl.
void FakeMachine::LoadLp(int number) {
  RegisterForeignDriver(number);
  WriteFile("/proc/sys/dev/parport/parport" + std::to_string(number) + "/devices/lp/timeslice",
            "200\n");
}

// Plays another program that holds the port: it takes a real lock on the lock file and adds the
// lines by which /proc names the holder. The process with this pid need not exist.
void FakeMachine::HoldPortClaim(std::uint16_t base, int pid, const std::string& program) {
  // The name carries the base address in hex without a prefix: 0x378 gives
  // /run/lock/quandelscope-port-378.lock.
  const std::string lock = "/run/lock/quandelscope-port-" + [base] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(base));
    return std::string(hex);
  }() + ".lock";
  const int fd = ::open(InMachine(lock).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  // flock belongs to the open file description, so this lock also blocks a later LockFile on the
  // same path, although both run in one process.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    throw std::system_error(errno, std::generic_category(), "fake port claim");
  // The descriptor stays open until the destructor, because closing it would drop the lock.
  held_claims_.push_back(fd);
  struct stat info {};
  ::fstat(fd, &info);
  char line[128];
  // Device and inode are those of the real lock file, the same values Stat reports for it, so the
  // holder can be found by comparing them. The entry number is the count after the push, so it
  // starts at 1.
  std::snprintf(line, sizeof line, "%zu: FLOCK  ADVISORY  WRITE %d %02x:%02x:%lu 0 EOF\n",
                held_claims_.size(), pid, major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  AppendFile("/proc/locks", line);
  WriteFile("/proc/" + std::to_string(pid) + "/comm", program + "\n");
}

void FakeMachine::AddUsbPrinter(int number) {
  WriteFile("/dev/usb/lp" + std::to_string(number), "");
  SetFileStatus("/dev/usb/lp" + std::to_string(number), kDeviceMode, 0, kLpGroup);
}

// Creates the card's sysfs entry; vendor and device are given as hex digits without "0x". The
// driver directory comes into being only as the parent of the module file, so without a driver it
// is absent.
void FakeMachine::AddPciParportCard(const std::string& slot, const std::string& vendor,
                                    const std::string& device, bool driver) {
  const std::string dir = "/sys/bus/pci/devices/" + slot;
  WriteFile(dir + "/class", "0x070102\n");
  WriteFile(dir + "/vendor", "0x" + vendor + "\n");
  WriteFile(dir + "/device", "0x" + device + "\n");
  if (driver) WriteFile(dir + "/driver/module", "");
}

void FakeMachine::LoadParportPc() {
  WriteFile("/sys/module/parport_pc/refcnt", "0\n");
}

// Closes the real descriptors behind the locks, then deletes the tree. The error_code form of
// remove_all is used so that a failed deletion does not throw out of the destructor.
FakeMachine::~FakeMachine() {
  for (const auto& [fd, d] : descriptors_)
    if (d.lock_fd >= 0) ::close(d.lock_fd);
  for (const int fd : held_claims_) ::close(fd);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path FakeMachine::InMachine(const std::string& path) const {
  // relative_path strips the leading slash. Joining an absolute path would discard root_ and reach
  // the real /proc or /dev of the computer running the tests.
  return root_ / std::filesystem::path(path).relative_path();
}

// Replaces the whole file and creates missing parent directories, so a test can place a file at a
// deep path in one call.
void FakeMachine::WriteFile(const std::string& path, const std::string& contents) {
  const std::filesystem::path file = InMachine(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

void FakeMachine::AppendFile(const std::string& path, const std::string& line) {
  const std::filesystem::path file = InMachine(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::app) << line;
}

// Removing a file that does not exist is not an error here.
void FakeMachine::RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(InMachine(path), ignored);
}

// The port may already have an entry, made by DenyDevice or RegisterForeignDriver before it; only
// the base is set, so those marks survive.
void FakeMachine::AddParport(int number, std::uint16_t base) {
  parports_[number].base = base;
  const std::string dir = "/proc/sys/dev/parport/parport" + std::to_string(number);
  // The file lists two addresses in decimal, the second 0x400 above the first: base 0x378 gives
  // 888 and 1912.
  WriteFile(dir + "/base-addr", std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
  WriteFile(dir + "/irq", "-1\n");
  WriteFile(dir + "/modes", "PCSPP,TRISTATE\n");
  WriteFile(dir + "/devices/active", "none\n");
  // The claim covers the data, status and control registers, so base 0x378 adds "0378-037a :
  // parport0" at the end of /proc/ioports.
  AddIoPortClaim(base, static_cast<std::uint16_t>(base + 2), "parport" + std::to_string(number));
  WriteFile("/sys/class/parport/parport" + std::to_string(number) + "/device/uevent",
            "DRIVER=parport_pc\n");
  LoadParportPc();
  // Device nodes appear only while ppdev is loaded. LoadPpdev makes those of the ports already
  // there, so the two calls may come in either order.
  if (ppdev_loaded_) {
    WriteFile("/dev/parport" + std::to_string(number), "");
    SetFileStatus("/dev/parport" + std::to_string(number), kDeviceMode, 0, kLpGroup);
  }
}

void FakeMachine::AddIoPortClaim(std::uint16_t first, std::uint16_t last,
                                 const std::string& owner) {
  char line[128];
  std::snprintf(line, sizeof line, "  %04x-%04x : %s\n", first, last, owner.c_str());
  AppendFile("/proc/ioports", line);
}

void FakeMachine::LoadPpdev() {
  // A second load must change nothing, or /proc/devices would list ppdev twice.
  if (ppdev_loaded_) return;
  ppdev_loaded_ = true;
  std::string devices;
  {
    // Read straight from the tree and not through ReadFile, which would put a call into the log
    // that the program never made.
    std::ifstream in(InMachine("/proc/devices"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    devices = text.str();
  }
  // The character devices come first; ppdev goes at their end.
  const auto block = devices.find("\nBlock devices:");
  // The position found is that of the blank line, so the new entry lands directly under the last
  // character device. Without a block section it goes to the end of the text.
  devices.insert(block == std::string::npos ? devices.size() : block, kPpdevLine);
  WriteFile("/proc/devices", devices);
  for (const auto& [number, parport] : parports_) {
    WriteFile("/dev/parport" + std::to_string(number), "");
    SetFileStatus("/dev/parport" + std::to_string(number), kDeviceMode, 0, kLpGroup);
  }
}

// Takes effect in two places: Open refuses the node to everyone but root, and Stat shows it as
// mode 0600 owned by root.
void FakeMachine::DenyDevice(int number) {
  parports_[number].denied = true;
}

void FakeMachine::RegisterForeignDriver(int number) {
  parports_[number].foreign_driver = true;
}

void FakeMachine::SetActiveDevice(int number, const std::string& name) {
  WriteFile("/proc/sys/dev/parport/parport" + std::to_string(number) + "/devices/active",
            name + "\n");
}

// The error is given as a positive errno, 0 for none; Uname returns it negated and then leaves the
// release untouched.
void FakeMachine::SetKernelRelease(const std::string& release, int error) {
  kernel_release_ = release;
  uname_error_ = error;
}

// The answer is filed under the base address, not under the status register at base + 1. Both
// PPRSTATUS and Inb look it up that way.
void FakeMachine::AttachStatus(std::uint16_t base, StatusAnswer answer) {
  answers_[base] = std::move(answer);
}

FakeMachine::StatusAnswer FakeMachine::InstantPic(std::uint8_t final_status) {
  return [final_status](std::uint8_t, std::uint8_t control) -> std::uint8_t {
    // The answer depends only on the request line in the control latch. While it is low, the
    // status is just the answer bit; once it is high, the final status comes with that bit
    // cleared, so 0xF8 is read as 0x78.
    if ((control & kRequestLine) == 0) return kPicAnswerBit;
    return static_cast<std::uint8_t>(final_status & ~kPicAnswerBit);
  };
}

// Calls are matched by the start of their text and keep their order; "ioctl" picks out every
// ioctl, and an empty prefix returns the whole log.
std::vector<std::string> FakeMachine::Calls(std::string_view prefix) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) matching.push_back(call);
  return matching;
}

// Resets the log and its two counters only. Latches, claims, granted ports and port_faults_ carry
// on.
void FakeMachine::ClearCalls() {
  calls_.clear();
  system_calls_ = 0;
  port_instructions_ = 0;
}

std::uint8_t FakeMachine::Latch(std::uint16_t port) const {
  const auto it = latches_.find(port);
  // A port never written reads as 0 here, whereas Inb returns 0xFF for one without a latch.
  return it == latches_.end() ? 0 : it->second;
}

bool FakeMachine::claimed(int number) const {
  const auto it = parports_.find(number);
  // claimed_by holds the descriptor of the holder and is negative while the port is free.
  return it != parports_.end() && it->second.claimed_by >= 0;
}

void FakeMachine::Log(std::string text, bool port_instruction) {
  // Only the text depends on keep_log_; the counters below go on without it, so long runs can be
  // counted without storing each call.
  if (keep_log_) calls_.push_back(std::move(text));
  if (port_instruction) {
    ++port_instructions_;
  } else {
    ++system_calls_;
  }
}

std::uint8_t FakeMachine::StatusOf(std::uint16_t base) {
  const auto it = answers_.find(base);
  // With nothing attached to the port, all status lines read high.
  if (it == answers_.end()) return 0xFF;
  // The answer function gets the data and control latches as they are at this moment, so its
  // status can follow what the program has just written.
  return it->second(Latch(base), Latch(static_cast<std::uint16_t>(base + 2)));
}

bool FakeMachine::Granted(std::uint16_t port) const {
  return granted_.count(port) != 0;
}

// ---- LinuxSystem ----

int FakeMachine::ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(InMachine(path), std::ios::binary);
  // Any failure to open is reported as ENOENT, and contents is then left as the caller had it.
  const int result = in ? 0 : -ENOENT;
  Log(WithResult("read " + path, result));
  if (result != 0) return result;
  std::ostringstream text;
  text << in.rdbuf();
  contents = text.str();
  return 0;
}

std::vector<std::string> FakeMachine::ListDirectory(const std::string& path) {
  Log("list " + path);
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened sets the error code and yields an empty list, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(InMachine(path), error))
    names.push_back(entry.path().filename().string());
  // The file system returns entries in no fixed order; sorting makes the result the same on each
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

// Starts from the real file's status, then lays the faked mode and owner over it. Device and inode
// stay real, which is what lets a lock file be matched with its line in /proc/locks.
int FakeMachine::Stat(const std::string& path, FileStatus& status) {
  struct stat info {};
  const int result = ::stat(InMachine(path).c_str(), &info) == 0 ? 0 : -errno;
  Log(WithResult("stat " + path, result));
  if (result != 0) return result;
  status.mode = info.st_mode;
  status.uid = info.st_uid;
  status.gid = info.st_gid;
  status.device_major = major(info.st_dev);
  status.device_minor = minor(info.st_dev);
  status.inode = info.st_ino;
  if (const auto it = file_status_.find(path); it != file_status_.end()) {
    status.mode = it->second.mode;
    status.uid = it->second.uid;
    status.gid = it->second.gid;
  }
  // A denied device node is root's alone, as the doctor should read it.
  if (const auto p = parports_.find(DeviceNumber(path)); p != parports_.end() && p->second.denied) {
    // Applied last, so the denial wins over a status set by SetFileStatus.
    status.mode = S_IFCHR | 0600;
    status.uid = 0;
    status.gid = 0;
  }
  return 0;
}

// Only parport nodes that exist in the tree can be opened; any other path gives ENOENT. Root
// passes both a denied device and a missing group membership.
int FakeMachine::Open(const std::string& path, int) {
  int result = 0;
  const int number = DeviceNumber(path);
  if (number < 0 || !std::filesystem::exists(InMachine(path))) {
    result = -ENOENT;
  } else if (const auto it = parports_.find(number);
             it != parports_.end() && (it->second.denied || !MayOpenDevices()) && euid_ != 0) {
    result = -EACCES;
  } else {
    // Opening a ppdev node registers nothing yet: that waits for the first claim.
    result = next_fd_++;
    // The descriptor is a number of the fake's own with no real file behind it. It is tied to the
    // port by number, and claims are looked up through that.
    descriptors_[result].number = number;
  }
  Log(WithResult("open " + path, result));
  return result;
}

int FakeMachine::Close(int fd) {
  const auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) {
    Log("close -> EBADF");
    return -EBADF;
  }
  const Descriptor& d = it->second;
  // Locks and ports share one table of descriptors; a real descriptor in lock_fd marks an entry as
  // a lock, which has no port state to undo.
  if (d.lock_fd >= 0) {
    ::close(d.lock_fd);  // and the kernel drops the lock
    // Logged before the erase, because d refers to the entry that is about to go.
    Log("unlock " + d.lock_path);
    descriptors_.erase(it);
    return 0;
  }
  if (const auto p = parports_.find(d.number); p != parports_.end()) {
    // Closing releases and unregisters, as the driver does for a program that forgot.
    if (d.claimed) p->second.claimed_by = -1;
    // Only a device that has claimed at least once is registered, so one that was opened and
    // closed without a claim changes no count.
    if (d.registered) {
      --p->second.registered;
      if (d.exclusive) p->second.held_exclusively = false;
    }
  }
  descriptors_.erase(it);
  Log("close");
  return 0;
}

// Takes a real, non-blocking lock, so a file held by HoldPortClaim or by an earlier LockFile fails
// at once with EWOULDBLOCK. O_NOFOLLOW makes the open fail if the last part of the path is a
// symbolic link.
int FakeMachine::LockFile(const std::string& path) {
  int result = 0;
  const int real =
      ::open(InMachine(path).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (real < 0) {
    result = -errno;
  } else if (::flock(real, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before the close, which could overwrite it.
    result = -errno;
    ::close(real);
  } else {
    // The caller gets a number from the fake's own sequence; the real descriptor stays inside and
    // is closed by Close or the destructor.
    result = next_fd_++;
    descriptors_[result].lock_fd = real;
    descriptors_[result].lock_path = path;
  }
  Log(WithResult("lock " + path, result));
  return result;
}

int FakeMachine::Ioctl(int fd, unsigned long request, void* argument) {
  const auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) {
    Log("ioctl -> EBADF");
    return -EBADF;
  }
  return PpdevIoctl(fd, it->second, request, argument);
}

// Models the ppdev driver for one descriptor in two stages: the first switch handles requests that
// work without a claim, and the second is reached only by a descriptor that holds its port.
int FakeMachine::PpdevIoctl(int fd, Descriptor& d, unsigned long request, void* argument) {
  // Reads the argument only when called, so requests that pass none never dereference it.
  const auto byte = [argument] { return *static_cast<unsigned char*>(argument); };
  const auto p = parports_.find(d.number);

  // Calls that do not need the claim.
  switch (request) {
    case PPEXCL: {
      int result = 0;
      if (d.registered && !d.exclusive) result = -EINVAL;  // too late
      // Exclusive use can be asked for only before the first claim registers the device. Later the
      // flag keeps its value: a shared device stays shared and gets EINVAL, while asking again on
      // an exclusive one succeeds.
      d.exclusive = d.exclusive || !d.registered;
      Log(WithResult("ioctl PPEXCL", result));
      return result;
    }
    case PPCLAIM: {
      int result = 0;
      if (d.claimed) {
        result = -EINVAL;
      } else if (p == parports_.end()) {
        result = -ENXIO;  // a minor with no port behind it
      } else if (!d.registered &&
                 (p->second.held_exclusively ||
                  (d.exclusive && (p->second.registered > 0 || p->second.foreign_driver)))) {
        // Exclusive and shared users shut each other out, but only at registration. A device that
        // has released the port and claims it again skips this test, as it is still registered.
        result = -ENXIO;
      } else if (p->second.claimed_by >= 0) {
        // Another descriptor holds the port. The fake returns an error here so that a test cannot
        // hang.
        result = -EBUSY;  // the driver would sleep until the holder lets go
      } else {
        // Registration happens once, at the first successful claim, and lasts until Close;
        // PPRELEASE does not undo it.
        if (!d.registered) {
          d.registered = true;
          ++p->second.registered;
          if (d.exclusive) p->second.held_exclusively = true;
        }
        d.claimed = true;
        p->second.claimed_by = fd;
        // The claim restores the device's port state; a new device's is the kernel's default.
        latches_[static_cast<std::uint16_t>(p->second.base + 2)] = kClaimControl;
      }
      Log(WithResult("ioctl PPCLAIM", result));
      return result;
    }
    case PPSETMODE:
      // The mode is only logged; no later request depends on it.
      Log("ioctl PPSETMODE " + std::to_string(*static_cast<int*>(argument)));
      return 0;
    default:
      break;
  }

  // From here on the claim is required, so data, status or control requests before PPCLAIM or
  // after PPRELEASE get EINVAL and leave the latches alone.
  if (!d.claimed || p == parports_.end()) {
    Log("ioctl " + Hex(static_cast<unsigned>(request), 8) + " -> EINVAL");
    return -EINVAL;
  }
  const std::uint16_t base = p->second.base;
  const auto control = static_cast<std::uint16_t>(base + 2);
  switch (request) {
    case PPWDATA:
      latches_[base] = byte();
      Log("ioctl PPWDATA " + Hex(byte()));
      return 0;
    case PPRSTATUS: {
      const std::uint8_t status = StatusOf(base);
      *static_cast<unsigned char*>(argument) = status;
      Log("ioctl PPRSTATUS -> " + Hex(status));
      return 0;
    }
    case PPWCONTROL: {
      // Only the four line bits are replaced. With 0x2C in the latch, writing 0x01 gives 0x20 |
      // 0x01 = 0x21, so the direction bit survives.
      std::uint8_t value = static_cast<std::uint8_t>((Latch(control) & ~kControlLineBits) |
                                                     (byte() & kControlLineBits));
      // The direction bit can be set by this request but not cleared; PPDATADIR with 0 clears it.
      if (byte() & kReverseBit) value |= kReverseBit;
      latches_[control] = value;
      Log("ioctl PPWCONTROL " + Hex(byte()));
      return 0;
    }
    case PPDATADIR: {
      const int reverse = *static_cast<int*>(argument);
      // Changes the direction bit alone and keeps the control lines as they were.
      latches_[control] = static_cast<std::uint8_t>(reverse ? Latch(control) | kReverseBit
                                                            : Latch(control) & ~kReverseBit);
      Log("ioctl PPDATADIR " + std::to_string(reverse));
      return 0;
    }
    case PPRELEASE:
      // Frees the port for other claims but leaves the device registered, so an exclusive holder
      // still keeps new users out.
      d.claimed = false;
      p->second.claimed_by = -1;
      Log("ioctl PPRELEASE");
      return 0;
    case PPNEGOT:
      Log("ioctl PPNEGOT " + std::to_string(*static_cast<int*>(argument)));
      return 0;
    default:
      Log("ioctl " + Hex(static_cast<unsigned>(request), 8) + " -> EINVAL");
      return -EINVAL;
  }
}

// Grants or withdraws port access for Inb and Outb. The range is checked first and permission only
// when enabling, so withdrawing works without raw I/O rights. A failed call changes no port.
int FakeMachine::Ioperm(unsigned long from, unsigned long count, bool enable) {
  int result = 0;
  // The end is exclusive: one port from 0xFFFF adds up to 0x10000 and is still accepted, two are
  // not.
  if (from + count > 0x10000) {
    result = -EINVAL;
  } else if (enable && !raw_io_) {
    result = -EPERM;
  } else {
    for (unsigned long port = from; port < from + count; ++port) {
      if (enable) {
        granted_.insert(static_cast<std::uint16_t>(port));
      } else {
        granted_.erase(static_cast<std::uint16_t>(port));
      }
    }
  }
  Log(WithResult("ioperm " + Hex(static_cast<unsigned>(from), 3) + " " + std::to_string(count) +
                     (enable ? " on" : " off"),
                 result));
  return result;
}

std::uint8_t FakeMachine::Inb(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  // An access without a grant is counted in port_faults_ and reads 0xFF, so a test can check the
  // count where a real process would be killed by a signal.
  if (!Granted(port)) {
    ++port_faults_;
  } else if (answers_.count(static_cast<std::uint16_t>(port - 1)) != 0) {
    // An attached answer sits at base + 1, hence the port - 1. It comes before the latch, so a
    // status read reflects the current data and control values and not a byte written there
    // earlier.
    value = StatusOf(static_cast<std::uint16_t>(port - 1));
  } else if (latches_.count(port) != 0) {
    // Other registers read back what was last written, by Outb or through ppdev, since both share
    // the same latches.
    value = latches_[port];
  }
  Log("inb " + Hex(port, 3) + " -> " + Hex(value), true);
  return value;
}

void FakeMachine::Outb(std::uint8_t value, std::uint16_t port) {
  // Without a grant the latch keeps its old value, but the attempt is still logged and counted as
  // a port instruction.
  if (Granted(port)) {
    latches_[port] = value;
  } else {
    ++port_faults_;
  }
  Log("outb " + Hex(value) + " " + Hex(port, 3), true);
}

int FakeMachine::Uname(std::string& release) {
  Log(WithResult("uname", -uname_error_));
  if (uname_error_ != 0) return -uname_error_;
  release = kernel_release_;
  return 0;
}

unsigned FakeMachine::Geteuid() {
  Log("geteuid");
  return euid_;
}

int FakeMachine::Setpriority(int nice) {
  // Only a lower nice value, meaning a higher priority, needs permission. From 0, going to -5 is
  // refused without it, while 0 again or 5 is accepted.
  const int result = nice < nice_ && !scheduling_allowed_ ? -EACCES : 0;
  if (result == 0) nice_ = nice;
  Log(WithResult("setpriority " + std::to_string(nice), result));
  return result;
}

int FakeMachine::SchedSetscheduler(int policy, int rt_priority) {
  // The reset flag is stripped first, so SCHED_FIFO with the flag still counts as real time and
  // still needs permission. Going back to SCHED_OTHER succeeds without it.
  const int base_policy = policy & ~SCHED_RESET_ON_FORK;
  const bool real_time = base_policy == SCHED_FIFO || base_policy == SCHED_RR;
  const int result = real_time && !scheduling_allowed_ ? -EPERM : 0;
  // A refused request leaves the previous policy and priority in place.
  if (result == 0) {
    real_time_ = real_time;
    rt_priority_ = rt_priority;
  }
  Log(WithResult("sched_setscheduler " + PolicyName(policy) + " " + std::to_string(rt_priority),
                 result));
  return result;
}

int FakeMachine::Modprobe(const std::string& module) {
  Log("modprobe " + module +
      (modprobe_status_ != 0 ? " -> status " + std::to_string(modprobe_status_) : ""));
  // Only ppdev changes the machine; another module name just returns the set status. A status
  // other than 0 plays a failed load, and no device nodes appear.
  if (modprobe_status_ == 0 && module == "ppdev") LoadPpdev();
  return modprobe_status_;
}

}  // namespace win
