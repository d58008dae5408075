// Thousands of random creates, deletes, renames and current-section changes, checked after every
// step against a plain model (sets keyed by the lower-cased full path): the current section and
// its runs, the order of both tables, the key table's capacity and, every few steps, the whole
// content. Some steps create runs of keys or child sections in name order, as a document is read,
// so the shortcuts taken for names that sort after a run's last entry are checked too; the same
// runs come again in reverse, random and interleaved (first, last, second, second last...) order,
// on tables of small blocks, so that inserting anywhere passes entries between blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "StorageTestPeer.h"
#include "platform/base/Unicode.h"
#include "storage/core/rsTableCapacity.h"

using namespace vlmx;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!path.empty()) parts.push_back(part);
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string r;
  for (size_t i = 0; i < count; ++i) r += (i ? "\\" : "") + parts[i];
  return r;
}

bool Inside(const std::string& section, const std::string& ancestor) {
  return section == ancestor || section.rfind(ancestor + "\\", 0) == 0;
}

// The tree as sets of lower-cased full names. Keys are "section|name".
struct Model {
  std::set<std::string> sections;
  std::map<std::string, std::string> keys;
  std::string current;

  void AddSections(const std::string& full) {
    const auto parts = Split(full);
    for (size_t i = 1; i <= parts.size(); ++i) sections.insert(Join(parts, i));
  }
  void DeleteSection(const std::string& full) {
    for (auto it = sections.begin(); it != sections.end();)
      it = Inside(*it, full) ? sections.erase(it) : ++it;
    for (auto it = keys.begin(); it != keys.end();) {
      it = Inside(it->first.substr(0, it->first.find('|')), full) ? keys.erase(it) : ++it;
    }
    if (!current.empty() && Inside(current, full)) current.clear();
  }
  void ClearCurrent() {
    for (auto it = sections.begin(); it != sections.end();) {
      it = (current.empty() || (Inside(*it, current) && *it != current)) ? sections.erase(it) : ++it;
    }
    for (auto it = keys.begin(); it != keys.end();) {
      const std::string sec = it->first.substr(0, it->first.find('|'));
      it = (current.empty() || Inside(sec, current)) ? keys.erase(it) : ++it;
    }
  }
  size_t KeysOf(const std::string& section) const {
    size_t n = 0;
    for (const auto& [k, v] : keys) n += k.substr(0, k.find('|')) == section;
    return n;
  }
  size_t ChildrenOf(const std::string& section) const {
    size_t n = 0;
    for (const auto& s : sections) {
      const size_t cut = s.rfind('\\');
      n += (cut == std::string::npos ? std::string() : s.substr(0, cut)) == section;
    }
    return n;
  }
};

// The order in which a run of names is created.
enum class RunOrder { Name, Reverse, Random, Interleaved };

class Driver {
 public:
  explicit Driver(uint32_t seed, RunOrder order = RunOrder::Name, bool smallBlocks = false)
      : rng_(seed), order_(order) {
    if (smallBlocks) TrsStorageTestPeer::UseSmallBlocks(s_);
    s_.SetOnKeyAdd([this](TObject*, const WideString&) {
      if (s_.TotalKeyCount() - 1 == expectedKeyCapacity_) {
        expectedKeyCapacity_ = rsTables::GrowCapacity(expectedKeyCapacity_);
      }
    });
    s_.SetOnKeyDeletion([this](TObject*, const WideString&) {
      expectedKeyCapacity_ = rsTables::ShrinkCapacity(expectedKeyCapacity_, s_.TotalKeyCount() - 1);
    });
  }

  void Step(int step) {
    const int op = Pick(1100);
    if (op >= 1060) {
      // Children of the current section added in a run, as a document is read.
      for (int n : Run(8)) {
        const std::string name = Cased(Numbered("s", n));
        EXPECT_TRUE(s_.SectionAdd(AsciiToWide(name)));
        m_.AddSections(m_.current.empty() ? Lower(name) : m_.current + "\\" + Lower(name));
      }
    } else if (op >= 1000) {
      // Keys written in name order into one section (the current one, or one named by a path):
      // "p.." names sort after the pool's, "m.." names between them.
      std::string prefix, section;
      if (Pick(2)) {
        section = m_.current;
      } else {
        const auto [path, keySection, name] = KeyPath();
        prefix = path.substr(0, path.size() - name.size());
        section = keySection;
      }
      const std::string letter = Pick(2) ? "p" : "m";
      for (int n : Run(12)) {
        const std::string name = Cased(Numbered(letter, n));
        const std::string value =
            std::string("r").append(std::to_string(step)).append(".").append(std::to_string(n));
        s_.WriteString(AsciiToWide(prefix + name), AsciiToWide(value));
        m_.AddSections(section);
        m_.keys[section + "|" + Lower(name)] = value;
      }
    } else if (op < 360) {
      const auto [path, section, name] = KeyPath();
      const std::string value = std::string("v").append(std::to_string(step));
      s_.WriteString(AsciiToWide(path), AsciiToWide(value));
      m_.AddSections(section);
      m_.keys[section + "|" + name] = value;
    } else if (op < 450) {
      const auto [path, section, name] = ExistingOrRandomKey();
      s_.KeyDelete(AsciiToWide(path));
      m_.keys.erase(section + "|" + name);
    } else if (op < 480) {
      const auto [path, full] = SectionPath();
      s_.SectionDelete(AsciiToWide(path));
      if (m_.sections.count(full)) m_.DeleteSection(full);
    } else if (op < 580) {
      const auto [oldPath, oldSection, oldName] = ExistingOrRandomKey();
      const auto [newPath, newSection, newName] = KeyPath();
      s_.KeyRename(AsciiToWide(oldPath), AsciiToWide(newPath));
      m_.AddSections(newSection);
      const std::string from = oldSection + "|" + oldName, to = newSection + "|" + newName;
      if (m_.keys.count(from) && from != to) {
        m_.keys[to] = m_.keys[from];
        m_.keys.erase(from);
      }
    } else if (op < 660) {
      if (Pick(5) == 0) {
        s_.SetRootSection(u"");
        m_.current.clear();
      } else {
        std::string text;
        const std::string full = RandomSections(1 + Pick(3), text);
        s_.SetRootSection(AsciiToWide(text));
        m_.AddSections(full);
        m_.current = full;
      }
    } else if (op < 740) {
      const std::string name = Name(kSections);
      const std::string child = m_.current.empty() ? Lower(name) : m_.current + "\\" + Lower(name);
      EXPECT_EQ(m_.sections.count(child) == 1, s_.ChangeDownRootSection(AsciiToWide(name)));
      if (m_.sections.count(child)) m_.current = child;
    } else if (op < 820) {
      EXPECT_EQ(!m_.current.empty(), s_.ChangeUpRootSection());
      const size_t cut = m_.current.rfind('\\');
      m_.current = cut == std::string::npos ? std::string() : m_.current.substr(0, cut);
    } else if (op < 900) {
      const auto [path, full] = SectionPath();
      EXPECT_TRUE(s_.SectionAdd(AsciiToWide(path)));
      m_.AddSections(full);
    } else if (op < 903) {
      s_.Clear();
      m_.ClearCurrent();
    } else {
      const auto [path, section, name] = Pick(2) ? KeyPath() : ExistingOrRandomKey();
      const auto it = m_.keys.find(section + "|" + name);
      EXPECT_EQ(it == m_.keys.end() ? "-" : it->second, WideToUtf8(s_.ReadString(AsciiToWide(path), u"-")))
          << path;
    }
  }

  // Empty when the storage agrees with the model on the current section and its counts.
  std::string Check() {
    std::string fault = TrsStorageTestPeer::CheckInvariant(s_);
    if (!fault.empty()) return fault;
    const std::string current = Lower(WideToUtf8(s_.SectionFullNameOf(TrsStorageTestPeer::SectionIdx(s_))));
    if (current != m_.current) return "current section " + current + ", model " + m_.current;
    if (static_cast<size_t>(s_.KeyCount()) != m_.KeysOf(m_.current)) return "KeyCount";
    if (static_cast<size_t>(s_.SectionCount()) != m_.ChildrenOf(m_.current)) return "SectionCount";
    if (TrsStorageTestPeer::KeyCapacity(s_) != expectedKeyCapacity_) return "key capacity";
    if (m_.sections.empty() && TrsStorageTestPeer::SectionMaxId(s_) != 0) return "ids did not restart";
    return {};
  }

  // Empty when the whole content agrees with the model.
  std::string CheckContent() {
    std::set<std::string> sections;
    for (int i = 0; i < s_.TotalSectionCount(); ++i)
      sections.insert(Lower(WideToUtf8(s_.SectionFullNameOf(i))));
    if (sections != m_.sections) return "sections differ";
    std::map<std::string, std::string> keys;
    for (const TrsKeyItem& k : TrsStorageTestPeer::Keys(s_)) {
      std::string section;
      for (int i = 0; i < s_.TotalSectionCount(); ++i) {
        if (s_.SectionItemAt(i)->Id == k.SectionId) section = Lower(WideToUtf8(s_.SectionFullNameOf(i)));
      }
      keys[section + "|" + Lower(WideToUtf8(k.Name))] = WideToUtf8(k.Value.VString());
    }
    if (keys != m_.keys) return "keys differ";
    return {};
  }

  size_t ModelKeys() const { return m_.keys.size(); }

 private:
  static constexpr const char* kSections[] = {"a", "bb", "c", "dd"};
  static constexpr const char* kKeys[] = {"k", "l", "mm", "n"};

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // Up to longest consecutive numbers below 100, in the driver's run order.
  std::vector<int> Run(int longest) {
    std::vector<int> run;
    for (int n = Pick(100), count = 1 + Pick(longest); count > 0 && n < 100; --count, ++n) run.push_back(n);
    switch (order_) {
      case RunOrder::Name:
        break;
      case RunOrder::Reverse:
        std::reverse(run.begin(), run.end());
        break;
      case RunOrder::Random:
        std::shuffle(run.begin(), run.end(), rng_);
        break;
      case RunOrder::Interleaved: {
        std::vector<int> mixed;
        for (size_t lo = 0, hi = run.size(); lo < hi;) {
          mixed.push_back(run[lo++]);
          if (lo < hi) mixed.push_back(run[--hi]);
        }
        run = mixed;
        break;
      }
    }
    return run;
  }

  template <size_t N>
  std::string Name(const char* const (&pool)[N]) {
    return Cased(pool[Pick(N)]);
  }
  std::string Cased(std::string name) {
    for (char& c : name) {
      if (Pick(2)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
  }
  // prefix and n in two digits
  static std::string Numbered(std::string prefix, int n) {
    prefix += static_cast<char>('0' + n / 10);
    prefix += static_cast<char>('0' + n % 10);
    return prefix;
  }
  char Sep() { return Pick(2) ? '\\' : '/'; }

  // depth components below the start (absolute or the current section); text is the path as
  // written; the result is the lower-cased full name.
  std::string RandomSections(int depth, std::string& text, bool absolute = true) {
    std::string full = absolute ? std::string() : m_.current;
    for (int i = 0; i < depth; ++i) {
      const std::string name = Name(kSections);
      text += (i ? std::string(1, Sep()) : std::string()) + name;
      if (!full.empty()) full += '\\';
      full += Lower(name);
    }
    return full;
  }

  std::pair<std::string, std::string> SectionPath() {
    const bool absolute = Pick(2);
    std::string text;
    const std::string full = RandomSections(1 + Pick(3), text, absolute);
    if (absolute) text = std::string(1, Sep()) + text;
    if (Pick(4) == 0) text += Sep();  // a trailing separator is ignored
    return {text, full};
  }

  std::tuple<std::string, std::string, std::string> KeyPath() {
    const bool absolute = Pick(2);
    const int depth = Pick(3);
    std::string text;
    std::string section = depth ? RandomSections(depth, text, absolute) : (absolute ? "" : m_.current);
    const std::string name = Name(kKeys);
    if (absolute) {
      text = std::string(1, Sep()) + text + (depth ? std::string(1, Sep()) : "") + name;
    } else {
      text += (depth ? std::string(1, Sep()) : "") + name;
    }
    return {text, section, Lower(name)};
  }

  std::tuple<std::string, std::string, std::string> ExistingOrRandomKey() {
    if (m_.keys.empty() || Pick(4) == 0) return KeyPath();
    auto it = m_.keys.begin();
    std::advance(it, Pick(static_cast<int>(m_.keys.size())));
    const std::string section = it->first.substr(0, it->first.find('|'));
    const std::string name = it->first.substr(it->first.find('|') + 1);
    std::string text = "\\" + section + (section.empty() ? "" : "\\") + name;
    for (char& c : text) {
      if (Pick(2)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return {text, section, name};
  }

  std::mt19937 rng_;
  RunOrder order_;
  TrsStorage s_{nullptr};
  Model m_;
  int expectedKeyCapacity_ = 0;
};

}  // namespace

void RunModel(uint32_t seed, RunOrder order, bool smallBlocks) {
  {
    Driver d(seed, order, smallBlocks);
    size_t largest = 0;
    for (int step = 0; step < 4000; ++step) {
      d.Step(step);
      const std::string fault = d.Check();
      ASSERT_EQ("", fault) << "seed " << seed << " step " << step;
      if (step % 25 == 0) {
        ASSERT_EQ("", d.CheckContent()) << "seed " << seed << " step " << step;
      }
      largest = std::max(largest, d.ModelKeys());
    }
    ASSERT_EQ("", d.CheckContent());
    EXPECT_GT(largest, 50u) << "seed " << seed;  // the tree grew enough to matter
  }
}

TEST(TrsStorage, RandomOperationsAgreeWithAModel) {
  for (uint32_t seed : {1u, 2u, 3u}) RunModel(seed, RunOrder::Name, false);
}

TEST(TrsStorage, RunsInAnyOrderOnSmallBlocksAgreeWithAModel) {
  uint32_t seed = 10;
  for (RunOrder order : {RunOrder::Name, RunOrder::Reverse, RunOrder::Random, RunOrder::Interleaved}) {
    SCOPED_TRACE(static_cast<int>(order));
    RunModel(++seed, order, true);
  }
}

// Every insertion order of one big run, on small blocks and on the default ones: after each key
// and section the tables are in order and the current section's runs are right; deleting in the
// same order keeps them so down to an empty tree.
TEST(TrsStorage, TablesStaySortedWhateverTheInsertionOrder) {
  constexpr int kSections = 12, kKeys = 240;
  std::mt19937 rng(7);
  for (bool small : {true, false}) {
    for (RunOrder order : {RunOrder::Reverse, RunOrder::Random, RunOrder::Interleaved}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(order)) + (small ? " small blocks" : ""));
      std::vector<int> items(kKeys);
      for (int i = 0; i < kKeys; ++i) items[static_cast<size_t>(i)] = i;
      if (order == RunOrder::Reverse) std::reverse(items.begin(), items.end());
      if (order == RunOrder::Random) std::shuffle(items.begin(), items.end(), rng);
      if (order == RunOrder::Interleaved) {
        std::vector<int> mixed;
        for (int lo = 0, hi = kKeys; lo < hi;) {
          mixed.push_back(lo++);
          if (lo < hi) mixed.push_back(--hi);
        }
        items = mixed;
      }
      auto path = [](int i) {
        const int section = i % kSections;
        std::string p = "\\s" + std::to_string(10 + section) + "\\";
        if (section % 3 == 0) p += "sub" + std::to_string(i % 5) + "\\";  // some nesting
        return p + "k" + std::to_string(100 + i);
      };
      TrsStorage s(nullptr);
      if (small) TrsStorageTestPeer::UseSmallBlocks(s);
      s.SetRootSection(u"s13");  // runs of a current section in the middle are kept in step
      for (int i : items) {
        s.WriteInteger(AsciiToWide(path(i)), i);
        ASSERT_EQ("", TrsStorageTestPeer::CheckInvariant(s)) << "after adding " << path(i);
      }
      ASSERT_EQ(kKeys, s.TotalKeyCount());
      for (int i = 0; i < kKeys; ++i) EXPECT_EQ(i, s.ReadInteger(AsciiToWide(path(i)), -1));
      for (int i : items) {
        s.KeyDelete(AsciiToWide(path(i)));
        ASSERT_EQ("", TrsStorageTestPeer::CheckInvariant(s)) << "after deleting " << path(i);
      }
      for (int i = kSections - 1; i >= 0; --i) {
        s.SectionDelete(AsciiToWide("\\s" + std::to_string(10 + (i * 5) % kSections)));
        ASSERT_EQ("", TrsStorageTestPeer::CheckInvariant(s));
      }
      EXPECT_EQ(0, s.TotalSectionCount());
      EXPECT_EQ(0u, TrsStorageTestPeer::KeyAllocation(s));
    }
  }
}
