#include "host/media/helper/sandbox.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vellora::host::media::helper {
namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the media helper's system call filter knows x86-64 and AArch64 only"
#endif

constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);

constexpr unsigned argLow(int i) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * i);
}
constexpr unsigned argHigh(int i) {
  return argLow(i) + 4;
}

// A small BPF program builder: each rule tests the syscall number already in the accumulator
// and either answers or falls through to the next rule.
class Filter {
 public:
  Filter() {
    load(offsetof(seccomp_data, arch));
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    loadNumber();
#if defined(__x86_64__)
    // The x32 numbering of the same kernel would slip past the rules below.
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
#endif
  }

  void refuse(long nr) {
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  }

  // Refuses `nr` when any bit of `mask` is set in the low word of argument `arg`.
  void refuseFlags(long nr, int arg, unsigned mask) {
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 3));
    load(argLow(arg));
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
    loadNumber();
  }

  // Allows `nr` only when argument `arg` (all 64 bits) equals `value`.
  void allowOnlyWith(long nr, int arg, unsigned long long value) {
    program_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 6));
    load(argLow(arg));
    program_.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(value & 0xffffffffu), 0, 2));
    load(argHigh(arg));
    program_.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(value >> 32), 1, 0));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }

  bool install() {
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog fprog{static_cast<unsigned short>(program_.size()), program_.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog) == 0;
  }

 private:
  void load(unsigned offset) {
    program_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
  }
  void loadNumber() {
    load(offsetof(seccomp_data, nr));
  }

  std::vector<sock_filter> program_;
};

// Flags that let an open write, create or truncate; O_TMPFILE's own bit (without O_DIRECTORY).
constexpr unsigned kWriteOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | 020000000;

bool setLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

bool enterSandbox(long long addressSpaceLimit) {
  if (addressSpaceLimit <= 0) return false;
  const auto space = static_cast<rlim_t>(addressSpaceLimit);
  if (!setLimit(RLIMIT_AS, space, space) ||
      !setLimit(RLIMIT_CPU, kCpuLimitSeconds, kCpuLimitSeconds + 5) ||
      !setLimit(RLIMIT_CORE, 0, 0) || !setLimit(RLIMIT_NOFILE, 256, 256)) {
    return false;
  }

  Filter filter;
  const pid_t self = ::getpid();
  filter.refuseFlags(SYS_openat, 2, kWriteOpenFlags);
#ifdef SYS_open
  filter.refuseFlags(SYS_open, 1, kWriteOpenFlags);
#endif
  for (long nr : {
#ifdef SYS_creat
           long{SYS_creat}, long{SYS_unlink}, long{SYS_rename}, long{SYS_mkdir}, long{SYS_rmdir},
           long{SYS_link}, long{SYS_symlink}, long{SYS_mknod}, long{SYS_chmod}, long{SYS_chown},
           long{SYS_lchown}, long{SYS_utime}, long{SYS_utimes}, long{SYS_futimesat},
#endif
           long{SYS_openat2}, long{SYS_unlinkat}, long{SYS_renameat}, long{SYS_renameat2},
           long{SYS_mkdirat}, long{SYS_linkat}, long{SYS_symlinkat}, long{SYS_mknodat},
           long{SYS_truncate}, long{SYS_fchmod}, long{SYS_fchmodat}, long{SYS_fchown},
           long{SYS_fchownat}, long{SYS_utimensat}, long{SYS_setxattr}, long{SYS_lsetxattr},
           long{SYS_fsetxattr}, long{SYS_removexattr}, long{SYS_lremovexattr},
           long{SYS_fremovexattr}, long{SYS_name_to_handle_at}, long{SYS_open_by_handle_at},
           // no network, and no socket of any kind besides the inherited one
           long{SYS_socket}, long{SYS_socketpair}, long{SYS_connect}, long{SYS_bind},
           long{SYS_listen}, long{SYS_accept}, long{SYS_accept4},
           // no new programs, no other processes, no way around the rules above
           long{SYS_execve}, long{SYS_execveat}, long{SYS_ptrace}, long{SYS_process_vm_writev},
           long{SYS_process_vm_readv}, long{SYS_pidfd_open}, long{SYS_pidfd_send_signal},
           long{SYS_tkill}, long{SYS_io_uring_setup}, long{SYS_io_uring_enter},
           long{SYS_io_uring_register}, long{SYS_mount}, long{SYS_umount2}, long{SYS_unshare},
           long{SYS_setns}, long{SYS_chroot}, long{SYS_pivot_root}, long{SYS_bpf},
           long{SYS_perf_event_open}, long{SYS_keyctl}, long{SYS_add_key}, long{SYS_request_key},
           long{SYS_fanotify_init}, long{SYS_setrlimit}}) {
    filter.refuse(nr);
  }
  // Signals only to itself (abort() raises through tgkill on its own process).
  filter.allowOnlyWith(SYS_kill, 0, static_cast<unsigned long long>(self));
  filter.allowOnlyWith(SYS_tgkill, 0, static_cast<unsigned long long>(self));
  // Reading a limit is allowed, changing one is not.
  filter.allowOnlyWith(SYS_prlimit64, 2, 0);
  return filter.install();
}

}  // namespace vellora::host::media::helper
