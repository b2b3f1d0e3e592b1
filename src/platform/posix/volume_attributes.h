#pragma once

namespace tidewell::platform {

// What the volume's own read-only attribute of a file says.
enum class ReadOnlyMark {
  kClear,    // not marked read-only (or the volume keeps no such attribute)
  kMarked,   // marked read-only: the file is kept
  kUnknown,  // the attribute could not be read: the file is kept, as though marked
};

// The read-only attribute that some file systems keep beside the permission bits, for
// volumes shared with MS-DOS or Windows: the FAT attribute byte, and the NTFS attributes
// of a FUSE driver that offers them. A file marked read-only there is kept by every build.
class VolumeAttributes {
 public:
  // Learns what kind of file system the directory open as `dirFd` is on: one query. A
  // volume whose kind cannot be learned is one whose attribute can never be read.
  void Probe(int dirFd);
  // Forgets the kind: the next directory is on none that keeps the attribute.
  void Reset() { kind_ = Kind::kPlain; }
  // What the attribute of the file `name` (no symbolic link) in the directory `at` says;
  // `mode` is the file's status mode, just taken.
  ReadOnlyMark Check(int at, const char* name, unsigned mode) const;

 private:
  enum class Kind {
    kPlain,    // nothing beside the permission bits
    kFat,      // the FAT attribute byte, through its ioctl
    kFuse,     // possibly an NTFS driver's attribute, through an extended attribute
    kUnknown,  // the file system's kind could not be learned
  };
  // Reads the NTFS attributes' four bytes of `name` in `at`; the byte count, or -1 with
  // errno set.
  long ReadNtfsAttributes(int at, const char* name, unsigned char (&bytes)[4]) const;

  Kind kind_ = Kind::kPlain;
  // Whether the kernel reads an extended attribute relative to a directory descriptor;
  // learned at the first attempt.
  mutable bool noRelativeRead_ = false;
};

}  // namespace tidewell::platform
