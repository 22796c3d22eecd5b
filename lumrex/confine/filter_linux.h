// The seccomp filter that confine_to_open_files installs on Linux, for the
// tests that run it on calls of their own making; not part of the public
// interface.

#ifndef LUMREX_CONFINE_FILTER_LINUX_H_
#define LUMREX_CONFINE_FILTER_LINUX_H_

#include <linux/audit.h>
#include <linux/filter.h>

#include <cstdint>
#include <vector>

namespace lumrex {

// The calling convention whose numbers the filter holds. A call made
// through another (a 32-bit call of a 64-bit process on x86-64) means
// another call by the same number, and is refused whole. On a processor
// not named here the process is left as it is.
#if defined(__x86_64__) && !defined(__ILP32__)
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARM_EABI__) && !defined(__ARMEB__)
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_RISCV64;
#elif defined(__s390x__)
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_S390X;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr std::uint32_t kConfinedArch = AUDIT_ARCH_PPC64LE;
#else
inline constexpr std::uint32_t kConfinedArch = 0;
#pragma message("lumrex: no seccomp filter for this processor; the process is not confined")
#endif

// The filter's program for a run whose input is read from descriptor
// `input`: what confine_to_open_files installs. Empty on a processor that it
// does not name.
std::vector<sock_filter> confinement_program(int input);

}  // namespace lumrex

#endif  // LUMREX_CONFINE_FILTER_LINUX_H_
