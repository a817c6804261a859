// The certificate message strings as one HII package list with an "en-US"
// and a "zh-Hans" string package. String i of the table has the identifier
// i + 1 in both packages.
//
// In the "zh-Hans" package each run of wide (CJK) characters is framed by
// U+FFF1 (wide glyphs) and U+FFF0 (narrow glyphs), so that a console draws
// them two cells wide; the table holds the plain text and the markers are
// put in when the package is built.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/HiiDatabase.h>

#include "CertSync.h"

EFI_GUID gCertStringPackageListGuid = CERT_STRING_PACKAGE_LIST_GUID;
EFI_HII_HANDLE gCertStringPackageHandle = NULL;

namespace {

typedef struct {
  CONST CHAR16 *English;
  CONST CHAR16 *Chinese;
} CERT_MESSAGE;

constexpr CERT_MESSAGE mCertMessages[] = {
    {u"English", u"简体中文"},
    {u"Enroll Cert Failure!", u"导入失败！"},
    {u"Enroll Cert Success!", u"导入成功！"},
    {u"ERROR : Wrong file suffix!", u"错误：文件后缀名错误！"},
    {u"ERROR : Certificate is too new and will not expire!", u"错误：证书过就新，无法导入！"},
    {u"ERROR : Certificate is too old and will not expire!", u"错误：证书过就旧，无法导入！"},
    {u"ERROR : Construct cert failed!", u"错误：证书非法，读取失败！"},
    {u"ERROR : Cert is in the data base!", u"错误：相同证书已存在数据库中！"},
    {u"ERROR : This cert version lower than 3!", u"错误：证书的版本号小于3！"},
    {u"WARNNING : This cert uses an unsupported algorithm!", u"警告：证书使用不支持的签名算法！"},
    {u"WARNNING : This cert pubkey less than 2048!", u"警告：证书的公钥长度小于2048比特！"},
    {u"ERROR : Construct crl failed!", u"错误：吊销列表非法，读取失败！"},
    {u"ERROR : Crl is in the data base!", u"错误：相同的吊销列表已存在数据库中！"},
    {u"ERROR : This crl version lower than 2!", u"错误：吊销列表的版本号小于2！"},
    {u"WARNNING : This crl uses an unsupported algorithm!", u"警告：吊销列表使用不支持的签名算法！"},
    {u"BeginTime = (%s)\r\n", u"生效时间 = (%s)\r\n"},
    {u"EndTime = (%s)\r\n", u"到期时间 = (%s)\r\n"},
    {u"Issuer CN = (%s)\r\n", u"发布者通用名 = (%s)\r\n"},
    {u"Subject CN = (%s)\r\n", u"使用者通用名 = (%s)\r\n"},
    {u"SerialNumber = (%s)\r\n", u"序列号 = (%s)\r\n"},
    {u"LastUpdateTime = (%s)\r\n", u"上次更新时间 = (%s)\r\n"},
    {u"NextUpdateTime = (%s)\r\n", u"下次更新时间 = (%s)\r\n"},
};

constexpr CHAR16 mNarrowGlyph = 0xFFF0;
constexpr CHAR16 mWideGlyph = 0xFFF1;

CONST CHAR8 mEnglish[] = "en-US";
CONST CHAR8 mChinese[] = "zh-Hans";

BOOLEAN IsWide(IN CHAR16 Char) {
  // CJK radicals to the end of the compatibility forms, and the full-width
  // forms (the ideographic punctuation of the strings).
  return (Char >= 0x2E80 && Char <= 0xFE4F) || (Char >= 0xFF00 && Char <= 0xFFEF);
}

// Writes bytes at a cursor that never passes the end of its buffer; with
// no buffer it only counts.
class PACKAGE_WRITER {
 public:
  PACKAGE_WRITER(UINT8 *Buffer, UINTN Size) : mBuffer(Buffer), mSize(Size) {}

  VOID Bytes(CONST VOID *Data, UINTN Count) {
    if (mBuffer != NULL && mOffset <= mSize && Count <= mSize - mOffset) {
      CopyMem(mBuffer + mOffset, Data, Count);
    }
    mOffset += Count;
  }
  VOID Uint8(UINT8 Value) { Bytes(&Value, 1); }
  VOID Uint16(UINT16 Value) {
    UINT8 Raw[2] = {(UINT8)Value, (UINT8)(Value >> 8)};
    Bytes(Raw, 2);
  }
  VOID Uint32(UINT32 Value) {
    UINT8 Raw[4] = {(UINT8)Value, (UINT8)(Value >> 8), (UINT8)(Value >> 16), (UINT8)(Value >> 24)};
    Bytes(Raw, 4);
  }
  // A package header (24-bit length, 8-bit type) written over what is at
  // Offset.
  VOID PackageHeaderAt(UINTN Offset, UINT32 Length, UINT8 Type) {
    if (mBuffer != NULL && Offset + 4 <= mSize) {
      UINT32 Value = (Length & 0xFFFFFF) | ((UINT32)Type << 24);
      for (UINTN Index = 0; Index < 4; Index++) {
        mBuffer[Offset + Index] = (UINT8)(Value >> (8 * Index));
      }
    }
  }
  UINTN Offset() const { return mOffset; }

 private:
  UINT8 *mBuffer;
  UINTN mSize;
  UINTN mOffset = 0;
};

VOID WriteString(IN OUT PACKAGE_WRITER &Out, IN CONST CHAR16 *Text, IN BOOLEAN MarkWide) {
  Out.Uint8(EFI_HII_SIBT_STRING_UCS2);
  BOOLEAN InWide = FALSE;
  for (CONST CHAR16 *Char = Text; *Char != 0; Char++) {
    if (MarkWide && IsWide(*Char) != InWide) {
      InWide = !InWide;
      Out.Uint16(InWide ? mWideGlyph : mNarrowGlyph);
    }
    Out.Uint16(*Char);
  }
  if (InWide) {
    Out.Uint16(mNarrowGlyph);
  }
  Out.Uint16(0);
}

VOID WriteStringPackage(IN OUT PACKAGE_WRITER &Out, IN CONST CHAR8 *Language,
                        IN UINTN LanguageSize, IN BOOLEAN Chinese) {
  CONST UINTN Start = Out.Offset();
  CONST UINT32 HeaderSize = (UINT32)(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language) + LanguageSize);
  Out.Uint32(0);  // the package header, once the length is known
  Out.Uint32(HeaderSize);
  Out.Uint32(HeaderSize);  // the strings follow the header
  for (UINTN Index = 0; Index < 16; Index++) {
    Out.Uint16(0);  // LanguageWindow
  }
  Out.Uint16(1);  // LanguageName: the first string names the language
  Out.Bytes(Language, LanguageSize);
  for (CONST CERT_MESSAGE &Message : mCertMessages) {
    WriteString(Out, Chinese ? Message.Chinese : Message.English, Chinese);
  }
  Out.Uint8(EFI_HII_SIBT_END);
  Out.PackageHeaderAt(Start, (UINT32)(Out.Offset() - Start), EFI_HII_PACKAGE_STRINGS);
}

// The whole package list; returns its size (and writes it when Buffer is
// not NULL).
UINTN WritePackageList(IN UINT8 *Buffer, IN UINTN Size) {
  PACKAGE_WRITER Out(Buffer, Size);
  Out.Bytes(&gCertStringPackageListGuid, sizeof(EFI_GUID));
  Out.Uint32(0);  // PackageLength, below
  WriteStringPackage(Out, mEnglish, sizeof(mEnglish), FALSE);
  WriteStringPackage(Out, mChinese, sizeof(mChinese), TRUE);
  CONST UINTN EndAt = Out.Offset();
  Out.Uint32(0);
  Out.PackageHeaderAt(EndAt, sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END);
  CONST UINTN Total = Out.Offset();
  if (Buffer != NULL && Size >= Total) {
    UINT32 Length = (UINT32)Total;
    CopyMem(Buffer + OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &Length, 4);
  }
  return Total;
}

}  // namespace

EFI_STATUS EFIAPI CertStringPackageConstructor(IN EFI_HANDLE ImageHandle,
                                               IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  EFI_HII_DATABASE_PROTOCOL *HiiDatabase = NULL;
  EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, NULL, (VOID **)&HiiDatabase);
  if (EFI_ERROR(Status) || HiiDatabase == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]LocateProtocol HiiDatabase %r\n", __func__, __LINE__, Status));
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }

  CONST UINTN Size = WritePackageList(NULL, 0);
  UINT8 *List = (UINT8 *)AllocatePool(Size);
  if (List == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  WritePackageList(List, Size);
  Status = HiiDatabase->NewPackageList(HiiDatabase, (CONST EFI_HII_PACKAGE_LIST_HEADER *)List,
                                       ImageHandle, &gCertStringPackageHandle);
  FreePool(List);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]NewPackageList %r\n", __func__, __LINE__, Status));
    gCertStringPackageHandle = NULL;
  }
  return Status;
}
