// The checked copy, append and width-conversion functions. Every check runs
// before the first write, so a failing call leaves Destination as it was.
//
// StrCpyS is StrnCpyS with Length = DestMax and StrCatS is StrnCatS with
// Length = DestMax: with that Length the checks and the copy of the n forms
// reduce exactly to those of the plain forms.

#include "BaseLibInternals.h"

namespace {

// The argument checks every checked form makes first, in this order.
RETURN_STATUS InternalCheckArguments(const VOID *Destination, UINTN DestMax, const VOID *Source,
                                     UINTN Length) {
  // The smaller of the two limits serves both character types, so conversions and same-width
  // copies accept the same sizes.
  constexpr UINTN MaxLength = MIN(MAX_ASCII_STRING_LENGTH, MAX_UNICODE_STRING_LENGTH);

  if ((Destination == NULL) || (Source == NULL)) {
    return RETURN_INVALID_PARAMETER;
  }
  // Both values count characters, not bytes. Bounding them here also bounds the byte sizes
  // computed for the overlap check.
  if ((DestMax > MaxLength) || (Length > MaxLength)) {
    return RETURN_INVALID_PARAMETER;
  }
  // Even an empty result needs one character for its NUL.
  if (DestMax == 0) {
    return RETURN_INVALID_PARAMETER;
  }
  return RETURN_SUCCESS;
}

// Copies at most Length characters of Source, and a NUL, to Destination +
// Offset, where DestMax - Offset characters are left; the overlap check
// covers the whole destination. A CHAR16 keeps its low 8 bits in CHAR8.
template <typename FromT, typename ToT>
RETURN_STATUS InternalCopyInto(ToT *Destination, UINTN DestMax, UINTN Offset,
                               const FromT *Source, UINTN Length, UINTN *Copied) {
  // The callers make sure that Offset is below DestMax, so Room is at least 1.
  UINTN Room = DestMax - Offset;
  // The scan of Source stops at Room or Length, so a Source without a terminator is read no
  // further than the smaller of the two.
  UINTN SourceLen = InternalStrnLen(Source, MIN(Room, Length));
  // SourceLen equal to Room means no place is left for the NUL. With Room 4, "abc" fits and "abcd"
  // fails, unless Length is 3, which cuts it to "abc". Text is shortened only by Length, not to
  // make it fit.
  if ((Length >= Room) && (Room <= SourceLen)) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  // The source range includes the position after the last copied character, whether or not a NUL
  // stands there. Both sizes are turned into bytes because the two character types can differ in
  // width.
  if (InternalIsOverlap(Destination, DestMax * sizeof(ToT), Source,
                        (SourceLen + 1) * sizeof(FromT))) {
    return RETURN_ACCESS_DENIED;
  }

  ToT *Into = Destination + Offset;
  for (UINTN Index = 0; Index < SourceLen; Index++) {
    // Going through InternalCharCode keeps a signed CHAR8 from being sign-extended: byte 0xE9
    // becomes 0x00E9 in CHAR16, not 0xFFE9.
    Into[Index] = (ToT)InternalCharCode(Source[Index]);
  }
  // The NUL is written even when Length ended the copy early, and it is the only write for an
  // empty Source. In an append, the first character written replaces the old NUL.
  Into[SourceLen] = 0;
  *Copied = SourceLen;
  return RETURN_SUCCESS;
}

template <typename CharT>
RETURN_STATUS InternalStrnCpyS(CharT *Destination, UINTN DestMax, const CharT *Source,
                               UINTN Length) {
  RETURN_STATUS Status = InternalCheckArguments(Destination, DestMax, Source, Length);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  // The copy forms do not report a length, so the count ends here.
  UINTN Copied;
  return InternalCopyInto(Destination, DestMax, 0, Source, Length, &Copied);
}

// DestMax is the size of the whole destination, including the text already in it, while Length
// limits only what is appended.
template <typename CharT>
RETURN_STATUS InternalStrnCatS(CharT *Destination, UINTN DestMax, const CharT *Source,
                               UINTN Length) {
  RETURN_STATUS Status = InternalCheckArguments(Destination, DestMax, Source, Length);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  // This runs after the argument checks because it reads Destination, which must be non-NULL by
  // then.
  UINTN DestLen = InternalStrnLen(Destination, DestMax);
  // No NUL within DestMax characters means Destination holds no string to append to. Past this
  // check at least one character of room remains.
  if (DestLen == DestMax) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  UINTN Copied;
  // With DestMax 8 and "abc" present, the offset is 3 and the room 5, so at most four characters
  // can be added.
  return InternalCopyInto(Destination, DestMax, DestLen, Source, Length, &Copied);
}

// DestinationLength receives the number of characters written without the NUL, and only on
// success; a failing call leaves it untouched.
template <typename FromT, typename ToT>
RETURN_STATUS InternalStrnConvertS(const FromT *Source, UINTN Length, ToT *Destination,
                                   UINTN DestMax, UINTN *DestinationLength) {
  if (DestinationLength == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  RETURN_STATUS Status = InternalCheckArguments(Destination, DestMax, Source, Length);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  return InternalCopyInto(Destination, DestMax, 0, Source, Length, DestinationLength);
}

}  // namespace

RETURN_STATUS EFIAPI StrCpyS(OUT CHAR16 *Destination, IN UINTN DestMax,
                             IN CONST CHAR16 *Source) {
  // Passing DestMax as Length means a Source that does not fit is reported as
  // RETURN_BUFFER_TOO_SMALL instead of being cut.
  return InternalStrnCpyS(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI StrnCpyS(OUT CHAR16 *Destination, IN UINTN DestMax,
                              IN CONST CHAR16 *Source, IN UINTN Length) {
  return InternalStrnCpyS(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI StrCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax,
                             IN CONST CHAR16 *Source) {
  // Length is at least the remaining room here, so a Source too long for the rest of Destination
  // fails rather than being shortened.
  return InternalStrnCatS(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI StrnCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax,
                              IN CONST CHAR16 *Source, IN UINTN Length) {
  return InternalStrnCatS(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI AsciiStrCpyS(OUT CHAR8 *Destination, IN UINTN DestMax,
                                  IN CONST CHAR8 *Source) {
  return InternalStrnCpyS(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI AsciiStrnCpyS(OUT CHAR8 *Destination, IN UINTN DestMax,
                                   IN CONST CHAR8 *Source, IN UINTN Length) {
  return InternalStrnCpyS(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI AsciiStrCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax,
                                  IN CONST CHAR8 *Source) {
  return InternalStrnCatS(Destination, DestMax, Source, DestMax);
}

RETURN_STATUS EFIAPI AsciiStrnCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax,
                                   IN CONST CHAR8 *Source, IN UINTN Length) {
  return InternalStrnCatS(Destination, DestMax, Source, Length);
}

RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination,
                                           IN UINTN DestMax) {
  // This form has no length output, but the shared code requires a place for it.
  UINTN Converted;
  return InternalStrnConvertS(Source, DestMax, Destination, DestMax, &Converted);
}

RETURN_STATUS EFIAPI UnicodeStrnToAsciiStrS(IN CONST CHAR16 *Source, IN UINTN Length,
                                            OUT CHAR8 *Destination, IN UINTN DestMax,
                                            OUT UINTN *DestinationLength) {
  return InternalStrnConvertS(Source, Length, Destination, DestMax, DestinationLength);
}

RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination,
                                           IN UINTN DestMax) {
  UINTN Converted;
  return InternalStrnConvertS(Source, DestMax, Destination, DestMax, &Converted);
}

RETURN_STATUS EFIAPI AsciiStrnToUnicodeStrS(IN CONST CHAR8 *Source, IN UINTN Length,
                                            OUT CHAR16 *Destination, IN UINTN DestMax,
                                            OUT UINTN *DestinationLength) {
  // Length counts CHAR8 characters and DestMax counts CHAR16 characters, so neither is a byte size
  // of the destination.
  return InternalStrnConvertS(Source, Length, Destination, DestMax, DestinationLength);
}
