// The exported attribute codec, reached by linking libQuorvane.
#include <cstdio>

#include "core/PLMPosObjectBase.h"

int main() {
  const unsigned char bytes[] = {0x0A, 0xC3};
  ZEBUnicodeString text;
  if (PLMPosObjectBase::BinaryToUnicode(ZEBBinary(2, bytes), text) != S_OK) return 1;
  std::printf("%s\n", text.ConvertToChar());
  return 0;
}
