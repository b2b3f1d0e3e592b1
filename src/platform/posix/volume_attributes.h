#pragma once

namespace tidewell::platform {

// The read-only attribute that some file systems keep beside the permission bits, for
// volumes shared with MS-DOS or Windows: the FAT attribute byte, and the NTFS attributes
// of a FUSE driver that offers them. A file marked read-only there is kept by every build.
class VolumeAttributes {
 public:
  // Learns what kind of file system the directory open as `dirFd` is on: one query.
  void Probe(int dirFd);
  // Forgets the kind: the next directory is on none that keeps the attribute.
  void Reset() { kind_ = Kind::kPlain; }
  // Whether the file `name` in the directory `at` carries the read-only attribute; false
  // on a file system that keeps none, or where it cannot be read.
  bool MarkedReadOnly(int at, const char* name) const;

 private:
  enum class Kind {
    kPlain,  // nothing beside the permission bits
    kFat,    // the FAT attribute byte, through its ioctl
    kFuse,   // possibly an NTFS driver's attribute, through an extended attribute
  };
  Kind kind_ = Kind::kPlain;
};

}  // namespace tidewell::platform
