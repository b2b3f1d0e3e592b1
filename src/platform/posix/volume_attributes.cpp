#include "platform/posix/volume_attributes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__linux__)
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include "platform/rules/dos_format.h"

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
#endif

}  // namespace

void VolumeAttributes::Probe(int dirFd) {
  kind_ = Kind::kPlain;
#if defined(__linux__)
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) != 0) return;
  if (static_cast<long>(fs.f_type) == kFatMagic) kind_ = Kind::kFat;
  if (static_cast<long>(fs.f_type) == kFuseMagic) kind_ = Kind::kFuse;
#else
  static_cast<void>(dirFd);
#endif
}

bool VolumeAttributes::MarkedReadOnly(int at, const char* name) const {
  if (kind_ == Kind::kPlain) return false;
#if defined(__linux__)
  // Both the ioctl and the extended attribute are asked of an open file; one that cannot be
  // opened for reading keeps the answer of its permission bits.
  const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool marked = false;
  if (kind_ == Kind::kFat) {
    std::uint32_t attributes = 0;
    if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0) {
      marked = (attributes & kAttrReadOnly) != 0;
    }
  } else {
    unsigned char bytes[4] = {};
    if (fgetxattr(fd, kNtfsAttributes, bytes, sizeof bytes) == sizeof bytes) {
      marked = (bytes[3] & kAttrReadOnly) != 0;
    }
  }
  close(fd);
  return marked;
#else
  static_cast<void>(at);
  static_cast<void>(name);
  return false;
#endif
}

}  // namespace tidewell::platform
