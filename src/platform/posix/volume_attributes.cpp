#include "platform/posix/volume_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#if defined(__linux__)
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include "platform/rules/dos_format.h"
#include "platform/system.h"

namespace tidewell::platform {

namespace {

#if defined(__linux__)
// The file-system magic numbers that statfs reports. The read-only bit of the FAT
// attribute byte and of the NTFS attributes is MS-DOS's own (kAttrReadOnly).
constexpr long kFatMagic = 0x4d44;       // msdos and vfat
constexpr long kFuseMagic = 0x65735546;  // every FUSE file system, fuseblk included

// The extended attribute in which an NTFS FUSE driver offers a file's attributes, as four
// bytes with the most significant first.
constexpr const char* kNtfsAttributes = "system.ntfs_attrib_be";

// The call that reads an extended attribute of a name relative to a directory descriptor
// (Linux 6.13 on; the number is the same on every architecture of the shared table).
#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__aarch64__) || \
                                 defined(__i386__) || defined(__arm__) || defined(__riscv))
#define SYS_getxattrat 464
#endif

// The arguments of getxattrat.
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

// Whether `err` from an extended-attribute read says the file has no such attribute: it
// is then not marked (a FUSE file system that is no NTFS driver, or offers no attributes).
bool MeansNoAttribute(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }
#endif

}  // namespace

void VolumeAttributes::Probe(int dirFd) {
  kind_ = Kind::kPlain;
#if defined(__linux__)
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) != 0) {
    kind_ = Kind::kUnknown;
    return;
  }
  if (static_cast<long>(fs.f_type) == kFatMagic) kind_ = Kind::kFat;
  if (static_cast<long>(fs.f_type) == kFuseMagic) kind_ = Kind::kFuse;
#else
  static_cast<void>(dirFd);
#endif
}

long VolumeAttributes::ReadNtfsAttributes(int at, const char* name,
                                          unsigned char (&bytes)[4]) const {
#if defined(__linux__)
  // By name, so that no descriptor is needed (none may be left) and no read permission
  // (the attribute is readable by whoever may list the directory): relative to the
  // directory where the kernel offers that, else through the directory's descriptor link.
#if defined(SYS_getxattrat)
  if (!noRelativeRead_) {
    XattrArgs args{reinterpret_cast<std::uintptr_t>(bytes), sizeof bytes, 0};
    const long got =
        syscall(SYS_getxattrat, at, name, AT_SYMLINK_NOFOLLOW, kNtfsAttributes, &args, sizeof args);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) return got;
    noRelativeRead_ = true;  // an older kernel, or a filter that refuses the call
  }
#endif
  char path[kMaxPathLength + 32];
  const int length = at == AT_FDCWD
                         ? std::snprintf(path, sizeof path, "%s", name)
                         : std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", at, name);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    const long got = lgetxattr(path, kNtfsAttributes, bytes, sizeof bytes);
    // ENOENT: no /proc to go through (the file itself was there a moment ago).
    if (got >= 0 || errno != ENOENT || at == AT_FDCWD) return got;
  }
  const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const long got = fgetxattr(fd, kNtfsAttributes, bytes, sizeof bytes);
  const int err = errno;
  close(fd);
  errno = err;
  return got;
#else
  static_cast<void>(at);
  static_cast<void>(name);
  static_cast<void>(bytes);
  errno = ENOTSUP;
  return -1;
#endif
}

ReadOnlyMark VolumeAttributes::Check(int at, const char* name, unsigned mode) const {
  switch (kind_) {
    case Kind::kPlain:
      return ReadOnlyMark::kClear;
    case Kind::kUnknown:
      return ReadOnlyMark::kUnknown;
    case Kind::kFuse: {
      unsigned char bytes[4] = {};
      const long got = ReadNtfsAttributes(at, name, bytes);
      if (got < 0) return MeansNoAttribute(errno) ? ReadOnlyMark::kClear : ReadOnlyMark::kUnknown;
      if (got != sizeof bytes) return ReadOnlyMark::kUnknown;
      return (bytes[3] & kAttrReadOnly) != 0 ? ReadOnlyMark::kMarked : ReadOnlyMark::kClear;
    }
    case Kind::kFat:
      break;
  }
#if defined(__linux__)
  // The attribute byte is asked of an open file. Where none can be opened (no descriptor
  // left, no read permission), the permission bits answer: the driver clears every write
  // bit of a file marked read-only, so a file showing one is not marked.
  const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 ? ReadOnlyMark::kClear
                                                       : ReadOnlyMark::kUnknown;
  }
  std::uint32_t attributes = 0;
  const bool read = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
  close(fd);
  if (!read) return ReadOnlyMark::kUnknown;
  return (attributes & kAttrReadOnly) != 0 ? ReadOnlyMark::kMarked : ReadOnlyMark::kClear;
#else
  static_cast<void>(at);
  static_cast<void>(name);
  static_cast<void>(mode);
  return ReadOnlyMark::kUnknown;
#endif
}

}  // namespace tidewell::platform
