// dsrAESNi: the AES core on the processor's AES instructions.
//
// The operations and contracts of TCore (dsrAESCore.h). No table is read: the time taken depends
// on neither key nor data. ECB and CBC decryption keep eight blocks in flight; CBC encryption is
// one chain. The core exists only in an x86-64 build (dsrAESNi_x86_64.cpp, which asks for the
// instructions per function, so the rest of the build stays baseline x86-64); on any other
// processor the table core serves alone.
#pragma once

#include "crypto/dsrAESCore.h"
#include "platform/base/Cxx20.h"

namespace vlmx {

namespace dsraes {

// The AES-NI core when the build has it and the processor has AES-NI and SSSE3 (asked once, then
// remembered); none otherwise.
const TCore* AesNiCore();

}  // namespace dsraes

}  // namespace vlmx
