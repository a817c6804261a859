// The image part of the DXE core model: driver images as loadable host
// objects.
//
// A driver image is <Name>.so in the image directory of the build (see
// fw_deliverable in cmake/Firmware.cmake). Loading it copies the file into
// the scratch directory of the boot under a name of its own and opens that
// copy, so every load, in every boot, starts with fresh globals, as a UEFI
// image loaded from flash does. Each loaded image gets an image handle
// carrying the EFI_LOADED_IMAGE_PROTOCOL (and the loaded image device path
// protocol), installed through the function the core passes in.
//
// Starting an image runs its _ModuleEntryPoint with the system table; it
// is the running image while its entry runs, and an image it starts runs
// on top of it. An entry that fails, or an Exit with an error, unloads the
// image: the core's unload function takes away what must not outlive it
// (its drivers), its loaded image protocols are uninstalled, but its code
// stays mapped until the boot ends, so a stray pointer into it (a notify
// function left registered) does not take the host down. A boot that ends inside an
// image (host::BootEnded: CpuDeadLoop, ResetSystem, a hang) goes through
// untouched.

#pragma once

#include <Uefi.h>

#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/ImageServices.h"

namespace host::dxe {

enum class ImageState : uint8_t {
  kLoaded,     // loaded, not started
  kRunning,    // its entry point is running (maybe under an image it started)
  kStarted,    // its entry returned success: the driver stays resident
  kUnloaded,   // failed, exited with an error, or unloaded; code still mapped
  kEndedBoot,  // the boot ended while its entry ran
};

const char* ImageStateName(ImageState state);

struct ImageInfo {
  ImageId id = kCoreImage;
  std::string name;  // "ConfigMirrorDxe"
  EFI_HANDLE handle = nullptr;
  ImageState state = ImageState::kLoaded;
  EFI_STATUS entry_status = EFI_NOT_STARTED;  // what its entry returned or exited with
  uint64_t entry_ns = 0;                      // virtual time in its entry, nested starts included
  uint64_t base = 0;                          // the mapping of its loaded segments
  uint64_t size = 0;
};

class Images : public ImageServices {
 public:
  // Installs (or uninstalls) Interface for Protocol on *Handle; installing
  // on a NULL *Handle creates the handle. The boot services of the core.
  using ProtocolFunction = std::function<EFI_STATUS(EFI_HANDLE*, const EFI_GUID&, void*)>;

  // image_dir holds the <Name>.so files; scratch_dir is this boot's own
  // (created when needed, emptied by EndBoot).
  Images(CoreContext& core, std::filesystem::path image_dir, std::filesystem::path scratch_dir,
         ProtocolFunction install, ProtocolFunction uninstall);
  ~Images() override;
  Images(const Images&) = delete;
  Images& operator=(const Images&) = delete;

  // The system table that entry points and loaded image protocols get.
  void SetSystemTable(EFI_SYSTEM_TABLE* system_table);
  // Called for every image that is unloaded (its entry failed, it exited
  // with an error, or UnloadImage let it go), before its loaded image
  // protocols go: the core stops the drivers the image installed.
  using UnloadFunction = std::function<void(ImageId image, EFI_HANDLE image_handle)>;
  void SetOnUnload(UnloadFunction on_unload) { on_unload_ = std::move(on_unload); }

  // For the dispatcher: loads <name>.so from the image directory.
  // EFI_NOT_FOUND when there is no such file, EFI_LOAD_ERROR (recorded as
  // a fault, with the loader's message) when it cannot be loaded.
  EFI_STATUS LoadDriver(std::string_view name, EFI_HANDLE* image_handle);

  // LoadImage from a device path takes the image its last file-path node
  // names: a path name registered here, else the file name without its
  // directories and without an ".efi" ending ("\EFI\Foo.efi" is Foo).
  void MapFileName(std::u16string path_name, std::string image_name);

  // The image services of the boot services table.
  EFI_STATUS LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                       EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer, UINTN SourceSize,
                       EFI_HANDLE* ImageHandle) override;
  EFI_STATUS StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData) override;
  EFI_STATUS Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                  CHAR16* ExitData) override;
  EFI_STATUS UnloadImage(EFI_HANDLE ImageHandle) override;

  // Every image of the boot, in load order (id 1 first).
  std::vector<ImageInfo> List() const;
  const ImageInfo* Find(ImageId id) const;
  const ImageInfo* Find(EFI_HANDLE handle) const;

  // The image whose code runs now: the innermost started one, else the core.
  ImageId RunningImage() const;
  // The image whose loaded segments hold code_address, else RunningImage().
  ImageId ImageOfCode(const void* code_address) const;
  // The image whose loaded segments hold address, else kCoreImage.
  ImageId ImageAt(const void* address) const;
  // The image's name, "core" for kCoreImage.
  std::string ImageName(ImageId id) const;

  // Why the last load failed.
  const std::string& last_load_error() const { return last_load_error_; }

  // Closes every image, frees what the model gave them and removes the
  // scratch copies. After it nothing of an image may run (no notify
  // function, no protocol member); the image list stays readable. The
  // destructor ends the boot too, so an Images goes before its machine.
  void EndBoot();

 private:
  struct Image;

  EFI_STATUS Load(const std::string& name, EFI_HANDLE parent,
                  const std::vector<uint8_t>& file_path, const std::vector<uint8_t>& full_path,
                  EFI_HANDLE* image_handle);
  // The image behind a handle that is still loaded; records a fault for the
  // handle of an image already unloaded.
  Image* LiveImage(EFI_HANDLE handle, std::string_view service);
  // True (after recording a fault) when boot services are over.
  bool RefusedAfterExitBootServices(std::string_view service);
  void Unload(Image& image);
  void* CopyToMemory(const void* data, size_t size, ImageId owner, std::string tag);
  void Fault(FaultKind kind, std::string_view service, std::string detail);

  CoreContext& core_;
  std::filesystem::path image_dir_;
  std::filesystem::path scratch_dir_;
  ProtocolFunction install_;
  ProtocolFunction uninstall_;
  UnloadFunction on_unload_;
  EFI_SYSTEM_TABLE* system_table_ = nullptr;
  std::vector<std::unique_ptr<Image>> images_;  // images_[id - 1]
  std::vector<ImageId> running_;
  std::map<std::u16string, std::string> file_names_;
  std::string last_load_error_;
  bool ended_ = false;
};

}  // namespace host::dxe
