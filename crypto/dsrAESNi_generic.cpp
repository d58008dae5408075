// A processor other than x86-64: no AES-NI core, the table core serves alone.
#include "crypto/dsrAESNi.h"

namespace vlmx {

namespace dsraes {

const TCore* AesNiCore() { return nullptr; }

}  // namespace dsraes

}  // namespace vlmx
