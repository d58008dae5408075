/*
 * Keeps a registry tree in memory. Keys own their subkeys and hold subkeys and values in vectors
 * sorted by CompareRegNames, an order the name lookups and inserts both rely on and preserve. A
 * hive also keeps the text it was read from; a key's sources are pieces of that text, which
 * EnsureParsed turns into values on demand while FUnparsed counts down. ValidateAll checks such
 * keys but leaves them unparsed, and AdoptText later swaps in newly written text and points the
 * keys at it. Walks over subtrees use their own stacks, so deep nesting does not use up the call
 * stack.
 */
#include "platform/registry/HiveTree.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "platform/registry/HiveText.h"

namespace vlmx {

namespace Registry {

FILETIME FileTimeNow() {
  using namespace std::chrono;
  // 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochDelta = 116444736000000000LL;
  // One second after the Unix epoch is 1000000000 ns, so 10000000 ticks, and the result is
  // 116444736010000000.
  const auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return static_cast<FILETIME>(ticks + kEpochDelta);
}

// ---- Keys -------------------------------------------------------------------------------------

THiveKey::~THiveKey() {
  // Descendants are collected in one list and freed from there, since letting each key free its
  // own subkeys would recurse once per level.
  std::vector<std::shared_ptr<THiveKey>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::shared_ptr<THiveKey> key = std::move(pending.back());
    pending.pop_back();
    // A key someone else still holds outlives its parent, so its raw pointer must not dangle; Path
    // then treats that key as a root.
    key->Parent = nullptr;
    // A count above one means another holder, whose key keeps its subtree whole.
    if (key.use_count() != 1 || key->FChildren.empty()) continue;
    // Its subkeys are taken over before it goes, so it goes without any. Without memory for
    // that they go with it instead, one call deeper: freeing never fails.
    std::vector<std::shared_ptr<THiveKey>>& children = key->FChildren;
    const size_t needed = pending.size() + children.size();
    if (needed > pending.capacity()) {
      try {
        pending.reserve(std::max(needed, 2 * pending.capacity()));
      } catch (const std::bad_alloc&) {
        continue;
      }
    }
    for (auto& child : children) pending.push_back(std::move(child));
    children.clear();
  }
}

// Index of the first subkey not ordered before name, or the number of subkeys if there is none;
// this is also where a new one belongs.
size_t THiveKey::LowerBound(WideStringView name) const {
  const auto it = std::lower_bound(
      FChildren.begin(), FChildren.end(), name,
      [](const std::shared_ptr<THiveKey>& k, WideStringView n) { return CompareRegNames(k->Name, n) < 0; });
  return static_cast<size_t>(it - FChildren.begin());
}

THiveKey* THiveKey::FindChild(WideStringView name) const {
  const size_t i = LowerBound(name);
  return i < FChildren.size() && CompareRegNames(FChildren[i]->Name, name) == 0 ? FChildren[i].get()
                                                                                : nullptr;
}

// An existing key is returned unchanged, and time is used for a new key only. created may be null.
THiveKey* THiveKey::FindOrAddChild(WideStringView name, FILETIME time, bool* created) {
  size_t i = FChildren.size();
  // Files list keys in order, so a new key usually goes last.
  if (!FChildren.empty()) {
    const int last = CompareRegNames(FChildren.back()->Name, name);
    if (last == 0) {
      if (created) *created = false;
      return FChildren.back().get();
    }
    if (last > 0) i = LowerBound(name);
  }
  if (i < FChildren.size() && CompareRegNames(FChildren[i]->Name, name) == 0) {
    if (created) *created = false;
    return FChildren[i].get();
  }
  auto child = std::make_shared<THiveKey>(WideString(name));
  child->Parent = this;
  child->LastWrite = time;
  THiveKey* result = child.get();
  FChildren.insert(FChildren.begin() + static_cast<ptrdiff_t>(i), std::move(child));
  if (created) *created = true;
  return result;
}

namespace {
// Flags the whole subtree, because holders of keys further down cannot tell from their own Parent
// that an ancestor was removed.
void MarkDeleted(THiveKey& key) {
  std::vector<THiveKey*> stack{&key};
  while (!stack.empty()) {
    THiveKey* k = stack.back();
    stack.pop_back();
    k->Deleted = true;
    for (const auto& child : k->Children()) stack.push_back(child.get());
  }
}
}  // namespace

void THiveKey::RemoveChild(THiveKey* child) {
  for (auto it = FChildren.begin(); it != FChildren.end(); ++it) {
    if (it->get() != child) continue;
    // Must come before the erase, which may drop the last reference and free child.
    MarkDeleted(*child);
    child->Parent = nullptr;
    FChildren.erase(it);
    return;
  }
}

std::shared_ptr<THiveKey> THiveKey::SharedChild(const THiveKey* child) const {
  for (const auto& c : FChildren)
    if (c.get() == child) return c;
  return nullptr;
}

size_t THiveKey::ValueLowerBound(WideStringView name) const {
  // Values are mostly set, looked up and removed at the end (a key written in order, emptied
  // from the last value), which one comparison finds; names are unique.
  if (FValues.empty()) return 0;
  const int last = CompareRegNames(FValues.back().Name, name);
  if (last <= 0) return last < 0 ? FValues.size() : FValues.size() - 1;
  // The last value is known to sort after name, so it is left out of the search, whose end is then
  // its index. With A, C, E: F gives 3 and E gives 2 without a search, D searches A and C and
  // gives 2.
  const auto it =
      std::lower_bound(FValues.begin(), FValues.end() - 1, name,
                       [](const THiveValue& v, WideStringView n) { return CompareRegNames(v.Name, n) < 0; });
  return static_cast<size_t>(it - FValues.begin());
}

const THiveValue* THiveKey::FindValue(WideStringView name) const {
  const size_t i = ValueLowerBound(name);
  return i < FValues.size() && CompareRegNames(FValues[i].Name, name) == 0 ? &FValues[i] : nullptr;
}

void THiveKey::SetValue(THiveValue value) {
  const size_t i = ValueLowerBound(value.Name);
  if (i < FValues.size() && CompareRegNames(FValues[i].Name, value.Name) == 0) {
    // The name keeps the spelling it was created with, as on Windows.
    FValues[i].Type = value.Type;
    FValues[i].Data = std::move(value.Data);
    return;
  }
  FValues.insert(FValues.begin() + static_cast<ptrdiff_t>(i), std::move(value));
}

// A name that appears twice keeps its first spelling and place but takes the later type and data.
void THiveKey::AddParsedValue(THiveValue value) {
  if (FValues.empty() || CompareRegNames(FValues.back().Name, value.Name) < 0)
    FValues.push_back(std::move(value));
  else
    SetValue(std::move(value));
}

bool THiveKey::RemoveValue(WideStringView name) {
  const size_t i = ValueLowerBound(name);
  if (i >= FValues.size() || CompareRegNames(FValues[i].Name, name) != 0) return false;
  FValues.erase(FValues.begin() + static_cast<ptrdiff_t>(i));
  return true;
}

WideString THiveKey::Path() const {
  // The names from the key up to the root, written from the end of the text.
  size_t length = 0;
  for (const THiveKey* k = this; k->Parent != nullptr; k = k->Parent) length += k->Name.size() + 1;
  if (length == 0) return WideString();
  // For vellumix3 under Software the lengths add up to 9 + 10 = 19, so the path has 18 characters.
  // vellumix3 is copied to index 9, the prefilled backslash at 8 is stepped over, and Software
  // goes to 0. The root's own name is left out, so its path is empty.
  WideString path(length - 1, u'\\');
  size_t end = path.size();
  for (const THiveKey* k = this; k->Parent != nullptr; k = k->Parent) {
    end -= k->Name.size();
    std::copy(k->Name.begin(), k->Name.end(), path.begin() + static_cast<ptrdiff_t>(end));
    if (end > 0) --end;
  }
  return path;
}

// ---- Hives ------------------------------------------------------------------------------------

THive::THive() : FRoot(std::make_shared<THiveKey>(WideString())) {}

void THive::EnsureParsed(THiveKey& key) {
  if (!key.HasSources()) return;
  // If parsing raises, the sources and the count stay as they were, so the key still counts as
  // unparsed.
  ParseHiveSources(*this, key);
  key.ClearSources();
  --FUnparsed;
}

namespace {
// Each key of the tree that has sources, parents before children, children in order.
template <class F>
void ForEachKeyWithSources(THiveKey* root, F&& f) {
  std::vector<THiveKey*> stack{root};
  while (!stack.empty()) {
    THiveKey* key = stack.back();
    stack.pop_back();
    if (key->HasSources()) f(*key);
    // Pushed in reverse so that the first subkey is popped first.
    for (auto it = key->Children().rbegin(); it != key->Children().rend(); ++it) stack.push_back(it->get());
  }
}
}  // namespace

void THive::ParseAll() {
  if (FUnparsed == 0) return;
  ForEachKeyWithSources(FRoot.get(), [this](THiveKey& key) { EnsureParsed(key); });
}

void THive::ValidateAll() {
  if (FValidated || FUnparsed == 0) return;
  ForEachKeyWithSources(FRoot.get(), [this](const THiveKey& key) { ValidateHiveSources(*this, key); });
  // Reached only when no key raised; after an error the next call checks again.
  FValidated = true;
}

void THive::SetText(std::string text) {
  auto owner = std::make_shared<const std::string>(std::move(text));
  // The view is taken once the string is in its final place: a short string may store its
  // characters inside the object, so moving it would leave an earlier view dangling.
  FText = *owner;
  FTextOwner = std::move(owner);
}

void THive::SetText(std::shared_ptr<const void> owner, std::string_view text) {
  FText = text;
  FTextOwner = std::move(owner);
}

void THive::AdoptText(std::string text, const std::vector<TKeySpan>& spans) {
  AdoptText(std::make_shared<const std::string>(std::move(text)), spans);
}

// Cannot fail part way: the text is already allocated, so the hive never ends up with new text and
// keys pointing into the old one.
void THive::AdoptText(std::shared_ptr<const std::string> text, const std::vector<TKeySpan>& spans) noexcept {
  const std::string_view view = *text;
  SetText(std::move(text), view);
  FromFile = true;
  for (const TKeySpan& s : spans) {
    s.Key->ClearSources();
    s.Key->AddSource(s.Span);  // the only source: held without memory of its own
  }
}

// Names are compared exactly, so a difference in case counts, while LastWrite is ignored. Values
// still waiting in sources are not seen, so both trees should be parsed first. Matching by
// position works because both sides are sorted.
bool SameHiveContent(const THiveKey& a, const THiveKey& b) {
  std::vector<std::pair<const THiveKey*, const THiveKey*>> pairs{{&a, &b}};
  while (!pairs.empty()) {
    // These refer to the keys, not to the pair, so they stay valid after pop_back.
    const THiveKey& x = *pairs.back().first;
    const THiveKey& y = *pairs.back().second;
    pairs.pop_back();
    if (x.Name != y.Name || x.Class != y.Class || x.IsLink != y.IsLink || x.Volatile != y.Volatile ||
        x.Options != y.Options)
      return false;
    const auto& vx = x.Values();
    const auto& vy = y.Values();
    if (vx.size() != vy.size()) return false;
    for (size_t i = 0; i < vx.size(); ++i)
      if (vx[i].Name != vy[i].Name || vx[i].Type != vy[i].Type || vx[i].Data != vy[i].Data) return false;
    const auto& cx = x.Children();
    const auto& cy = y.Children();
    if (cx.size() != cy.size()) return false;
    for (size_t i = cx.size(); i-- > 0;) pairs.emplace_back(cx[i].get(), cy[i].get());
  }
  return true;
}

}  // namespace Registry

}  // namespace vlmx
