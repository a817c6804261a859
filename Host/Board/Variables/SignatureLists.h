// Certificate stores from certificate files: the "certificates" form of a
// board variable. Each entry (a data entry: "path", "hex", ...; with an
// optional "owner" GUID, all zero by default) becomes one EFI_SIGNATURE_LIST
// of type EFI_CERT_X509_GUID with header size 0 and one signature, the
// owner followed by the entry's bytes as they are (DER, or PEM text), as
// efitools' cert-to-efi-sig-list lays a DER certificate out.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Board/BoardValues.h"

namespace host::board {

// The lists one after the other; at most max_bytes in all.
std::vector<uint8_t> CertificateLists(const Json& entries, const Where& where, uint64_t max_bytes);

}  // namespace host::board
