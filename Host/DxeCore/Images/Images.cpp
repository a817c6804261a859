/*
 * Runs driver images that are shared objects: each load copies the file to a scratch directory,
 * opens the copy with dlopen and installs the loaded image protocols on a handle. StartImage calls
 * the entry point, and Exit leaves it by throwing an exception that StartImage catches. running_
 * is the stack of images whose code is executing, which attributes work to an image and decides
 * who may call Exit. Unloading withdraws the protocols and marks the record, but the library and
 * its memory stay until EndBoot, so images_ keeps its entries and an id stays an index into it.
 * SetSystemTable must come before the first StartImage.
 */
#include "Host/DxeCore/Images/Images.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace host::dxe {

// What the model keeps of one image.
struct Images::Image {
  ImageInfo info;
  std::filesystem::path copy;  // the scratch copy that is open
  void* library = nullptr;     // dlopen handle
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  std::vector<std::pair<uint64_t, uint64_t>> segments;  // [start, end) of each loaded segment
  EFI_HANDLE parent = nullptr;
  // In machine memory, owned by the core, kept until the boot ends.
  EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* file_path = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* full_path = nullptr;
  // Set once both protocols are on the handle, and cleared by Unload so that they are not
  // uninstalled twice.
  bool protocols_installed = false;
  // The exit data Exit handed over for the caller of StartImage.
  void* exit_data = nullptr;
  UINTN exit_data_size = 0;
};

namespace {

// Thrown by Exit out of the image's frames to the StartImage that runs it.
struct ImageExit {
  ImageId image;
  EFI_STATUS status;
};

// Pushes an image on the running stack for as long as its code runs.
class RunningScope {
 public:
  RunningScope(std::vector<ImageId>& running, ImageId image) : running_(running) {
    running_.push_back(image);
  }
  // Popping in the destructor keeps the stack right when the image leaves by an exception, as it
  // does through Exit.
  ~RunningScope() { running_.pop_back(); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  std::vector<ImageId>& running_;
};

// A device path is firmware memory: nodes may sit at any address, so every
// field is read by copying.
struct Node {
  const uint8_t* start;
  uint8_t type;
  uint8_t sub_type;
  uint16_t length;
};

// Longest device path the model follows; a longer one has lost its end.
constexpr size_t kMaxDevicePathBytes = 64 * 1024;

// The nodes up to and including the end node, or false when a node is
// shorter than its header or no end node comes.
bool ReadDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path, std::vector<Node>& nodes,
                    size_t& total) {
  const auto* p = reinterpret_cast<const uint8_t*>(path);
  total = 0;
  while (total + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= kMaxDevicePathBytes) {
    Node node{p + total, p[total], p[total + 1], 0};
    std::memcpy(&node.length, p + total + 2, sizeof(node.length));
    // A length below the 4-byte header is malformed, and a length of zero would keep the walk on
    // the same node for good.
    if (node.length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return false;
    nodes.push_back(node);
    total += node.length;
    // Both type and sub-type must match: an end-of-instance node has another sub-type, and the
    // walk goes on past it to the next instance.
    if (node.type == END_DEVICE_PATH_TYPE && node.sub_type == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return true;
    }
  }
  return false;
}

bool IsFilePathNode(const Node& node) {
  return node.type == MEDIA_DEVICE_PATH && node.sub_type == MEDIA_FILEPATH_DP;
}

// The path name of a file-path node, up to its NUL.
std::u16string PathNameOf(const Node& node) {
  std::u16string name;
  // The node's length bounds the name even when it has no NUL, and an odd last byte is left out.
  for (size_t offset = SIZE_OF_FILEPATH_DEVICE_PATH; offset + 2 <= node.length; offset += 2) {
    char16_t c;
    std::memcpy(&c, node.start + offset, sizeof(c));
    if (c == u'\0') break;
    name.push_back(c);
  }
  return name;
}

// The length counts the 4-byte header as well as the data, and is written low byte first.
void AppendNode(std::vector<uint8_t>& path, uint8_t type, uint8_t sub_type,
                const void* data, size_t size) {
  uint16_t length = static_cast<uint16_t>(sizeof(EFI_DEVICE_PATH_PROTOCOL) + size);
  path.push_back(type);
  path.push_back(sub_type);
  path.push_back(static_cast<uint8_t>(length & 0xFF));
  path.push_back(static_cast<uint8_t>(length >> 8));
  const auto* bytes = static_cast<const uint8_t*>(data);
  path.insert(path.end(), bytes, bytes + size);
}

// A file path device path naming name.efi.
std::vector<uint8_t> FilePathOf(const std::string& name) {
  std::u16string path_name(name.begin(), name.end());
  path_name += u".efi";
  std::vector<uint8_t> path;
  AppendNode(path, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, path_name.c_str(),
             (path_name.size() + 1) * sizeof(char16_t));
  AppendNode(path, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0);
  return path;
}

// Characters outside ASCII become '?'. DefaultImageName has already refused those, so the
// replacement shows up just in error text.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The image a path name names by default: its last component, without an
// ".efi" ending. Empty when that is no usable image name.
std::string DefaultImageName(const std::u16string& path_name) {
  size_t slash = path_name.find_last_of(u"\\/");
  std::u16string file = slash == std::u16string::npos ? path_name : path_name.substr(slash + 1);
  if (file.size() > 4) {
    std::u16string ending = file.substr(file.size() - 4);
    for (char16_t& c : ending) c = (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
    if (ending == u".efi") file.resize(file.size() - 4);
  }
  // Tested after the ending is removed, because "...efi" becomes ".." only then. A path that ends
  // in a slash has an empty last component and is refused here too.
  if (file.empty() || file == u"." || file == u"..") return {};
  for (char16_t c : file) {
    // Accepts printable ASCII without the space, 0x21 to 0x7E.
    if (c < 0x21 || c >= 0x7F) return {};
  }
  return Narrow(file);
}

// The loaded segments of the object opened as library.
std::vector<std::pair<uint64_t, uint64_t>> SegmentsOf(void* library) {
  struct link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  struct Search {
    const struct link_map* map;
    std::vector<std::pair<uint64_t, uint64_t>> segments;
  } search{map, {}};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_addr != s->map->l_addr || info->dlpi_name == nullptr ||
            std::strcmp(info->dlpi_name, s->map->l_name) != 0) {
          return 0;
        }
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& phdr = info->dlpi_phdr[i];
          if (phdr.p_type != PT_LOAD) continue;
          uint64_t start = info->dlpi_addr + phdr.p_vaddr;
          // The memory size, not the file size, so zero-initialized data counts as part of the
          // image. A load address of 0x10000 with p_vaddr 0x1000 and p_memsz 0x500 gives [0x11000,
          // 0x11500).
          s->segments.emplace_back(start, start + phdr.p_memsz);
        }
        // A nonzero return ends dl_iterate_phdr, so no further object is looked at.
        return 1;
      },
      &search);
  return search.segments;
}

std::string StatusText(EFI_STATUS status) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace

const char* ImageStateName(ImageState state) {
  switch (state) {
    case ImageState::kLoaded: return "loaded";
    case ImageState::kRunning: return "running";
    case ImageState::kStarted: return "started";
    case ImageState::kUnloaded: return "unloaded";
    case ImageState::kEndedBoot: return "ended the boot";
  }
  return "unknown";
}

// Both functions must be callable: Load and Unload call them without checking again.
Images::Images(CoreContext& core, std::filesystem::path image_dir,
               std::filesystem::path scratch_dir, ProtocolFunction install,
               ProtocolFunction uninstall)
    : core_(core),
      image_dir_(std::move(image_dir)),
      scratch_dir_(std::move(scratch_dir)),
      install_(std::move(install)),
      uninstall_(std::move(uninstall)) {
  if (!install_ || !uninstall_) {
    throw std::invalid_argument("Images: the protocol install and uninstall functions are required");
  }
}

// EndBoot reaches the machine through core_, so the core must still be usable here. It does
// nothing when the boot was ended before.
Images::~Images() { EndBoot(); }

void Images::SetSystemTable(EFI_SYSTEM_TABLE* system_table) {
  system_table_ = system_table;
  // Load copies the table pointer into each loaded image protocol, so images loaded before this
  // call need theirs brought up to date.
  for (auto& image : images_) {
    if (image->loaded_image != nullptr) image->loaded_image->SystemTable = system_table;
  }
}

// The key is the full text of a path's last file node, matched exactly and with letter case. A
// mapping wins over the default name, and a second one for the same path replaces the first.
void Images::MapFileName(std::u16string path_name, std::string image_name) {
  file_names_[std::move(path_name)] = std::move(image_name);
}

void Images::Fault(FaultKind kind, std::string_view service, std::string detail) {
  core_.RecordFault(kind, service, std::move(detail));
}

// Returns true when the service must refuse, having recorded the fault itself. Two events count as
// the end: the core reporting ExitBootServices, and this object's own EndBoot.
bool Images::RefusedAfterExitBootServices(std::string_view service) {
  if (!core_.BootServicesEnded() && !ended_) return false;
  Fault(FaultKind::kService, service,
        ended_ ? "called after the boot ended" : "called after ExitBootServices");
  return true;
}

// Returns null when the allocation fails; Load checks its three copies together.
void* Images::CopyToMemory(const void* data, size_t size, ImageId owner, std::string tag) {
  void* memory = core_.machine().memory().Allocate(size, 8, ~uint64_t{0}, owner, std::move(tag));
  if (memory != nullptr && size != 0) std::memcpy(memory, data, size);
  return memory;
}

// Loads by name without a device path from the caller: a path with just the file node serves as
// both the file path and the full path, and the parent is null.
EFI_STATUS Images::LoadDriver(std::string_view name, EFI_HANDLE* image_handle) {
  if (image_handle == nullptr) return EFI_INVALID_PARAMETER;
  if (RefusedAfterExitBootServices("LoadImage")) return EFI_UNSUPPORTED;
  std::vector<uint8_t> path = FilePathOf(std::string(name));
  return Load(std::string(name), nullptr, path, path, image_handle);
}

EFI_STATUS Images::Load(const std::string& name, EFI_HANDLE parent,
                        const std::vector<uint8_t>& file_path,
                        const std::vector<uint8_t>& full_path, EFI_HANDLE* image_handle) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path source = image_dir_ / (name + ".so");
  // A file that is not there gives EFI_NOT_FOUND and sets last_load_error_, but records no fault,
  // unlike a copy or dlopen that fails.
  if (!fs::is_regular_file(source, error)) {
    last_load_error_ = "no image " + source.string();
    return EFI_NOT_FOUND;
  }

  // A copy of its own, so that neither an earlier load of the same image
  // nor an earlier boot shares its globals.
  auto image = std::make_unique<Image>();
  // Ids start at 1 and match the position in images_ plus one, which Find(ImageId) relies on. A
  // load that fails adds nothing to images_, so the next load takes the same id.
  image->info.id = static_cast<ImageId>(images_.size() + 1);
  image->info.name = name;
  char prefix[16];
  // The id makes the copy's name distinct within the boot: image 7 named "Foo" becomes
  // "007-Foo.so". A file of that name already in the directory is overwritten.
  std::snprintf(prefix, sizeof prefix, "%03u-", image->info.id);
  fs::create_directories(scratch_dir_, error);
  image->copy = scratch_dir_ / (prefix + name + ".so");
  if (!fs::copy_file(source, image->copy, fs::copy_options::overwrite_existing, error)) {
    last_load_error_ = "cannot copy " + source.string() + " to " + image->copy.string() + ": " +
                       error.message();
    Fault(FaultKind::kService, "LoadImage", last_load_error_);
    return EFI_LOAD_ERROR;
  }

  // Undoes a load that cannot be completed.
  auto discard = [&] {
    for (void* memory : {static_cast<void*>(image->loaded_image),
                         static_cast<void*>(image->file_path),
                         static_cast<void*>(image->full_path)}) {
      if (memory != nullptr) core_.machine().memory().Free(memory, "Images");
    }
    if (image->library != nullptr) dlclose(image->library);
    fs::remove(image->copy, error);
  };
  auto fail = [&](std::string why) {
    last_load_error_ = name + ": " + why;
    Fault(FaultKind::kService, "LoadImage", last_load_error_);
    discard();
    return EFI_LOAD_ERROR;
  };
  // Clears an older error, so that the message read after dlopen belongs to this call.
  dlerror();
  // RTLD_NOW makes an unresolved symbol fail the load here instead of in the middle of the driver.
  // RTLD_LOCAL keeps one image's symbols from resolving another's, which matters as each has a
  // _ModuleEntryPoint.
  image->library = dlopen(image->copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image->library == nullptr) {
    const char* why = dlerror();
    return fail(why != nullptr ? why : "dlopen failed");
  }
  image->entry =
      reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(image->library, "_ModuleEntryPoint"));
  if (image->entry == nullptr) return fail("no _ModuleEntryPoint");
  image->segments = SegmentsOf(image->library);
  if (image->segments.empty()) return fail("no loaded segments found");
  // The span from the lowest start to the highest end: segments [0x1000, 0x1800) and [0x3000,
  // 0x3400) give base 0x1000 and size 0x2400. The gap between them counts in the size, but ImageAt
  // does not attribute it to the image.
  uint64_t base = ~uint64_t{0}, end = 0;
  for (auto [start, stop] : image->segments) {
    base = std::min(base, start);
    end = std::max(end, stop);
  }
  image->info.base = base;
  image->info.size = end - base;

  image->parent = parent;
  image->file_path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      CopyToMemory(file_path.data(), file_path.size(), kCoreImage, "image file path"));
  image->full_path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      CopyToMemory(full_path.data(), full_path.size(), kCoreImage, "image device path"));
  EFI_LOADED_IMAGE_PROTOCOL loaded = {};
  loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded.ParentHandle = parent;
  loaded.SystemTable = system_table_;
  loaded.FilePath = image->file_path;
  loaded.ImageBase = reinterpret_cast<VOID*>(base);
  loaded.ImageSize = image->info.size;
  loaded.ImageCodeType = EfiBootServicesCode;
  loaded.ImageDataType = EfiBootServicesData;
  image->loaded_image = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
      CopyToMemory(&loaded, sizeof loaded, kCoreImage, "loaded image"));
  if (image->file_path == nullptr || image->full_path == nullptr ||
      image->loaded_image == nullptr) {
    discard();
    last_load_error_ = name + ": out of memory for its loaded image protocol";
    return EFI_OUT_OF_RESOURCES;
  }

  EFI_HANDLE handle = nullptr;
  // The handle starts out null, and the second install gets whatever the first left in it, so both
  // protocols go on one handle. If the second fails, the first is withdrawn before discard frees
  // the structure it refers to.
  EFI_STATUS status = install_(&handle, gEfiLoadedImageProtocolGuid, image->loaded_image);
  if (!EFI_ERROR(status)) {
    status = install_(&handle, gEfiLoadedImageDevicePathProtocolGuid, image->full_path);
    if (EFI_ERROR(status)) uninstall_(&handle, gEfiLoadedImageProtocolGuid, image->loaded_image);
  }
  if (EFI_ERROR(status)) {
    discard();
    last_load_error_ = name + ": installing its loaded image protocol failed with " +
                       StatusText(status);
    return status;
  }
  image->protocols_installed = true;
  image->info.handle = handle;
  *image_handle = handle;
  images_.push_back(std::move(image));
  return EFI_SUCCESS;
}

// Gives null for a null or unknown handle without a fault. An unloaded match does not end the
// search, because a newer image may have the same handle value; the stale handle is reported just
// when no live image has it.
Images::Image* Images::LiveImage(EFI_HANDLE handle, std::string_view service) {
  if (handle == nullptr) return nullptr;
  bool stale = false;
  for (auto& image : images_) {
    if (image->info.handle != handle) continue;
    if (image->info.state != ImageState::kUnloaded) return image.get();
    stale = true;
  }
  if (stale) Fault(FaultKind::kService, service, "the handle of an image already unloaded");
  return nullptr;
}

EFI_STATUS Images::LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                             EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                             UINTN SourceSize, EFI_HANDLE* ImageHandle) {
  (void)BootPolicy;  // only removable media and load-file devices tell the two apart
  if (RefusedAfterExitBootServices("LoadImage")) return EFI_UNSUPPORTED;
  if (ImageHandle == nullptr || ParentImageHandle == nullptr) return EFI_INVALID_PARAMETER;
  // The parent must be an image in images_ that is not unloaded.
  if (LiveImage(ParentImageHandle, "LoadImage") == nullptr) return EFI_INVALID_PARAMETER;
  if (SourceBuffer != nullptr) {
    Fault(FaultKind::kUnsupported, "LoadImage",
          "loading an image from a " + std::to_string(SourceSize) +
              "-byte buffer: the model has no PE loader");
    return EFI_UNSUPPORTED;
  }
  if (DevicePath == nullptr) return EFI_NOT_FOUND;

  std::vector<Node> nodes;
  size_t total = 0;
  if (!ReadDevicePath(DevicePath, nodes, total)) {
    Fault(FaultKind::kService, "LoadImage", "a device path without a well-formed end");
    return EFI_INVALID_PARAMETER;
  }
  // The last file node names the image, while the loaded image's FilePath starts at the first one.
  // With a device node, then "\EFI", then "Foo.efi", the image is Foo, FilePath begins at "\EFI"
  // and the full path at the device node. A first match implies a last one, so one check serves
  // both.
  auto first_file = std::find_if(nodes.begin(), nodes.end(), IsFilePathNode);
  auto last_file = std::find_if(nodes.rbegin(), nodes.rend(), IsFilePathNode);
  if (first_file == nodes.end()) {
    last_load_error_ = "the device path names no file";
    return EFI_NOT_FOUND;
  }
  std::u16string path_name = PathNameOf(*last_file);
  auto mapped = file_names_.find(path_name);
  std::string name = mapped != file_names_.end() ? mapped->second : DefaultImageName(path_name);
  if (name.empty()) {
    last_load_error_ = "no image is named " + Narrow(path_name);
    return EFI_NOT_FOUND;
  }

  const auto* bytes = reinterpret_cast<const uint8_t*>(DevicePath);
  std::vector<uint8_t> full_path(bytes, bytes + total);
  std::vector<uint8_t> file_path(first_file->start, bytes + total);
  return Load(name, ParentImageHandle, file_path, full_path, ImageHandle);
}

// An image starts once: any state but loaded is refused, which also stops an image from starting
// itself again. The Image pointer stays valid when the entry point loads more images, since
// images_ holds pointers to separately allocated records.
EFI_STATUS Images::StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData) {
  if (RefusedAfterExitBootServices("StartImage")) return EFI_UNSUPPORTED;
  Image* image = LiveImage(ImageHandle, "StartImage");
  if (image == nullptr || image->info.state != ImageState::kLoaded) return EFI_INVALID_PARAMETER;
  if (system_table_ == nullptr) {
    throw std::logic_error("Images: StartImage before SetSystemTable");
  }

  Machine& machine = core_.machine();
  image->info.state = ImageState::kRunning;
  // The time is the machine clock's advance over the entry point, including images started from
  // inside it: from 1000 to 1450 gives 450.
  uint64_t start_ns = machine.clock().Now();
  EFI_STATUS status;
  try {
    RunningScope scope(running_, image->info.id);
    status = image->entry(ImageHandle, system_table_);
  } catch (const ImageExit& exit) {
    // Exit admits just the innermost running image, so the exception caught here belongs to this
    // image.
    status = exit.status;
  } catch (...) {
    // host::BootEnded, or a host error: the boot is over, the exception
    // goes on as it came.
    image->info.entry_ns = machine.clock().Now() - start_ns;
    image->info.state = ImageState::kEndedBoot;
    throw;
  }
  image->info.entry_ns = machine.clock().Now() - start_ns;
  image->info.entry_status = status;

  // A caller that asks for the exit data takes over the buffer, or gets null when there is none.
  // When the caller does not ask, the buffer is freed here, as nobody else would hold it.
  if (ExitData != nullptr) {
    *ExitData = static_cast<CHAR16*>(image->exit_data);
    if (ExitDataSize != nullptr) *ExitDataSize = image->exit_data_size;
  } else if (image->exit_data != nullptr) {
    system_table_->BootServices->FreePool(image->exit_data);
  }
  image->exit_data = nullptr;
  image->exit_data_size = 0;

  // An image whose entry point fails is unloaded at once, so its handle no longer counts as live
  // when the caller gets the status.
  if (EFI_ERROR(status)) {
    Unload(*image);
  } else {
    image->info.state = ImageState::kStarted;
  }
  return status;
}

// For an image that was loaded but not started this works as an unload and returns. For the
// running image it does not return: the throw below unwinds to StartImage, which yields
// ExitStatus.
EFI_STATUS Images::Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                        CHAR16* ExitData) {
  if (RefusedAfterExitBootServices("Exit")) return EFI_UNSUPPORTED;
  Image* image = LiveImage(ImageHandle, "Exit");
  if (image == nullptr) return EFI_INVALID_PARAMETER;
  if (image->info.state == ImageState::kLoaded) {
    Unload(*image);
    return EFI_SUCCESS;
  }
  // The state matters as well as the stack: an unload function also runs with its image on top,
  // but in the started state, and has no StartImage of its own to catch the exception.
  if (running_.empty() || running_.back() != image->info.id ||
      image->info.state != ImageState::kRunning) {
    return EFI_INVALID_PARAMETER;
  }
  // The exit data, pool the image allocated, goes to whoever started the
  // image, who frees it.
  if (ExitData != nullptr && ExitDataSize != 0) {
    // Data outside allocated memory is recorded as a fault and dropped, since StartImage may later
    // free the pointer. The exit itself goes on.
    if (core_.machine().memory().Covers(reinterpret_cast<uint64_t>(ExitData), ExitDataSize)) {
      image->exit_data = ExitData;
      image->exit_data_size = ExitDataSize;
    } else {
      Fault(FaultKind::kService, "Exit",
            "ExitData is not " + std::to_string(ExitDataSize) + " bytes of allocated memory");
    }
  }
  throw ImageExit{image->info.id, ExitStatus};
}

EFI_STATUS Images::UnloadImage(EFI_HANDLE ImageHandle) {
  if (RefusedAfterExitBootServices("UnloadImage")) return EFI_UNSUPPORTED;
  Image* image = LiveImage(ImageHandle, "UnloadImage");
  if (image == nullptr) return EFI_INVALID_PARAMETER;
  switch (image->info.state) {
    case ImageState::kLoaded:
      Unload(*image);
      return EFI_SUCCESS;
    case ImageState::kStarted:
      break;
    case ImageState::kRunning:
      Fault(FaultKind::kService, "UnloadImage", image->info.name + " is still in its entry point");
      return EFI_UNSUPPORTED;
    // LiveImage has filtered out unloaded images, so what is left is an image that ended the boot.
    default:
      return EFI_INVALID_PARAMETER;
  }
  // A started driver goes only if it has an unload function and that
  // function agrees.
  EFI_IMAGE_UNLOAD unload = image->loaded_image->Unload;
  if (unload == nullptr) return EFI_UNSUPPORTED;
  // ImageAt, not ImageOfCode, because the latter falls back to the running image and would hide a
  // pointer outside every image.
  if (ImageAt(reinterpret_cast<const void*>(unload)) == kCoreImage) {
    Fault(FaultKind::kService, "UnloadImage",
          image->info.name + "'s Unload points outside every loaded image");
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS status;
  {
    RunningScope scope(running_, image->info.id);
    status = unload(ImageHandle);
  }
  // A refusal by the driver leaves the image started, with its protocols in place, so a later
  // UnloadImage can try again.
  if (EFI_ERROR(status)) return status;
  Unload(*image);
  return EFI_SUCCESS;
}

void Images::Unload(Image& image) {
  // The callback is optional and comes first, while the handle still has its protocols.
  if (on_unload_) on_unload_(image.info.id, image.info.handle);
  if (image.protocols_installed) {
    // A local copy goes to uninstall_, so the record keeps its handle value and LiveImage can
    // recognize a stale one. Both uninstalls are tried even when the first fails, and a failure is
    // recorded without stopping the unload.
    EFI_HANDLE handle = image.info.handle;
    EFI_STATUS status = uninstall_(&handle, gEfiLoadedImageDevicePathProtocolGuid, image.full_path);
    EFI_STATUS loaded = uninstall_(&handle, gEfiLoadedImageProtocolGuid, image.loaded_image);
    if (EFI_ERROR(status) || EFI_ERROR(loaded)) {
      Fault(FaultKind::kService, "UnloadImage",
            "the loaded image protocols of " + image.info.name + " could not be uninstalled");
    }
    image.protocols_installed = false;
  }
  image.info.state = ImageState::kUnloaded;
}

std::vector<ImageInfo> Images::List() const {
  std::vector<ImageInfo> list;
  for (const auto& image : images_) list.push_back(image->info);
  return list;
}

// Gives null for the core and for ids not handed out. Unloaded images are still found, as their
// records stay in images_.
const ImageInfo* Images::Find(ImageId id) const {
  if (id == kCoreImage || id > images_.size()) return nullptr;
  return &images_[id - 1]->info;
}

const ImageInfo* Images::Find(EFI_HANDLE handle) const {
  // The newest first: a handle value the core reuses names the newer image.
  for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
    if ((*it)->info.handle == handle && handle != nullptr) return &(*it)->info;
  }
  return nullptr;
}

ImageId Images::RunningImage() const { return running_.empty() ? kCoreImage : running_.back(); }

// Segment ends are exclusive, and kCoreImage stands for an address in no image. Unloaded images
// still match until EndBoot, because their code stays mapped.
ImageId Images::ImageAt(const void* address) const {
  auto value = reinterpret_cast<uint64_t>(address);
  for (const auto& image : images_) {
    for (auto [start, end] : image->segments) {
      if (value >= start && value < end) return image->info.id;
    }
  }
  return kCoreImage;
}

// Code outside every image, such as a shared library a driver calls, counts as the work of the
// running image, or of the core when none runs.
ImageId Images::ImageOfCode(const void* code_address) const {
  ImageId image = ImageAt(code_address);
  return image != kCoreImage ? image : RunningImage();
}

std::string Images::ImageName(ImageId id) const {
  if (id == kCoreImage) return "core";
  const ImageInfo* info = Find(id);
  // An id without a record still gets a readable name, such as "image7".
  return info != nullptr ? info->name : "image" + std::to_string(id);
}

// Closes the libraries, deletes the scratch copies and frees the machine memory without running
// unload functions or uninstalling protocols. The records stay, so List, Find and ImageName still
// answer afterwards, while ImageAt matches nothing once the segments are cleared.
void Images::EndBoot() {
  if (ended_) return;
  // Set first, so that a repeated call returns at once and the image services refuse from here on.
  ended_ = true;
  running_.clear();
  Machine& machine = core_.machine();
  std::error_code error;
  for (auto& image : images_) {
    if (image->library != nullptr) dlclose(image->library);
    image->library = nullptr;
    image->entry = nullptr;
    image->segments.clear();
    std::filesystem::remove(image->copy, error);
    for (void* memory : {static_cast<void*>(image->loaded_image),
                         static_cast<void*>(image->file_path),
                         static_cast<void*>(image->full_path)}) {
      if (memory != nullptr) machine.memory().Free(memory, "Images");
    }
    image->exit_data = nullptr;
    image->loaded_image = nullptr;
    image->file_path = nullptr;
    image->full_path = nullptr;
  }
  // The directory goes too when nothing else was put there.
  std::filesystem::remove(scratch_dir_, error);
}

}  // namespace host::dxe
