/*
 * Runs fixture driver images through Images and checks what they did. Control goes in a circle: a
 * test calls Images, which runs an image's entry; the image calls back through the system table
 * into the static services of FakeFirmware, and the image services among them forward to the same
 * Images. Results come back through the calls and variables FakeFirmware records, the action_
 * block shared with the images, and the text sent to the UART. The core context and the firmware
 * hold plain pointers to the current Images, so each new boot has to attach both again. Faults
 * still recorded at the end fail the test, so a test that provokes one takes it out itself.
 */
#include <Uefi.h>

#include <Guid/DxeServices.h>
#include <Guid/HobList.h>
#include <Pi/PiDxeCis.h>
#include <Pi/PiHob.h>
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/DxeCore/Images/Images.h"
#include "Host/DxeCore/Testing/TestCoreContext.h"
#include "Tests/Images/ImageTest.h"

namespace host::dxe {
namespace {

namespace fs = std::filesystem;

// EFI_GUID is a C struct without a comparison of its own; its 16 bytes have no padding, so memcmp
// compares exactly the fields. Code in this namespace finds the operator, but a std algorithm
// would not, which is why the lookups below loop by hand.
bool operator==(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The core as the images see it: who runs, and whose code an address is,
// come from the Images under test.
class ImagesCoreContext : public testing::TestCoreContext {
 public:
  // Until the first Attach there is no Images to ask, and whatever runs counts as the core.
  ImageId RunningImage() const override {
    return images_ != nullptr ? images_->RunningImage() : kCoreImage;
  }
  // Images already falls back to the running image for an address outside its mappings, so the
  // unattached branch gives the matching answer.
  ImageId ImageOfCode(const void* address) const override {
    return images_ != nullptr ? images_->ImageOfCode(address) : RunningImage();
  }
  // Not owning. The pointer has to be renewed whenever the fixture replaces its Images.
  void Attach(Images* images) { images_ = images; }

 private:
  Images* images_ = nullptr;
};

// The few boot and runtime services the fixture images use, a handle
// database for the loaded image protocols, and the configuration tables
// the base libraries look for. Services that carry no This act on the
// current instance.
class FakeFirmware {
 public:
  // One recorded service call. The defaulted comparison lets a test compare a whole vector of
  // calls at once, which checks their order and the running image together.
  struct Call {
    std::string service;
    ImageId running;
    bool operator==(const Call&) const = default;
  };

  // The tables hold the addresses of members of this object, so it must stay where it was built.
  // Services not assigned here remain null from the zero initialisation: a fixture image that
  // starts to use another service needs it added here first, or it calls through a null pointer.
  explicit FakeFirmware(ImagesCoreContext& core) : core_(core) {
    current_ = this;
    boot_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    boot_.AllocatePool = AllocatePool;
    boot_.FreePool = FreePool;
    boot_.InstallProtocolInterface = InstallProtocolInterface;
    boot_.UninstallProtocolInterface = UninstallProtocolInterface;
    boot_.HandleProtocol = HandleProtocol;
    boot_.LocateProtocol = LocateProtocol;
    boot_.LoadImage = LoadImage;
    boot_.StartImage = StartImage;
    boot_.Exit = Exit;
    boot_.UnloadImage = UnloadImage;
    runtime_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
    runtime_.SetVariable = SetVariable;
    dxe_.Hdr.Signature = DXE_SERVICES_SIGNATURE;

    // A HOB list of the hand-off table alone.
    hobs_.Handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(hobs_.Handoff), 0};
    hobs_.Handoff.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    // The address just past the hand-off entry, where the end marker lies.
    hobs_.Handoff.EfiEndOfHobList = reinterpret_cast<UINT64>(&hobs_.End);
    hobs_.End = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(hobs_.End), 0};

    system_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
    system_.Hdr.Revision = EFI_2_70_SYSTEM_TABLE_REVISION;
    system_.BootServices = &boot_;
    system_.RuntimeServices = &runtime_;
    AddConfigurationTable(gEfiDxeServicesTableGuid, &dxe_);
    AddConfigurationTable(gEfiHobListGuid, &hobs_);
  }
  ~FakeFirmware() { current_ = nullptr; }

  EFI_SYSTEM_TABLE* system_table() { return &system_; }
  void Attach(Images* images) { images_ = images; }

  // push_back can move the vector's storage, so the pointer in the system table is refreshed
  // together with the count. An image that kept the old pointer would read freed memory, so add
  // tables before the images that use them start. The constructor adds two and ImagesTest a third,
  // which makes the count 3.
  void AddConfigurationTable(const EFI_GUID& guid, void* table) {
    tables_.push_back({guid, table});
    system_.NumberOfTableEntries = tables_.size();
    system_.ConfigurationTable = tables_.data();
  }

  // The handle database, as the image part uses it.
  EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
    // A null handle asks for a new one. Its value is the address of a new deque element;
    // emplace_back does not move earlier elements and nothing here removes any, so handles stay
    // distinct and a stale one is not handed out again.
    if (*handle == nullptr) {
      *handle = &handle_storage_.emplace_back();
      handles_[*handle];
    } else if (handles_.count(*handle) == 0) {
      // A handle whose last protocol was uninstalled has left the map, so installing on it again
      // is refused instead of reviving it.
      return EFI_INVALID_PARAMETER;
    }
    auto& protocols = handles_[*handle];
    for (auto& [g, i] : protocols) {
      // One interface per GUID on a handle. ProtocolOn relies on this when it returns the first
      // match.
      if (g == guid) return EFI_INVALID_PARAMETER;
    }
    protocols.push_back({guid, interface});
    return EFI_SUCCESS;
  }
  // Takes away an interface only when both GUID and pointer match what was installed. The handle
  // comes by pointer just to share the shape of Install; it is not changed.
  EFI_STATUS Uninstall(EFI_HANDLE* handle, const EFI_GUID& guid, void* interface) {
    auto it = handles_.find(*handle);
    if (it == handles_.end()) return EFI_INVALID_PARAMETER;
    auto& protocols = it->second;
    for (auto p = protocols.begin(); p != protocols.end(); ++p) {
      if (p->first == guid && p->second == interface) {
        protocols.erase(p);
        // A handle exists as long as it carries a protocol. With two installed, the first
        // uninstall leaves the handle and the second removes it, which is what HandleExists
        // reports. The erase also destroys the list that protocols refers to, so nothing may use
        // it afterwards.
        if (protocols.empty()) handles_.erase(it);
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }
  // Returns null both for an unknown handle and for a protocol the handle lacks, so HandleProtocol
  // answers EFI_UNSUPPORTED in either case.
  void* ProtocolOn(EFI_HANDLE handle, const EFI_GUID& guid) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return nullptr;
    for (auto& [g, interface] : it->second) {
      if (g == guid) return interface;
    }
    return nullptr;
  }
  bool HandleExists(EFI_HANDLE handle) const { return handles_.count(handle) != 0; }

  // A counter variable an image published, with the image that ran then.
  std::optional<IMAGE_TEST_COUNTER> Counter(const std::u16string& name) const {
    // A variable of another size counts as absent, so the copy below reads exactly one whole
    // counter. A later write under the same name replaces the earlier one, so a test that needs
    // both values has to keep the first.
    auto it = variables_.find(name);
    if (it == variables_.end() || it->second.size() != sizeof(IMAGE_TEST_COUNTER)) {
      return std::nullopt;
    }
    IMAGE_TEST_COUNTER counter;
    std::memcpy(&counter, it->second.data(), sizeof counter);
    return counter;
  }

  // Each image service and variable write, with the image running at the time.
  std::vector<Call> calls;

 private:
  static FakeFirmware& Current() { return *current_; }
  // Tells which image called a service from where the call will return to, which lies in the code
  // of the caller.
  ImageId Caller(const void* return_address) { return core_.ImageOfCode(return_address); }
  // Asks for the running image at the moment of the call. The image services record before they
  // forward, so a StartImage is noted under the image that asked for it and not under the one it
  // starts.
  void Record(std::string service) { calls.push_back({std::move(service), core_.RunningImage()}); }

  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID** Buffer) {
    // The return address has to be read in the service itself, where it points into the calling
    // image; read inside Caller it would point back into this function. The "pool" tag is what the
    // exit data test looks for among the live allocations.
    FakeFirmware& self = Current();
    *Buffer = self.core_.machine().memory().Allocate(
        Size, 8, ~uint64_t{0}, self.Caller(__builtin_return_address(0)), "pool");
    return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  static EFI_STATUS EFIAPI FreePool(VOID* Buffer) {
    return Current().core_.machine().memory().Free(Buffer, "FreePool") ? EFI_SUCCESS
                                                                       : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, EFI_GUID* Protocol,
                                                    EFI_INTERFACE_TYPE, VOID* Interface) {
    return Current().Install(Handle, *Protocol, Interface);
  }
  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                                      VOID* Interface) {
    // Uninstall wants a pointer to a handle, and since it does not write through it, the address
    // of the by-value parameter will do.
    return Current().Uninstall(&Handle, *Protocol, Interface);
  }
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID* Protocol,
                                          VOID** Interface) {
    *Interface = Current().ProtocolOn(Handle, *Protocol);
    return *Interface != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI LocateProtocol(EFI_GUID*, VOID*, VOID** Interface) {
    *Interface = nullptr;
    // No protocol can be located here, whatever its GUID; an image that looks for one gets a null
    // interface and has to cope.
    return EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE Parent,
                                     EFI_DEVICE_PATH_PROTOCOL* Path, VOID* Source, UINTN Size,
                                     EFI_HANDLE* Handle) {
    Current().Record("LoadImage");
    return Current().images_->LoadImage(BootPolicy, Parent, Path, Source, Size, Handle);
  }
  static EFI_STATUS EFIAPI StartImage(EFI_HANDLE Handle, UINTN* Size, CHAR16** Data) {
    Current().Record("StartImage");
    return Current().images_->StartImage(Handle, Size, Data);
  }
  static EFI_STATUS EFIAPI Exit(EFI_HANDLE Handle, EFI_STATUS Status, UINTN Size, CHAR16* Data) {
    // Recorded before forwarding, because the Exit of a running image ends its StartImage and does
    // not come back here. The return below serves the calls that Images answers directly, such as
    // those for an image that is not running.
    Current().Record("Exit");
    return Current().images_->Exit(Handle, Status, Size, Data);
  }
  static EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE Handle) {
    Current().Record("UnloadImage");
    return Current().images_->UnloadImage(Handle);
  }
  static EFI_STATUS EFIAPI SetVariable(CONST CHAR16* Name, EFI_GUID* Guid, UINT32, UINTN Size,
                                       VOID* Data) {
    FakeFirmware& self = Current();
    // Variables are stored by name alone, so only the GUID of the fixtures is accepted; another
    // vendor's variable of the same name would otherwise overwrite a counter.
    if (!(*Guid == gImageTestGuid)) return EFI_INVALID_PARAMETER;
    std::u16string name(Name);
    // Narrows each UTF-16 unit to a char, which keeps the text only for ASCII names such as
    // CounterA.
    self.Record("SetVariable " + std::string(name.begin(), name.end()));
    auto* bytes = static_cast<const uint8_t*>(Data);
    // Replaces the old value whole. A write of size 0 leaves an empty entry and does not delete
    // the variable; Counter then reports it as absent.
    self.variables_[name].assign(bytes, bytes + Size);
    return EFI_SUCCESS;
  }

  // There can be one instance at a time: a second one would take over the service calls of the
  // first, and destroying either would clear the pointer for both.
  static inline FakeFirmware* current_ = nullptr;
  ImagesCoreContext& core_;
  Images* images_ = nullptr;
  EFI_BOOT_SERVICES boot_ = {};
  EFI_RUNTIME_SERVICES runtime_ = {};
  DXE_SERVICES dxe_ = {};
  // Code that walks a HOB list steps by the length in each header. The first header holds
  // sizeof(Handoff), so End has to follow directly for the step to land on it; a member put
  // between the two would be read as a HOB.
  struct {
    EFI_HOB_HANDOFF_INFO_TABLE Handoff;
    EFI_HOB_GENERIC_HEADER End;
  } hobs_ = {};
  EFI_SYSTEM_TABLE system_ = {};
  std::vector<EFI_CONFIGURATION_TABLE> tables_;
  std::deque<int> handle_storage_;
  std::map<EFI_HANDLE, std::vector<std::pair<EFI_GUID, void*>>> handles_;
  std::map<std::u16string, std::vector<uint8_t>> variables_;
};

// A file path device path, as firmware builds one.
std::vector<uint8_t> FilePath(const std::u16string& path_name) {
  std::vector<uint8_t> path;
  // Appends one node: a four-byte header of type, subtype and a 16-bit length with the low byte
  // first, then the data.
  auto node = [&](uint8_t type, uint8_t sub_type, const void* data, size_t size) {
    // The length includes the header. For "CounterATestDxe.efi" the data is 20 characters with the
    // terminator, or 40 bytes, so the length is 44 and is stored as 0x2C, 0x00.
    size_t length = 4 + size;
    path.insert(path.end(), {type, sub_type, static_cast<uint8_t>(length),
                             static_cast<uint8_t>(length >> 8)});
    path.insert(path.end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  };
  node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, path_name.c_str(),
       (path_name.size() + 1) * sizeof(char16_t));
  // The end node is a bare header of length 4; its null data pointer is fine because an empty
  // range is inserted.
  node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0);
  return path;
}

// Gives each test a machine with a UART, one firmware and a first boot that is ready to load
// images.
class ImagesTest : public ::testing::Test {
 protected:
  ImagesTest()
      : uart_(AddDebugUart(core_.machine())), firmware_(core_) {
    // The table entry keeps the address of action_, so a test may refill or reset the block in
    // place between images without adding it again.
    firmware_.AddConfigurationTable(gImageTestActionGuid, &action_);
    NewBoot();
  }

  // The boot ends before the faults are read, so a fault raised while the images are closed fails
  // the test as well.
  void TearDown() override {
    images_->EndBoot();
    for (const Fault& fault : core_.machine().faults().All()) {
      ADD_FAILURE() << "unexpected fault: " << Describe(fault);
    }
  }

  // A fresh Images for a new boot, with a scratch directory of its own.
  Images& NewBoot(fs::path image_dir = FW_IMAGE_DIR) {
    // Ends the old boot while the context and the firmware still point at its Images, since ending
    // it may call back into them. The firmware is not renewed: its variables and recorded calls
    // carry over into the new boot.
    if (images_) images_->EndBoot();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes that run side by side apart, and the counter does the
    // same for the boots of one test, so no two share a directory.
    scratch_ = fs::path(FW_SCRATCH_ROOT) / (std::to_string(getpid()) + "-" + test->name() + "-" +
                                            std::to_string(++boots_));
    images_ = std::make_unique<Images>(
        core_, image_dir, scratch_,
        [this](EFI_HANDLE* h, const EFI_GUID& g, void* i) { return firmware_.Install(h, g, i); },
        [this](EFI_HANDLE* h, const EFI_GUID& g, void* i) { return firmware_.Uninstall(h, g, i); });
    // Has to come before the first load, because the loaded image protocol carries this pointer.
    images_->SetSystemTable(firmware_.system_table());
    // The assignment above destroyed the previous Images, so both plain pointers are renewed
    // before anything can ask through them.
    core_.Attach(images_.get());
    firmware_.Attach(images_.get());
    return *images_;
  }

  EFI_HANDLE Load(const std::string& name) {
    // A failed load is reported but does not stop the test; the caller then gets whatever is in
    // the handle, which starts as null.
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(images_->LoadDriver(name, &handle), EFI_SUCCESS) << images_->last_load_error();
    return handle;
  }

  // Passes no place for exit data, so Images has to dispose of any the image hands over.
  EFI_STATUS Start(EFI_HANDLE handle) { return images_->StartImage(handle, nullptr, nullptr); }

  EFI_LOADED_IMAGE_PROTOCOL* LoadedImageOf(EFI_HANDLE handle) {
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(
        firmware_.ProtocolOn(handle, gEfiLoadedImageProtocolGuid));
  }

  // An unknown handle gives kCoreImage, which differs from the id of any loaded image, as those
  // start at 1.
  ImageId IdOf(EFI_HANDLE handle) {
    const ImageInfo* info = images_->Find(handle);
    return info != nullptr ? info->id : kCoreImage;
  }

  const std::string& Serial() const { return uart_.Transmitted(); }

  // The order of the members matters. The UART belongs to the machine in core_, and the firmware
  // keeps a reference to core_. Destruction runs backwards, so images_ goes first, while the
  // firmware its callbacks use and the machine still exist.
  ImagesCoreContext core_;
  Pl011Uart& uart_;
  FakeFirmware firmware_;
  IMAGE_TEST_ACTION action_ = {};
  fs::path scratch_;
  int boots_ = 0;
  std::unique_ptr<Images> images_;
};

TEST_F(ImagesTest, LoadedImageProtocolDescribesTheMapping) {
  EFI_HANDLE handle = Load("CounterATestDxe");
  ASSERT_NE(handle, nullptr);
  EFI_LOADED_IMAGE_PROTOCOL* loaded = LoadedImageOf(handle);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Revision, EFI_LOADED_IMAGE_PROTOCOL_REVISION);
  EXPECT_EQ(loaded->SystemTable, firmware_.system_table());
  // LoadDriver is given no parent, unlike LoadImage, so the field stays null.
  EXPECT_EQ(loaded->ParentHandle, nullptr);
  EXPECT_EQ(loaded->ImageCodeType, EfiBootServicesCode);
  EXPECT_EQ(loaded->ImageDataType, EfiBootServicesData);
  EXPECT_TRUE(core_.machine().memory().Covers(reinterpret_cast<uint64_t>(loaded), sizeof *loaded))
      << "handed to firmware, so in machine memory";

  // LoadDriver gets no device path either; the path expected here is the image name with ".efi"
  // added.
  std::vector<uint8_t> expected = FilePath(u"CounterATestDxe.efi");
  ASSERT_NE(loaded->FilePath, nullptr);
  EXPECT_EQ(std::memcmp(loaded->FilePath, expected.data(), expected.size()), 0);
  EXPECT_NE(firmware_.ProtocolOn(handle, gEfiLoadedImageDevicePathProtocolGuid), nullptr);

  const ImageInfo* info = images_->Find(handle);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, 1u);
  EXPECT_EQ(info->name, "CounterATestDxe");
  EXPECT_EQ(info->state, ImageState::kLoaded);
  EXPECT_EQ(reinterpret_cast<uint64_t>(loaded->ImageBase), info->base);
  EXPECT_EQ(loaded->ImageSize, info->size);

  // The counter the image publishes lives inside the mapping the protocol
  // gives, and the model knows whose it is.
  ASSERT_EQ(Start(handle), EFI_SUCCESS);
  std::optional<IMAGE_TEST_COUNTER> counter = firmware_.Counter(u"CounterA");
  ASSERT_TRUE(counter);
  uint64_t base = reinterpret_cast<uint64_t>(loaded->ImageBase);
  EXPECT_GE(counter->Address, base);
  EXPECT_LT(counter->Address, base + loaded->ImageSize);
  EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(counter->Address)), info->id);
  EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(&FilePath)), kCoreImage)
      << "code outside every image is the running image's";
}

TEST_F(ImagesTest, MissingAndBrokenImagesAreRefused) {
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(images_->LoadDriver("NoSuchDxe", &handle), EFI_NOT_FOUND);
  EXPECT_NE(images_->last_load_error().find("NoSuchDxe.so"), std::string::npos);
  EXPECT_TRUE(core_.machine().faults().Empty()) << "a file that is not there is no fault";

  // The suffix makes this a sibling of the scratch directory and not a part of it, so ending the
  // first boot in NewBoot does not remove it.
  fs::path broken_dir = scratch_.string() + "-images";
  fs::create_directories(broken_dir);
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before it is loaded.
  std::ofstream(broken_dir / "BrokenDxe.so") << "not an ELF file";
  NewBoot(broken_dir);
  EXPECT_EQ(images_->LoadDriver("BrokenDxe", &handle), EFI_LOAD_ERROR);
  // Take removes the faults it matches and returns their number, which leaves none for TearDown to
  // complain about.
  EXPECT_EQ(core_.machine().faults().Take([](const Fault& f) {
              return f.kind == FaultKind::kService && f.source == "LoadImage" &&
                     f.detail.find("BrokenDxe.so: ") != std::string::npos;  // the loader's text
            }),
            1u);
  EXPECT_TRUE(images_->List().empty());
  // is_empty throws for a path that does not exist, so this also needs the directory itself to be
  // there still.
  EXPECT_TRUE(fs::is_empty(scratch_)) << "the failed copy is removed";
  fs::remove_all(broken_dir);
}

TEST_F(ImagesTest, LoadImageTakesTheImageTheLastFilePathNodeNames) {
  EFI_HANDLE parent = Load("ActionTestDxe");
  // The mapping is keyed by the full path name with its directories. Without it, the last case
  // below would not lead to CounterATestDxe.
  images_->MapFileName(u"\\Platform\\counter.bin", "CounterATestDxe");
  struct Case {
    std::u16string path_name;
    std::string image;
  } const cases[] = {
      {u"\\EFI\\Drivers\\CounterBTestDxe.efi", "CounterBTestDxe"},
      {u"CounterBTestDxe.EFI", "CounterBTestDxe"},
      {u"CounterBTestDxe", "CounterBTestDxe"},
      {u"\\Platform\\counter.bin", "CounterATestDxe"},
  };
  // The cases cover directories with an ending, an ending in capitals, no ending, and a mapped
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path_name.begin(), c.path_name.end()));
    std::vector<uint8_t> path = FilePath(c.path_name);
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(images_->LoadImage(FALSE, parent,
                                 reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()), nullptr,
                                 0, &handle),
              EFI_SUCCESS)
        << images_->last_load_error();
    EXPECT_EQ(images_->Find(handle)->name, c.image);
    EFI_LOADED_IMAGE_PROTOCOL* loaded = LoadedImageOf(handle);
    EXPECT_EQ(loaded->ParentHandle, parent);
    // The protocol repeats the path the caller gave, such as the mapped \Platform\counter.bin, and
    // not one made from the image name.
    EXPECT_EQ(std::memcmp(loaded->FilePath, path.data(), path.size()), 0);
  }
}

TEST_F(ImagesTest, LoadImageRefusals) {
  EFI_HANDLE parent = Load("ActionTestDxe");
  std::vector<uint8_t> missing = FilePath(u"\\EFI\\MissingDxe.efi");
  // A path of nothing but the end node, with length 4, so no node names a file.
  std::vector<uint8_t> no_file = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  std::vector<uint8_t> counter = FilePath(u"CounterATestDxe.efi");
  auto dp = [](std::vector<uint8_t>& path) {
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
  };
  // Its address serves as a handle that is not null but belongs to no image.
  int not_an_image = 0;
  uint8_t buffer[64] = {};
  EFI_HANDLE handle = nullptr;

  EXPECT_EQ(images_->LoadImage(FALSE, parent, dp(missing), nullptr, 0, &handle), EFI_NOT_FOUND);
  EXPECT_EQ(images_->LoadImage(FALSE, parent, dp(no_file), nullptr, 0, &handle), EFI_NOT_FOUND);
  EXPECT_EQ(images_->LoadImage(FALSE, parent, nullptr, nullptr, 0, &handle), EFI_NOT_FOUND);
  EXPECT_EQ(images_->LoadImage(FALSE, nullptr, dp(counter), nullptr, 0, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(images_->LoadImage(FALSE, &not_an_image, dp(counter), nullptr, 0, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(images_->LoadImage(FALSE, parent, dp(counter), nullptr, 0, nullptr),
            EFI_INVALID_PARAMETER);
  // The refusals so far are ordinary answers without a fault. This has to be checked before the
  // next call, which does record one.
  EXPECT_TRUE(core_.machine().faults().Empty());

  // From memory: there is no PE loader in the model.
  EXPECT_EQ(images_->LoadImage(FALSE, parent, nullptr, buffer, sizeof buffer, &handle),
            EFI_UNSUPPORTED);
  EXPECT_EQ(core_.machine().faults().Take(FaultKind::kUnsupported), 1u);
  // Only the parent is listed: a refused load leaves no entry.
  EXPECT_EQ(images_->List().size(), 1u);
}

TEST_F(ImagesTest, TwoImagesOfOneLibraryHaveTheirOwnGlobals) {
  EFI_HANDLE a = Load("CounterATestDxe");
  EFI_HANDLE b = Load("CounterBTestDxe");
  ASSERT_EQ(Start(a), EFI_SUCCESS);
  ASSERT_EQ(Start(b), EFI_SUCCESS);

  std::optional<IMAGE_TEST_COUNTER> counter_a = firmware_.Counter(u"CounterA");
  std::optional<IMAGE_TEST_COUNTER> counter_b = firmware_.Counter(u"CounterB");
  ASSERT_TRUE(counter_a && counter_b);
  // A global shared between the two images would have been counted up twice, giving 2 for the
  // second.
  EXPECT_EQ(counter_a->Value, 1u);
  EXPECT_EQ(counter_b->Value, 1u);
  EXPECT_NE(counter_a->Address, counter_b->Address);
  EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(counter_a->Address)), IdOf(a));
  EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(counter_b->Address)), IdOf(b));

  // A second load of the same file is one more image, with its own copy.
  EFI_HANDLE again = Load("CounterATestDxe");
  // The dynamic loader hands back the existing mapping when the same file is opened twice, and the
  // counter would then reach 2. The separate copy of each load is what keeps it at 1. This start
  // overwrites the CounterA variable; counter_a still holds the earlier values for the comparison
  // of addresses.
  ASSERT_EQ(Start(again), EFI_SUCCESS);
  EXPECT_EQ(firmware_.Counter(u"CounterA")->Value, 1u);
  EXPECT_NE(firmware_.Counter(u"CounterA")->Address, counter_a->Address);

  // Each image's DEBUG line reached the UART through its own serial port
  // library.
  EXPECT_NE(Serial().find("CounterATestDxe: counter 1 at "), std::string::npos) << Serial();
  EXPECT_NE(Serial().find("CounterBTestDxe: counter 1 at "), std::string::npos) << Serial();
  for (const ImageInfo& info : images_->List()) {
    EXPECT_EQ(info.state, ImageState::kStarted);
    EXPECT_EQ(info.entry_status, EFI_SUCCESS);
  }
}

TEST_F(ImagesTest, ANewBootStartsFromFreshCopies) {
  ASSERT_EQ(Start(Load("CounterATestDxe")), EFI_SUCCESS);
  // Kept aside because NewBoot puts the new directory into scratch_.
  fs::path first_scratch = scratch_;
  EXPECT_EQ(std::distance(fs::directory_iterator(first_scratch), fs::directory_iterator()), 1);

  NewBoot();
  EXPECT_FALSE(fs::exists(first_scratch)) << "EndBoot removes the copies";
  ASSERT_EQ(Start(Load("CounterATestDxe")), EFI_SUCCESS);
  EXPECT_EQ(firmware_.Counter(u"CounterA")->Value, 1u) << "no global survives a boot";
  EXPECT_EQ(images_->List().size(), 1u);
  // Ids are counted per Images, so the first image of the new boot is 1 again.
  EXPECT_EQ(images_->List()[0].id, 1u);
}

TEST_F(ImagesTest, TheStartedImageRunsAndImagesItStartsStackOnIt) {
  EFI_HANDLE counter = Load("CounterATestDxe");
  ASSERT_EQ(Start(counter), EFI_SUCCESS);
  EXPECT_EQ(firmware_.calls, (std::vector<FakeFirmware::Call>{{"SetVariable CounterA", 1}}));
  EXPECT_EQ(images_->RunningImage(), kCoreImage);

  // Drops the call of the first image, so the comparison below sees the nested start alone.
  firmware_.calls.clear();
  action_.Action = ImageTestStartImage;
  action_.StartPath = u"CounterBTestDxe.efi";
  EFI_HANDLE action = Load("ActionTestDxe");
  ASSERT_EQ(Start(action), EFI_SUCCESS);
  EXPECT_EQ(action_.StartStatus, EFI_SUCCESS);
  // ActionTestDxe (2) loads and starts CounterBTestDxe (3), which runs on top.
  EXPECT_EQ(firmware_.calls,
            (std::vector<FakeFirmware::Call>{
                {"LoadImage", 2}, {"StartImage", 2}, {"SetVariable CounterB", 3}}));
  EXPECT_EQ(images_->RunningImage(), kCoreImage);
  // The test never got the child's handle, as ActionTestDxe loaded it. Ids follow load order, so
  // the third image is the child.
  const ImageInfo* child = images_->Find(3);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->name, "CounterBTestDxe");
  EXPECT_EQ(child->state, ImageState::kStarted);
  EXPECT_EQ(LoadedImageOf(child->handle)->ParentHandle, action);
}

TEST_F(ImagesTest, AnEntryThatFailsIsUnloadedButStaysMapped) {
  action_.Action = ImageTestReturn;
  action_.Status = EFI_DEVICE_ERROR;
  EFI_HANDLE handle = Load("ActionTestDxe");
  ImageId id = IdOf(handle);
  ASSERT_EQ(Start(handle), EFI_DEVICE_ERROR);

  const ImageInfo* info = images_->Find(id);
  EXPECT_EQ(info->state, ImageState::kUnloaded);
  EXPECT_EQ(info->entry_status, EFI_DEVICE_ERROR);
  EXPECT_FALSE(firmware_.HandleExists(handle)) << "both protocols uninstalled";
  EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(info->base)), id)
      << "the code stays mapped until the boot ends";

  // The handle is stale now.
  EXPECT_EQ(Start(handle), EFI_INVALID_PARAMETER);
  // The handle of an unloaded image is treated more strictly than an unknown one in LoadImage: its
  // use records a fault, which has to be taken here.
  EXPECT_EQ(core_.machine().faults().Take(FaultKind::kService), 1u);
}

TEST_F(ImagesTest, ExitEndsStartImageWithItsStatusAndData) {
  struct Case {
    const char* name;
    EFI_STATUS status;
    const char16_t* data;
    ImageState state;
  } const cases[] = {
      {"error with data", EFI_ABORTED, u"gave up", ImageState::kUnloaded},
      {"error without data", EFI_NOT_READY, nullptr, ImageState::kUnloaded},
      {"success: stays resident", EFI_SUCCESS, nullptr, ImageState::kStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    action_ = {};
    action_.Action = ImageTestExit;
    action_.Status = c.status;
    action_.ExitData = c.data;
    EFI_HANDLE handle = Load("ActionTestDxe");
    // Both outputs start with wrong values on purpose. If StartImage left them untouched when
    // there is no exit data, the checks for null and 0 would fail.
    UINTN size = 99;
    CHAR16* data = reinterpret_cast<CHAR16*>(&size);
    EXPECT_EQ(images_->StartImage(handle, &size, &data), c.status);
    EXPECT_STREQ(action_.Trace, "12E") << "Exit did not come back into the image";
    EXPECT_EQ(images_->Find(handle)->state, c.state);
    if (c.data == nullptr) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::u16string(data), c.data);
      // The size is in bytes and counts the terminator: "gave up" is 7 characters, so (7 + 1) * 2
      // = 16.
      EXPECT_EQ(size, (std::char_traits<char16_t>::length(c.data) + 1) * sizeof(CHAR16));
      EXPECT_TRUE(core_.machine().memory().Free(data, "test")) << "the caller frees the data";
    }
  }

  // Exit data nobody asked for is freed.
  action_ = {};
  action_.Action = ImageTestExit;
  action_.Status = EFI_ABORTED;
  action_.ExitData = u"unwanted";
  EXPECT_EQ(Start(Load("ActionTestDxe")), EFI_ABORTED);
  // Start passed no pointers, so nobody but Images could free the data. Other allocations may be
  // live while the boot goes on, hence the filter on the tag that AllocatePool gives.
  for (const Allocation& a : core_.machine().memory().Live()) {
    EXPECT_NE(a.tag, "pool") << "pool left by image " << a.owner;
  }
}

TEST_F(ImagesTest, ExitAndUnloadOfImagesThatAreNotRunning) {
  // Not started: both unload the image.
  EFI_HANDLE loaded = Load("CounterATestDxe");
  // For an image that never started, Exit works as an unload and returns to its caller with
  // success.
  EXPECT_EQ(images_->Exit(loaded, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(images_->Find(loaded)->state, ImageState::kUnloaded);
  loaded = Load("CounterATestDxe");
  EXPECT_EQ(images_->UnloadImage(loaded), EFI_SUCCESS);
  EXPECT_FALSE(firmware_.HandleExists(loaded));

  // Started and resident without an unload function: it stays.
  EFI_HANDLE resident = Load("CounterBTestDxe");
  ASSERT_EQ(Start(resident), EFI_SUCCESS);
  EXPECT_EQ(images_->Exit(resident, EFI_SUCCESS, 0, nullptr), EFI_INVALID_PARAMETER)
      << "only the running image may exit";
  EXPECT_EQ(images_->UnloadImage(resident), EFI_UNSUPPORTED);
  EXPECT_EQ(Start(resident), EFI_INVALID_PARAMETER) << "already started";
  EXPECT_EQ(images_->Find(resident)->state, ImageState::kStarted);

  // With an unload function, its answer decides.
  for (EFI_STATUS answer : {EFI_ACCESS_DENIED, EFI_SUCCESS}) {
    action_ = {};
    action_.Action = ImageTestSetUnload;
    action_.UnloadStatus = answer;
    EFI_HANDLE handle = Load("ActionTestDxe");
    ASSERT_EQ(Start(handle), EFI_SUCCESS);
    EXPECT_EQ(images_->UnloadImage(handle), answer);
    // The U after the usual 12E shows that UnloadImage called into the image, also in the round
    // where it refused.
    EXPECT_STREQ(action_.Trace, "12EU");
    EXPECT_EQ(images_->Find(handle)->state,
              answer == EFI_SUCCESS ? ImageState::kUnloaded : ImageState::kStarted);
  }
  EXPECT_TRUE(core_.machine().faults().Empty());
}

TEST_F(ImagesTest, ConstructorsRunInOrderAndAFailureIsAssertedButNotFatal) {
  action_.Action = ImageTestReturn;
  action_.Status = EFI_SUCCESS;
  // The failing constructor prints an assertion and execution goes on, so the trace is complete
  // and the entry's own success is what StartImage returns.
  action_.ConstructorStatus = EFI_DEVICE_ERROR;
  ASSERT_EQ(Start(Load("ActionTestDxe")), EFI_SUCCESS);
  EXPECT_STREQ(action_.Trace, "12E");
  EXPECT_NE(Serial().find("ASSERT_EFI_ERROR (Status = Device Error)"), std::string::npos)
      << Serial();
  EXPECT_NE(Serial().find("ASSERT [ActionTestDxe] "), std::string::npos) << Serial();
  EXPECT_NE(Serial().find("ActionTestDxe: action 0"), std::string::npos) << "the body ran";
}

TEST_F(ImagesTest, DeadLoopAndStackFaultEndTheBoot) {
  struct Case {
    const char* image;
    std::string message;
  } const cases[] = {
      {"ActionTestDxe", "ActionTestDxe: action 2\r\n"},
      {"StackFaultTestDxe", "STACK FAULT: Buffer Overflow "},
  };
  action_.Action = ImageTestDeadLoop;
  // Both cases share one Images, which shows that after a BootEnded has passed through, another
  // image can still be loaded and started.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    // Otherwise output of the first case could satisfy the search in the second.
    uart_.ClearTransmitted();
    EFI_HANDLE handle = Load(c.image);
    ImageId id = IdOf(handle);
    try {
      Start(handle);
      // Reached only when the start returns normally; the expected way out is the exception.
      ADD_FAILURE() << "StartImage returned";
    } catch (const BootEnded& end) {
      EXPECT_EQ(end.reason, BootEndReason::kDeadLoop);
    }
    EXPECT_EQ(core_.machine().faults().Take(FaultKind::kDeadLoop), 1u);
    EXPECT_EQ(images_->Find(id)->state, ImageState::kEndedBoot);
    // The running image is taken off the stack even though its entry never returned.
    EXPECT_EQ(images_->RunningImage(), kCoreImage);
    size_t at = Serial().find(c.message);
    ASSERT_NE(at, std::string::npos) << Serial();
    // One side is made a std::string so that the texts are compared and not the addresses of two
    // literals.
    if (c.image == std::string("StackFaultTestDxe")) {
      // The address printed is the return address into the image.
      uint64_t address = std::stoull(Serial().substr(at + c.message.size()), nullptr, 16);
      // stoull in base 16 stops at the first character that is not a hex digit, so the text after
      // the address does no harm. The lookup works because the image is still mapped.
      EXPECT_EQ(images_->ImageOfCode(reinterpret_cast<void*>(address)), id);
      // The message ends with a full stop and a line break, so it was sent whole before the boot
      // ended.
      EXPECT_EQ(Serial().substr(Serial().size() - 3), ".\r\n");
    }
  }
}

TEST_F(ImagesTest, ServicesAfterExitBootServicesAreRefused) {
  EFI_HANDLE handle = Load("CounterATestDxe");
  // The image is loaded before the switch, so Start and UnloadImage get a valid handle and can
  // only be refused for the phase of the boot.
  core_.SetBootServicesEnded(true);
  EFI_HANDLE other = nullptr;
  EXPECT_EQ(images_->LoadDriver("CounterBTestDxe", &other), EFI_UNSUPPORTED);
  EXPECT_EQ(Start(handle), EFI_UNSUPPORTED);
  EXPECT_EQ(images_->UnloadImage(handle), EFI_UNSUPPORTED);
  // One fault for each of the three calls above.
  EXPECT_EQ(core_.machine().faults().Take(FaultKind::kService), 3u);
  EXPECT_EQ(images_->Find(handle)->state, ImageState::kLoaded);
}

}  // namespace
}  // namespace host::dxe
