#pragma once

// The confinement of a media helper process, entered once at start-up after its libraries are
// loaded and before it reads its first request. The helper decodes files from the user's
// folders, so everything here assumes the decoders may misbehave on a hostile file:
// - resource limits: address space (given by the host), CPU time, no core files, a bounded
//   number of open files;
// - a seccomp filter that refuses, with EACCES, every way to write to the file system (opening
//   with a write, create, truncate or append flag; unlink, rename, link, mkdir, chmod and the
//   like), every new socket and connection, new programs (execve), other processes (signals
//   only to itself, no ptrace) and changes to its own limits. Reading files, memory files for
//   pictures and the inherited socket keep working.
namespace vellora::host::media::helper {

// Address space of a helper that makes pictures: enough for a 250-megapixel decode with the
// file in memory beside it. A probe decodes no pixels and gets less (kProbeAddressSpaceLimit),
// so that many probe helpers meeting hostile files at once cannot take the machine's memory.
inline constexpr long long kPictureAddressSpaceLimit = 3LL * 1024 * 1024 * 1024;
inline constexpr long long kProbeAddressSpaceLimit = 1LL * 1024 * 1024 * 1024;

// CPU seconds a helper may use in its whole life; the host retires a helper long before
// (kRetireAfterCpuMs) and kills a job at its deadline, so this only ends a helper that runs
// on after its host is gone.
inline constexpr unsigned long kCpuLimitSeconds = 600;
inline constexpr long long kRetireAfterCpuMs = 120'000;

// Applies the limits (`addressSpaceLimit` bytes of address space) and the filter to the whole
// process. False when any part could not be
// applied; the helper then refuses to serve rather than decode unconfined.
bool enterSandbox(long long addressSpaceLimit);

}  // namespace vellora::host::media::helper
