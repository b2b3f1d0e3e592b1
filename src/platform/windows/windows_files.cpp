#include "platform/windows/windows_files.h"

// The system's own layer, which builds on the declarations above.
#include <winternl.h>

namespace tidewell::platform {

namespace {

class SystemWindowsFiles final : public WindowsFiles {
 public:
  HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags) override {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  }
  void Close(HANDLE handle) override { CloseHandle(handle); }
  DWORD Type(HANDLE handle) override { return GetFileType(handle); }
  BOOL Information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) override {
    return GetFileInformationByHandle(handle, &info);
  }
  BOOL InformationEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* buffer,
                     DWORD size) override {
    return GetFileInformationByHandleEx(handle, which, buffer, size);
  }
  BOOL SetInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* buffer,
                      DWORD size) override {
    return SetFileInformationByHandle(handle, which, buffer, size);
  }
  BOOL VolumeFlags(HANDLE handle, DWORD& flags) override {
    return GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  }
  DWORD FullPathName(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return GetFullPathNameW(path, size, buffer, nullptr);
  }
  DWORD Attributes(const wchar_t* path) override { return GetFileAttributesW(path); }
  bool FileIndex(HANDLE handle, std::uint64_t& index) override {
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER number{};
    if (NtQueryInformationFile(handle, &io, &number, sizeof number, FileInternalInformation) != 0) {
      return false;
    }
    index = static_cast<std::uint64_t>(number.QuadPart);
    return true;
  }
};

}  // namespace

WindowsFiles& SystemFiles() {
  static SystemWindowsFiles files;
  return files;
}

}  // namespace tidewell::platform
