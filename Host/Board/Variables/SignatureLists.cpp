/*
 * Turns a JSON list of certificates into EFI signature lists laid end to end in one byte vector.
 * Each pass reads the owner and data of one entry, then appends header, owner and data, so the
 * vector's current size tells how much of the limit is already spent.
 */
#include "Host/Board/Variables/SignatureLists.h"

namespace host::board {
namespace {

// EFI_CERT_X509_GUID in its memory layout, the model's own copy.
constexpr uint8_t kCertX509Type[16] = {0xA1, 0x59, 0xC0, 0xA5, 0xE4, 0x94, 0xA7, 0x4A,
                                       0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72};
// 16 bytes of type GUID and three 4-byte sizes.
constexpr size_t kListHeader = 28;
constexpr size_t kOwner = 16;

// Low byte first: 44 becomes 2C 00 00 00.
void PutUint32(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> CertificateLists(const Json& entries, const Where& where, uint64_t max_bytes) {
  if (!entries.is_array() || entries.empty()) where.Fail("must be a list of at least one certificate");
  std::vector<uint8_t> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    Where at = where.At(i);
    CheckDataKeys(entries[i], at, {"owner"});
    EFI_GUID owner{};
    if (entries[i].contains("owner")) owner = Guid(entries[i]["owner"], at.At("owner"));
    // The comparison comes first because the subtraction is unsigned and would wrap. With
    // max_bytes 100 and nothing written yet, 100 - 28 - 16 leaves 56 bytes for the data.
    uint64_t room = max_bytes > out.size() + kListHeader + kOwner ? max_bytes - out.size() - kListHeader - kOwner : 0;
    std::vector<uint8_t> bytes = SomeData(entries[i], at, room);
    out.insert(out.end(), std::begin(kCertX509Type), std::end(kCertX509Type));
    // For 1000 bytes of data the list size is 1044 and the signature size 1016, since the latter
    // counts the owner but not the list header.
    PutUint32(out, kListHeader + kOwner + bytes.size());  // SignatureListSize
    PutUint32(out, 0);                                    // SignatureHeaderSize
    PutUint32(out, kOwner + bytes.size());                // SignatureSize
    const uint8_t* owner_bytes = reinterpret_cast<const uint8_t*>(&owner);
    out.insert(out.end(), owner_bytes, owner_bytes + kOwner);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace host::board
