// Fixture of the namespace check (scripts/check-namespace.sh): one symbol of each kind it must
// report, beside symbols of ours in vlmx and instantiations of the standard library it must let
// through.
#include <string>
#include <vector>

namespace vlmx {

struct TInside {
  virtual ~TInside();
  int Value = 0;
};
TInside::~TInside() = default;

namespace {
int Hidden(int x) { return x * 2; }
}  // namespace

const std::string& InsideFunction(int x) {
  static const std::string text(static_cast<size_t>(Hidden(x)), 'x');  // a guard variable
  return text;
}

}  // namespace vlmx

// A global class whose type information is defined where it is thrown, in vlmx.
struct EGlobal {};
namespace vlmx {
void Throws() { throw EGlobal(); }
}  // namespace vlmx

template class std::vector<vlmx::TInside>;

// Reported (and the type information of EGlobal above):
extern "C" int CFunction(void) { return 1; }
int GlobalVariable = 1;
int GlobalFunction(int x) { return x; }
namespace other {
int Elsewhere() { return 2; }
}  // namespace other
struct TGlobal {
  static int Count;
};
int TGlobal::Count = 0;
bool operator==(const vlmx::TInside& a, int b) { return a.Value == b; }
