#pragma once

#include "platform/windows/windows_api.h"

#include <cstdint>
#include <memory>

#include "platform/emulation/host.h"

// The Win32 file calls the Windows host makes, behind one interface: the system's own, or
// a stand-in that gives the host entries a test cannot make on the system it runs on. A
// failed call leaves its error for GetLastError, as the system's calls do.
namespace tidewell::platform {

class WindowsFiles {
 public:
  virtual ~WindowsFiles() = default;

  // CreateFileW, with no security attributes and no template.
  virtual HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) = 0;
  // CloseHandle.
  virtual void Close(HANDLE handle) = 0;
  // GetFileType.
  virtual DWORD Type(HANDLE handle) = 0;
  // GetFileInformationByHandle.
  virtual BOOL Information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) = 0;
  // GetFileInformationByHandleEx.
  virtual BOOL InformationEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* buffer,
                             DWORD size) = 0;
  // SetFileInformationByHandle.
  virtual BOOL SetInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* buffer,
                              DWORD size) = 0;
  // The file system flags of the volume a handle is open on (GetVolumeInformationByHandleW).
  virtual BOOL VolumeFlags(HANDLE handle, DWORD& flags) = 0;
  // GetFullPathNameW, without the file part.
  virtual DWORD FullPathName(const wchar_t* path, DWORD size, wchar_t* buffer) = 0;
  // GetFileAttributesW.
  virtual DWORD Attributes(const wchar_t* path) = 0;
  // The file index of an open file, the number a directory listing gives for it; false
  // when the file system does not tell (NtQueryInformationFile, which unlike the whole of
  // a file's information does not look up its volume).
  virtual bool FileIndex(HANDLE handle, std::uint64_t& index) = 0;
};

// The system's own calls.
WindowsFiles& SystemFiles();

// A Windows host whose file calls go to `files`, which outlives it.
std::unique_ptr<Host> MakeWindowsHost(WindowsFiles& files);

}  // namespace tidewell::platform
